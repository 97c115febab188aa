/*
 * Keeps an editable draft of one card beside a baseline, the values last known to be stored, and
 * saves the difference through the writer. An edit restarts a delay and registers a flush with the
 * hooks; when the delay runs out, saveNow sends what differs and moves the baseline forward until
 * nothing is left to send. setCard merges a newer stored card into both values. Work that may
 * outlive the editor runs on copies through the static persist and flush. Once discarded, the
 * editor schedules and registers nothing for further edits.
 */
#include "OlvarData/CardDraft/CardDraftEditor.h"

#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCardDraft, "com.olvar.planner.card-draft")

CardDraftEditor::CardDraftEditor(PlannerCard card, std::shared_ptr<CardWriter> writer, PendingSaveHooks hooks,
                                 QObject *parent)
    : QObject(parent)
    , m_card(std::move(card))
    , m_writer(std::move(writer))
    , m_hooks(std::move(hooks))
    , m_inspectorTag(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8))
    , m_draft(CardDraft::of(m_card))
    , m_baseline(m_draft)
    , m_originalScript(m_card.script)
{
    // The card may already be waiting for the network when it is opened, so the first state is
    // looked up.
    m_saveState = settledState();
    // A change of the card that waited for the network has reached the backend, or was queued.
    const auto settle = [this] {
        // Unsaved and Saving describe the draft itself and must not be replaced by news about
        // earlier changes.
        if (m_saveState == CardSaveState::Saved || m_saveState == CardSaveState::Waiting)
            setSaveState(settledState());
    };
    connect(&OfflineIdentity::shared(), &OfflineIdentity::waitEnded, this, settle);
    connect(&OfflineIdentity::shared(), &OfflineIdentity::created, this, settle);
    connect(PendingOps::shared().status(), &SyncStatus::changed, this, settle);
}

// Two things count as waiting: the card's identity has not reached the backend yet, or an
// operation for the card is still queued.
CardSaveState CardDraftEditor::settledState() const
{
    const OfflineIdentity &identity = OfflineIdentity::shared();
    const bool waiting = identity.isWaiting(identity.resolve(m_card.id)) || PendingOps::shared().find(m_card.id);
    return waiting ? CardSaveState::Waiting : CardSaveState::Saved;
}

CardDraftEditor::~CardDraftEditor() = default;

const QString &CardDraftEditor::unsavedText()
{
    static const QString text = QStringLiteral("Couldn't save the card. Check your connection and try again.");
    return text;
}

const QString &CardDraftEditor::blankTitleText()
{
    static const QString text = QStringLiteral("Give the card a title to save it.");
    return text;
}

const QString &CardDraftEditor::uploadingText()
{
    static const QString text
        = QStringLiteral("Wait for the image upload to finish, or cancel the upload before closing the card.");
    return text;
}

namespace {

// A field this draft has not changed takes the stored value, in the draft and its baseline alike.
template<typename T>
void follow(T CardDraft::*field, const CardDraft &stored, CardDraft &draft, CardDraft &baseline)
{
    // With baseline and stored value "A" and "B", an untouched draft "A" becomes "B" in both
    // places and nothing is sent. A draft "C" stays "C" against baseline "A", so it still counts
    // as an edit. Moving only one of the two would invent or lose a change.
    if (draft.*field == baseline.*field) {
        draft.*field = stored.*field;
        baseline.*field = stored.*field;
    }
}

} // namespace

