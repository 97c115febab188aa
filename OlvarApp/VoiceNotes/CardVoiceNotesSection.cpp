/*
 * Shows one card's saved voice notes in a column of widgets and lets the user record, save, retry
 * and delete them. The constructor builds the fixed widgets, which later changes only fill, show
 * or hide; the note rows are made from the store's list instead. Buttons act on the take or the
 * store, and the change signals of those two lead back to refresh(), rebuildRows() or
 * showLoadFailure(), which read the current state anew. Uploads and deletions are coroutines that
 * may outlast the section, so they hold guarded pointers and check them after waiting.
 */
#include "OlvarApp/VoiceNotes/CardVoiceNotesSection.h"

#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SpinnerDot.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// Shown when an upload fails and the store has no sentence of its own, an empty one, or is gone.
const QString saveFallback = QStringLiteral("Couldn't save the voice note. Check your connection and try again.");
const QString microphoneHelp
    = QStringLiteral("Check that a microphone is connected and allowed in your system's sound settings.");

// The number of notes on a small outlined capsule.
class CountBadge : public QLabel
{
public:
    explicit CountBadge(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // The margins are room for the capsule's rounded ends: they add 14 pixels to the width of
        // the digits and 2 to their height.
        setContentsMargins(7, 1, 7, 1);
        InspectorStyle::dress(this, OFont::caption(), OColors::inkSecondary);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::capsule(painter, QRectF(rect()), oColor(OColors::surface), oColor(OColors::hairline), 1);
        // QLabel opens its own painter on this widget, and two may not be active at once, so this
        // one ends first. The text then lands on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A take sent through the card's store; the store's own sentence when it refuses, else ours.
QCoro::Task<WriteOutcome> cardVoiceUpload(QPointer<CardVoiceNotesStore> store, PlannerCard card, QString path,
                                          qint64 duration)
{
    // The parameters are taken by value because the coroutine's frame must own them across the
    // wait. With no store the take counts as not stored and falls through to the refusal.
    const bool stored = store ? co_await store->attach(card, path, duration) : false;
    if (stored)
        co_return WriteOutcome::done();
    // The store is tested again because it may have been destroyed while the upload was waiting;
    // the guarded pointer is then null.
    const std::optional<QString> message = store ? store->lastError() : std::nullopt;
    co_return WriteOutcome::refused(message && !message->isEmpty() ? *message : saveFallback);
}

// Wrapping matters because a one-line label asks for the full width of its text, so a long message
// would widen the whole section.
QLabel *wrappingNote(const QString &text, OColorRef color, QWidget *parent)
{
    QLabel *label = InspectorStyle::label(text, OFont::caption(), color, parent);
    label->setWordWrap(true);
    return label;
}

// The frame is the side of a square around the symbol, so a small symbol keeps a larger area to
// click: the trash is 13 in a frame of 30.
OSymbolButton *quietSymbolButton(const QString &symbol, qreal size, qreal frame, const QString &tip, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = size;
    look.tint = OColors::inkTertiary;
    look.frame = QSizeF(frame, frame);
    look.round = false;
    auto *button = new OSymbolButton(look, parent);
    button->setToolTip(tip);
    return button;
}

} // namespace

// A null store is accepted and gives a section without notes, whose uploads are refused. A given
// store is held by plain pointer and must outlive the section. The take is a child of the section
// and is made before the body runs, because the limit, the upload and the Stop and Discard buttons
// all need it.
CardVoiceNotesSection::CardVoiceNotesSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_store(inputs.store)
    , m_card(std::move(inputs.card))
    , m_maxDuration(inputs.maxDuration)
    , m_playback(std::move(inputs.playback))
    , m_take(new VoiceTake(inputs.recorder, this))
{
    setObjectName(QStringLiteral("cardVoiceNotesSection"));
    m_take->recorder()->setLimit(std::chrono::seconds(m_maxDuration));
    // The function captures a guarded store and a copy of the card, not the section, so an upload
    // under way does not depend on this widget.
    m_take->setUpload([store = QPointer<CardVoiceNotesStore>(m_store), card = m_card](QString path,
                                                                                     qint64 duration) {
        return cardVoiceUpload(store, card, std::move(path), duration);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Voice notes"), this));
    m_badge = new CountBadge(this);
    m_badge->setObjectName(QStringLiteral("voiceNotesBadge"));
    // A fixed size policy keeps the capsule at the size of its number instead of letting the
    // header stretch it.
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    header->addStretch();
    column->addLayout(header);

    m_loadFailure = wrappingNote(QString(), OColors::inkSecondary, this);
    m_loadFailure->setObjectName(QStringLiteral("voiceLoadFailure"));
    m_loadFailure->hide();
    column->addWidget(m_loadFailure);

    // The rows have a layout of their own so that rebuildRows() can empty it without disturbing
    // the widgets above and below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);

    m_saving = new QWidget(this);
    m_saving->setObjectName(QStringLiteral("voiceSaving"));
    auto *saving = new QHBoxLayout(m_saving);
    saving->setContentsMargins(0, 4, 0, 4);
    saving->setSpacing(8);
    saving->addWidget(new SpinnerDot(m_saving));
    saving->addWidget(InspectorStyle::label(QStringLiteral("Saving…"), OFont::caption(), OColors::inkTertiary, m_saving));
    saving->addStretch();
    column->addWidget(m_saving);

    // Also sets the dot, timer and limit pointers. refresh() uses them unchecked, so it may not
    // run before this.
    m_recording = recordingCard();
    column->addWidget(m_recording);

    auto *record = new PillButton({PillButton::Kind::Action, QStringLiteral("mic.fill"), std::nullopt,
                                   QStringLiteral("Record voice note"), OColorRef(OColors::inkSecondary)},
                                  this);
    record->setObjectName(QStringLiteral("recordVoiceNote"));
    connect(record, &QAbstractButton::clicked, this, &CardVoiceNotesSection::record);
    m_recordButton = record;
    column->addWidget(record, 0, Qt::AlignLeft);

    m_microphoneNotice = wrappingNote(microphoneHelp, OColors::inkTertiary, this);
    m_microphoneNotice->setObjectName(QStringLiteral("microphoneNotice"));
    column->addWidget(m_microphoneNotice);
    m_recordFailure = wrappingNote(QString(), OColors::inkTertiary, this);
    m_recordFailure->setObjectName(QStringLiteral("recordFailure"));
    column->addWidget(m_recordFailure);

    m_failureBlock = failureBlock();
    column->addWidget(m_failureBlock);
    m_failureText = wrappingNote(QString(), OColors::priorityHigh, this);
    m_failureText->setObjectName(QStringLiteral("voiceFailureText"));
    column->addWidget(m_failureText);
    // Takes up spare height at the bottom, so the content stays at the top of a tall section.
    column->addStretch();

    // Connected only now that the widgets exist, since the slots write to them without checking.
    connect(m_take, &VoiceTake::changed, this, &CardVoiceNotesSection::refresh);
    if (m_store) {
        // No filter by card is needed here: rebuildRows() compares this card's list with the one
        // shown and returns early when they are equal.
        connect(m_store, &CardVoiceNotesStore::notesByCardChanged, this, &CardVoiceNotesSection::rebuildRows);
        connect(m_store, &CardVoiceNotesStore::isUploadingChanged, this, &CardVoiceNotesSection::refresh);
        connect(m_store, &CardVoiceNotesStore::loadFailureChanged, this, [this](const QString &cardID) {
            if (cardID == m_card.id)
                showLoadFailure();
        });
    }
    // The signals report later changes only, so what the store and the take already hold is drawn
    // once here.
    showLoadFailure();
    rebuildRows();
    refresh();
}

// The session, its backend and its client are used unchecked, so all three must exist. No recorder
// is passed on.
CardVoiceNotesSection *CardVoiceNotesSection::forSession(AuthSession *session, const PlannerCard &card, QWidget *parent)
{
    Inputs inputs;
    inputs.store = session->cardVoiceNotesStore();
    inputs.card = card;
    inputs.maxDuration = 300;
    inputs.playback = VoicePlayback::application(session->supabase()->client()->network());
    return new CardVoiceNotesSection(std::move(inputs), parent);
}

CardVoiceNotesSection::~CardVoiceNotesSection() = default;

QWidget *CardVoiceNotesSection::recordingCard()
{
    auto *card = new InspectorBox(12, this);
    card->setObjectName(QStringLiteral("voiceRecordingCard"));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    m_recordingDot = VoiceControls::recordingDot(9, card);
    m_recordingDot->setObjectName(QStringLiteral("voiceRecordingDot"));
    line->addWidget(m_recordingDot);
    m_timer = InspectorStyle::label(QString(), OFont::callout(), OColors::ink, card);
    m_timer->setObjectName(QStringLiteral("voiceRecordingTimer"));
    // The font's digits differ in width: room for the widest keeps the limit still as time counts.
    m_timer->setMinimumWidth(VoiceControls::clockWidth(m_timer->font()));
    line->addWidget(m_timer);
    // Written once, because the limit does not change after construction.
    m_recordingLimit = InspectorStyle::label(QStringLiteral("/ ") + VoiceNoteRow::timeText(m_maxDuration),
                                             OFont::caption(), OColors::inkTertiary, card);
    m_recordingLimit->setObjectName(QStringLiteral("voiceRecordingLimit"));
    line->addWidget(m_recordingLimit);
    line->addSpacing(8);
    line->addStretch();
    auto *stop = new InkCapsuleButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"),
                                      InspectorStyle::weighted(OFont::caption(), QFont::DemiBold), QSizeF(12, 7), false,
                                      card);
    stop->setObjectName(QStringLiteral("stopVoiceNote"));
    stop->setAccessibleName(QStringLiteral("Stop"));
    // Stop and Discard go straight to the take; the section redraws when the take reports a
    // change.
    connect(stop, &QAbstractButton::clicked, m_take, &VoiceTake::stop);
    line->addWidget(stop);
    OSymbolButton *discard = quietSymbolButton(QStringLiteral("xmark"), 12, 28, QStringLiteral("Discard"), card);
    discard->setObjectName(QStringLiteral("discardVoiceTake"));
    connect(discard, &QAbstractButton::clicked, m_take, &VoiceTake::discard);
    line->addWidget(discard);
    return card;
}

QWidget *CardVoiceNotesSection::failureBlock()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("voiceFailureBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_failureMessage = wrappingNote(QString(), OColors::priorityHigh, block);
    column->addWidget(m_failureMessage);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *retry = new InkCapsuleButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"),
                                       InspectorStyle::weighted(OFont::caption(), QFont::DemiBold), QSizeF(12, 6), false,
                                       block);
    retry->setObjectName(QStringLiteral("retryVoiceNote"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    connect(retry, &QAbstractButton::clicked, this, &CardVoiceNotesSection::retry);
    m_retryButton = retry;
    buttons->addWidget(retry);
    auto *discard = VoiceControls::quietTextButton(QStringLiteral("Discard recording"), OColors::inkTertiary, 4, block);
    discard->setObjectName(QStringLiteral("discardKeptTake"));
    connect(discard, &QAbstractButton::clicked, this, &CardVoiceNotesSection::clearPendingRetry);
    m_discardKept = discard;
    buttons->addWidget(discard);
    buttons->addStretch();
    column->addLayout(buttons);
    return block;
}

QWidget *CardVoiceNotesSection::noteRow(const CardVoiceNote &note)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("voiceNote-") + note.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Strict parsing turns a malformed address into an invalid URL rather than repairing it. A
    // note without a duration is given to the player as 0 seconds.
    line->addWidget(new VoiceNotePlayer(QUrl(note.url, QUrl::StrictMode), note.durationSeconds.value_or(0), m_playback, row), 1);
    OSymbolButton *remove = quietSymbolButton(QStringLiteral("trash"), 13, 30, QStringLiteral("Delete voice note"), row);
    remove->setObjectName(QStringLiteral("deleteVoiceNote"));
    // The handler keeps its own copy of the note, because the reference passed in may not live as
    // long as the row.
    connect(remove, &QAbstractButton::clicked, this, [this, note] { askToDelete(note); });
    line->addWidget(remove);
    return row;
}

void CardVoiceNotesSection::showLoadFailure()
{
    // A failed read of this card's notes is said here rather than in an alert over the card that
    // was just opened; it stays until a read of them succeeds.
    const std::optional<QString> failure = m_store ? m_store->loadFailure(m_card.id) : std::nullopt;
    m_loadFailure->setText(failure.value_or(QString()));
    m_loadFailure->setVisible(failure.has_value());
}

void CardVoiceNotesSection::rebuildRows()
{
    const QList<CardVoiceNote> notes = m_store ? m_store->notes(m_card.id) : QList<CardVoiceNote>();
    // The badge is set before the early return below, so it is also hidden on the first call for a
    // card without notes, when both lists are empty.
    m_badge->setText(QString::number(notes.size()));
    m_badge->setVisible(!notes.isEmpty());
    if (notes == m_shownNotes)
        return;
    m_shownNotes = notes;
    // A note that stays keeps its row, so a playing note goes on playing.
    QHash<QString, QWidget *> kept;
    // Deleting a layout item leaves its widget alive. The rows remain children of the section and
    // can be put back in the new order.
    while (QLayoutItem *item = m_rows->takeAt(0))
        delete item;
    for (const CardVoiceNote &note : notes) {
        // The key joins what the player was built from, so a change in any part makes a new row.
        // Note "a" at "u" lasting 12 seconds gives "a", "u" and "12" on three lines; without a
        // duration the last is "-1", which keeps a missing duration apart from 0.
        const QString key = note.id + QLatin1Char('\n') + note.url + QLatin1Char('\n')
            + QString::number(note.durationSeconds.value_or(-1));
        // take() also removes the row from the old map, so what is left there after the loop
        // belongs to notes that are gone.
        QWidget *row = m_rowWidgets.take(key);
        if (!row)
            row = noteRow(note);
        kept.insert(key, row);
        m_rows->addWidget(row);
    }
    // Deletion is deferred so that a handler still running in a row, such as a click, can finish
    // first.
    for (QWidget *gone : std::as_const(m_rowWidgets))
        gone->deleteLater();
    m_rowWidgets = kept;
}

void CardVoiceNotesSection::refresh()
{
    const bool uploading = m_store && m_store->isUploading();
    const SavedVoiceRecorder *recorder = m_take->recorder();
    const bool recording = recorder->isRecording();
    const bool finishing = recorder->isFinishing();
    // At most one of the saving line, the recording card and the record button is visible, and an
    // upload outranks the rest. While the recorder is finishing and no longer recording, the
    // saving line shows before any upload has begun; when nothing is going on, only the button
    // does.
    m_saving->setVisible(uploading || (finishing && !recording));
    m_recording->setVisible(!uploading && !finishing && recording);
    m_recordButton->setVisible(!uploading && !finishing && !recording);
    if (recording)
        m_timer->setText(m_take->clockText(double(m_maxDuration)));
    // The dot and the limit say sound is being kept: not while the microphone is getting ready.
    m_recordingDot->setVisible(!recorder->isStarting());
    m_recordingLimit->setVisible(!recorder->isStarting());
    m_microphoneNotice->setVisible(recorder->permissionDenied());
    const std::optional<QString> reason = recorder->failureReason();
    // One message at a time: the microphone notice says all there is to say.
    m_recordFailure->setVisible(recorder->failed() && reason && !recorder->permissionDenied());
    // Without a reason the label is hidden, so the bare opening words are not seen.
    m_recordFailure->setText(QStringLiteral("Couldn't record — ") + reason.value_or(QString()));
    const std::optional<PendingVoice> &kept = m_take->kept();
    const std::optional<QString> &saveError = m_take->uploadError();
    m_failureBlock->setVisible(kept.has_value());
    m_failureMessage->setText(saveError.value_or(QString()));
    m_retryButton->setEnabled(!uploading);
    m_discardKept->setEnabled(!uploading);
    // With a kept take, the save error is already in the block above, so this line is left to the
    // delete error. Without one, a save error comes here and takes precedence over a delete error.
    const std::optional<QString> line = !kept && saveError ? saveError : m_deleteError;
    m_failureText->setVisible(line.has_value());
    m_failureText->setText(line.value_or(QString()));
}

// An earlier delete error is cleared as the user moves on; the explicit refresh() removes it from
// view without relying on a signal from the take.
void CardVoiceNotesSection::record()
{
    m_deleteError.reset();
    m_take->record();
    refresh();
}

void CardVoiceNotesSection::retry()
{
    // The store's one upload at a time serves every card.
    if (m_store && m_store->isUploading())
        return;
    m_take->retry();
}

void CardVoiceNotesSection::clearPendingRetry()
{
    m_take->dropKept();
    refresh();
}

void CardVoiceNotesSection::askToDelete(const CardVoiceNote &note)
{
    // Only one question stays open: asking about a second note closes the first.
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation = OAlert::confirm(this, QStringLiteral("Delete voice note?"),
                                     QStringLiteral("This voice note will be permanently removed for everyone."),
                                     QStringLiteral("Delete"), OAlert::Role::Destructive,
                                     [this, note] { removeNote(note); });
    m_confirmation->setObjectName(QStringLiteral("deleteVoiceNoteConfirmation"));
}

void CardVoiceNotesSection::removeNote(CardVoiceNote note)
{
    if (!m_store)
        return;
    m_deleteError.reset();
    refresh();
    // The lambda captures nothing and receives everything as parameters. Parameters are copied
    // into the coroutine's frame, whereas captures would vanish with the lambda when removeNote()
    // returns, while the coroutine may still be waiting.
    auto run = [](QPointer<CardVoiceNotesSection> self, QPointer<CardVoiceNotesStore> store,
                  CardVoiceNote note) -> QCoro::Task<void> {
        const WriteOutcome removed = co_await store->remove(note);
        // The section may have been closed during the wait, so it is tested before use. After a
        // success nothing is done here: the row goes when the store reports its changed list.
        if (!self || removed)
            co_return;
        self->m_deleteError = removed.refusal();
        self->refresh();
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without being held.
    run(QPointer<CardVoiceNotesSection>(this), QPointer<CardVoiceNotesStore>(m_store), note);
}