void CardDraftEditor::setCard(PlannerCard card)
{
    if (card == m_card)
        return;
    m_card = std::move(card);
    // Every view of a card follows the one stored card: what another window saved shows here, and
    // this draft's next save cannot put the older value back. A field being edited here keeps the
    // user's text.
    const CardDraft stored = CardDraft::of(m_card);
    // The merge works on copies, so listeners never see a draft with only some fields moved.
    CardDraft draft = m_draft;
    CardDraft baseline = m_baseline;
    follow(&CardDraft::title, stored, draft, baseline);
    follow(&CardDraft::status, stored, draft, baseline);
    follow(&CardDraft::priority, stored, draft, baseline);
    follow(&CardDraft::platform, stored, draft, baseline);
    follow(&CardDraft::script, stored, draft, baseline);
    follow(&CardDraft::shootNotes, stored, draft, baseline);
    follow(&CardDraft::caption, stored, draft, baseline);
    follow(&CardDraft::hashtags, stored, draft, baseline);
    follow(&CardDraft::types, stored, draft, baseline);
    follow(&CardDraft::savedTagIDs, stored, draft, baseline);
    follow(&CardDraft::dueDate, stored, draft, baseline);
    follow(&CardDraft::links, stored, draft, baseline);
    m_baseline = baseline;
    // The draft is assigned here directly and not through setDraft: values that came from the
    // store must not schedule a save.
    const bool draftMoved = draft != m_draft;
    m_draft = draft;
    emit cardChanged();
    if (draftMoved)
        emit draftChanged();
}

void CardDraftEditor::setSaveError(std::optional<QString> error)
{
    if (error == m_saveError)
        return;
    m_saveError = std::move(error);
    emit saveErrorChanged();
}

QString CardDraftEditor::registryPrefix() const
{
    return QStringLiteral("card-") + m_card.id;
}

// The tag gives each inspector its own entry, even when two show the same card. The slash ends the
// id, so the prefix "card-7/" does not match an entry of "card-71/".
QString CardDraftEditor::registryKey() const
{
    return registryPrefix() + QLatin1Char('/') + m_inspectorTag;
}

void CardDraftEditor::setSaveState(CardSaveState state)
{
    if (state == m_saveState)
        return;
    m_saveState = state;
    emit saveStateChanged();
}

// Every user edit passes here. An equal draft is ignored, so it neither restarts the delay nor
// notifies anyone.
void CardDraftEditor::setDraft(CardDraft draft)
{
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    emit draftChanged();
    onDraftChanged();
}

void CardDraftEditor::edit(const std::function<void(CardDraft &)> &change)
{
    CardDraft next = m_draft;
    change(next);
    setDraft(std::move(next));
}

void CardDraftEditor::onDraftChanged()
{
    if (m_discarded)
        return;
    scheduleSave();
    registerPendingSave();
}

// Timers are not cancelled but outdated: if edits take numbers 4 and 5, timer 4 finds m_saveGen at
// 5 and does nothing.
void CardDraftEditor::scheduleSave()
{
    // When an edit is undone, the earlier timer stays valid on purpose of this return: its saveNow
    // finds nothing to send and takes the state back from Unsaved.
    if (m_draft == m_baseline)
        return;
    setSaveState(CardSaveState::Unsaved);
    const qint64 generation = ++m_saveGen;
    QTimer::singleShot(m_saveDelay, this, [this, generation] {
        if (generation == m_saveGen)
            saveNow();
    });
}

// Called after each edit and at the end of a save run, so the entry follows the difference between
// draft and baseline.
void CardDraftEditor::registerPendingSave()
{
    if (m_draft == m_baseline) {
        unregisterPendingSave();
        return;
    }
    // After disappear the entry made there has to stand; a save still ending must not replace it.
    if (!m_acceptsRegistryUpdates || m_discarded)
        return;
    registerEntry(m_draft, m_baseline);
}

// The entry holds the draft as it is now, so it has to be registered again after every edit.
void CardDraftEditor::registerEntry(const CardDraft &draft, const CardDraft &baseline)
{
    if (!m_hooks.registerFlush)
        return;
    const PlannerCard card = m_card;
    const std::shared_ptr<CardWriter> writer = m_writer;
    // The flush runs after the inspector may be gone: it holds copies, and its coroutine keeps
    // them in its own frame rather than in the lambda.
    m_pendingToken = m_hooks.registerFlush(registryKey(), [draft, baseline, card, writer]() {
        return [](CardDraft draft, CardDraft baseline, PlannerCard card,
                  std::shared_ptr<CardWriter> writer) -> QCoro::Task<bool> {
            const FlushOutcome outcome = co_await flush(draft, baseline, card, writer);
            // A card that is gone also answers true, since there is nothing left to save.
            co_return outcome != FlushOutcome::Failed;
        }(draft, baseline, card, writer);
    });
}

void CardDraftEditor::unregisterPendingSave()
{
    if (!m_pendingToken)
        return;
    // The token names the registration this editor made, so the hook can tell it from another
    // under the same key.
    if (m_hooks.unregister)
        m_hooks.unregister(registryKey(), *m_pendingToken);
    m_pendingToken.reset();
}

// True when nothing of the draft is left to send, which includes changes the store took but keeps
// for the network. False leaves the draft as it is, still different from the baseline.
QCoro::Task<bool> CardDraftEditor::saveNow()
{
    // The editor can be deleted during any wait below, so members are touched after one only once
    // this pointer has been checked.
    QPointer<CardDraftEditor> self(this);
    if (m_discarded)
        co_return false;
    if (m_saving) {
        // The running save takes every later edit along before it ends, so its outcome is ours;
        // answering "not saved" here would make Done or a close do nothing during an autosave.
        co_await qCoro(this, &CardDraftEditor::saveRunEnded);
        if (!self)
            co_return false;
        co_return m_lastSaveRan;
    }
    for (;;) {
        const CardDraft sent = m_draft;
        // A blank title is never sent: the card keeps the title it has, and the draft that
        // holds the blank one is not saved, whatever else went out with it.
        CardDraft storable = sent;
        // A blank title counts only if the user blanked it: a card already stored without one can
        // still save its other fields.
        const bool blankTitle = sent.title.trimmed().isEmpty() && sent.title != m_baseline.title;
        if (blankTitle)
            storable.title = m_baseline.title;
        // Say the title was blanked and the caption changed. The first round sends the caption and
        // moves the baseline; the second finds only the title different, arrives here and reports
        // it.
        if (storable == m_baseline) {
            if (blankTitle) {
                setSaveState(CardSaveState::Unsaved);
                setSaveError(blankTitleText());
                endSaveRun(false);
                co_return false;
            }
            setSaveState(settledState());
            setSaveError(std::nullopt);
            registerPendingSave();
            endSaveRun(true);
            co_return true;
        }
        // Set before the wait, so a call made meanwhile joins this run instead of sending the same
        // changes twice.
        m_saving = true;
        setSaveState(CardSaveState::Saving);
        setSaveError(std::nullopt);
        // Cleared first, so an error read after the wait was not left by an earlier save.
        m_writer->clearLastError();
        const std::shared_ptr<CardWriter> writer = m_writer;
        const bool stored = co_await persist(sent, m_baseline, m_card, writer);
        if (!self)
            co_return stored;
        m_saving = false;
        const std::optional<QString> storeError = writer->lastError();
        // An error on the writer counts as failure even if persist answered true. The baseline
        // stays put, so the next save sends the whole difference again.
        if (!stored || storeError) {
            setSaveState(CardSaveState::Unsaved);
            setSaveError(storeError.value_or(unsavedText()));
            registerPendingSave();
            endSaveRun(false);
            co_return false;
        }
        // Takes `storable` and not `sent`, or a blank title would pass for stored.
        m_baseline = storable;
        // An edit made while the save ran goes out at once, without another pause.
    }
}

// The result must be in place before the signal, because callers waiting in saveNow read it as
// soon as they resume.
void CardDraftEditor::endSaveRun(bool ran)
{
    m_lastSaveRan = ran;
    emit saveRunEnded();
}

// Answers whether the card may close: no upload running, the draft saved and, if the script
// changed since it was opened, a version of it handed to the writer.
QCoro::Task<bool> CardDraftEditor::prepareToClose(std::function<bool()> anyImageUploading)
{
    QPointer<CardDraftEditor> self(this);
    if (anyImageUploading && anyImageUploading()) {
        setSaveError(uploadingText());
        co_return false;
    }
    // Outdates the running delay, as the save happens right now.
    ++m_saveGen;
    const bool saved = co_await saveNow();
    if (!self || !saved)
        co_return false;
    const QString script = m_draft.script;
    // No version is stored here while the writer still has a pending script for the card.
    if (script != m_originalScript && !m_writer->hasPendingScript(m_card.id)) {
        const std::shared_ptr<CardWriter> writer = m_writer;
        co_await writer->saveScriptVersion(m_card, script);
        if (!self)
            co_return false;
    }
    // Asked again because an upload may have begun during the waits above.
    if (anyImageUploading && anyImageUploading()) {
        setSaveError(uploadingText());
        co_return false;
    }
    co_return true;
}

// The result is not awaited; the user sees it through the save state and the error.
void CardDraftEditor::saveFromChip()
{
    ++m_saveGen;
    saveNow();
}

void CardDraftEditor::restoreScript(const QString &html)
{
    const QString previous = m_draft.script;
    // Goes through the normal edit path, so the restored script is saved like typed text.
    edit([&](CardDraft &draft) { draft.script = html; });
    if (html == previous)
        return;
    // The replaced text is kept as a version, and the restored text is stored after it as the
    // newest: otherwise "Current" would mark the replaced text, and that text could never be
    // restored in turn. Closing then finds the script unchanged and stores nothing more.
    m_originalScript = html;
    const std::shared_ptr<CardWriter> writer = m_writer;
    // The parameters live in the coroutine's own frame, so both versions are written even if the
    // editor is gone. They are awaited in turn to keep their order.
    [](std::shared_ptr<CardWriter> writer, PlannerCard card, QString previous, QString restored) -> QCoro::Task<void> {
        co_await writer->saveScriptVersion(card, std::move(previous));
        co_await writer->saveScriptVersion(card, std::move(restored));
    }(writer, m_card, previous, html);
}

void CardDraftEditor::appear()
{
    // Lifts the stop set by disappear, so edits update the registry again.
    m_acceptsRegistryUpdates = true;
    const std::shared_ptr<CardWriter> writer = m_writer;
    [](std::shared_ptr<CardWriter> writer, PlannerCard card) -> QCoro::Task<void> {
        co_await writer->seedScriptVersionIfNeeded(std::move(card));
    }(writer, m_card);
}

// Sends unsaved edits at once without the editor having to stay alive, and leaves a registered
// entry behind until they are through.
void CardDraftEditor::disappear()
{
    m_acceptsRegistryUpdates = false;
    ++m_saveGen;
    if (m_discarded)
        return;
    if (m_draft == m_baseline) {
        unregisterPendingSave();
        return;
    }
    const CardDraft draft = m_draft;
    const CardDraft baseline = m_baseline;
    // Registered before the flush starts, so a quit in the middle of it still finds the edits.
    registerEntry(draft, baseline);
    // Copied, because appearing again and editing can register a newer entry while this flush
    // runs.
    const std::optional<QUuid> token = m_pendingToken;
    const QString key = registryKey();
    const QString originalScript = m_originalScript;
    QPointer<CardDraftEditor> self(this);
    [](QPointer<CardDraftEditor> self, CardDraft draft, CardDraft baseline, PlannerCard card,
       std::shared_ptr<CardWriter> writer, PendingSaveHooks hooks, QString key, std::optional<QUuid> token,
       QString originalScript) -> QCoro::Task<void> {
        const FlushOutcome outcome = co_await flush(draft, baseline, card, writer);
        if (outcome == FlushOutcome::Failed)
            co_return; // the entry stays for the flush at quit
        // A version is stored only after a real save; a card that is gone gets none.
        if (outcome == FlushOutcome::Saved && draft.script != originalScript && !writer->hasPendingScript(card.id))
            co_await writer->saveScriptVersion(card, draft.script);
        if (token && hooks.unregister)
            hooks.unregister(key, *token);
        // Only this flush's own token is dropped; a newer one belongs to later edits.
        if (self && self->m_pendingToken == token)
            self->m_pendingToken.reset();
    }(self, draft, baseline, m_card, m_writer, m_hooks, key, token, originalScript);
}

// Drops the edits instead of saving them. The prefix removes the entries of every inspector
// showing this card, not just this one's.
void CardDraftEditor::discard()
{
    m_discarded = true;
    ++m_saveGen;
    m_pendingToken.reset();
    if (m_hooks.unregisterPrefix)
        m_hooks.unregisterPrefix(registryPrefix() + QLatin1Char('/'));
    // With no difference left, later checks find nothing to save or register.
    m_baseline = m_draft;
    setSaveState(CardSaveState::Saved);
}

// Sends the difference in up to three writes, for the fields, the due date and the links. Each is
// tried even if the one before failed, and the answer is true only when none did.
QCoro::Task<bool> CardDraftEditor::persist(CardDraft draft, CardDraft baseline, PlannerCard card,
                                           std::shared_ptr<CardWriter> writer)
{
    BoardsStore::CardEdit edit;
    bool anyValue = false;
    const QString trimmedTitle = draft.title.trimmed();
    // Compared after trimming: " Trip " against a stored "Trip" sends nothing, and a blank title
    // is left out.
    if (!trimmedTitle.isEmpty() && trimmedTitle != baseline.title) {
        edit.title = trimmedTitle;
        anyValue = true;
    }
    // Fills a slot only when the value changed, so the edit names just the fields the user
    // touched.
    const auto take = [&anyValue](auto &slot, const auto &now, const auto &before) {
        if (now != before) {
            slot = now;
            anyValue = true;
        }
    };
    take(edit.status, draft.status, baseline.status);
    take(edit.priority, draft.priority, baseline.priority);
    take(edit.platform, draft.platform, baseline.platform);
    take(edit.script, draft.script, baseline.script);
    take(edit.shootNotes, draft.shootNotes, baseline.shootNotes);
    take(edit.caption, draft.caption, baseline.caption);
    take(edit.hashtags, draft.hashtags, baseline.hashtags);
    take(edit.tags, draft.types, baseline.types);
    take(edit.savedTagIds, draft.savedTagIDs, baseline.savedTagIDs);

    bool updated = true;
    if (anyValue)
        updated = co_await writer->updateCard(card, edit);
    bool dueSaved = true;
    // An empty day is passed on when the user removed the date.
    if (draft.dueDate != baseline.dueDate) {
        std::optional<QString> day;
        if (draft.dueDate)
            day = CardDueDay::format(*draft.dueDate);
        dueSaved = co_await writer->updateDueDate(card, day);
    }
    bool linksSaved = true;
    if (draft.links != baseline.links)
        linksSaved = co_await writer->updateLinks(card, draft.links);
    co_return updated && dueSaved && linksSaved;
}

// Works on copies alone, so it can run after the editor is gone. Whether the card still exists is
// asked only when the save failed.
QCoro::Task<CardDraftEditor::FlushOutcome> CardDraftEditor::flush(CardDraft draft, CardDraft baseline,
                                                                  PlannerCard card,
                                                                  std::shared_ptr<CardWriter> writer)
{
    const bool saved = co_await persist(draft, baseline, card, writer);
    if (saved)
        co_return FlushOutcome::Saved;
    // A card deleted meanwhile (here or on another device) can take no save: holding the quit
    // for it would keep the application from ever quitting.
    const bool gone = co_await writer->cardIsGone(card.id);
    if (gone) {
        qCInfo(lcCardDraft, "unsaved edits of card %s dropped: the card no longer exists", qPrintable(card.id));
        co_return FlushOutcome::Gone;
    }
    co_return FlushOutcome::Failed;
}
