/*
 * Edits one note's title and body and saves them without being asked, after a pause in typing. A
 * real change passes from edited() to scheduleSave(), which registers the text with
 * PendingSaveRegistry and starts a saveAfter() coroutine. Each newer edit raises m_saveGen, which
 * makes coroutines still in their pause drop out. saveNow(), which the destructor also runs, stops
 * further scheduling and sends registered text that is still unsaved. Saves can outlast the
 * widget, so they work on copies and look at a QPointer before touching the editor again.
 */
#include "OlvarApp/Notes/NoteEditor.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Notes/EditorIconButton.h"
#include "OlvarApp/Notes/NoteBodyEdit.h"
#include "OlvarApp/Notes/NotesRules.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"

#include "OlvarData/Notes/NotesStore.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QVBoxLayout>

using AccountForm::Spinner;

namespace {

// Saves one text and answers whether it went through; runs on after the editor has gone.
QCoro::Task<bool> sendText(NoteEditor::Saving saving, PlannerNote note, QString title, QString body)
{
    // The parameters are taken by value, so the coroutine's frame owns them during the wait.
    const WriteOutcome outcome = co_await saving.save(std::move(note), std::move(title), std::move(body));
    co_return outcome.isDone();
}

// The save of an editor that is going away: its registration goes once the text is saved, and
// stays for the quit flush when the backend refused it.
QCoro::Task<void> saveOnLeaving(NoteEditor::Saving saving, PlannerNote note, QString title, QString body, QString key,
                                QUuid token)
{
    const bool saved = co_await sendText(std::move(saving), std::move(note), std::move(title), std::move(body));
    if (saved)
        PendingSaveRegistry::unregister(key, token);
}

} // namespace

// Ties the callbacks to a store that may go before the editor does: the QPointer then turns a save
// or a pin into a refusal, and waiting() answers false.
NoteEditor::Saving NoteEditor::Saving::through(NotesStore *store)
{
    const QPointer<NotesStore> notes(store);
    Saving saving;
    saving.save = [notes](PlannerNote note, QString title, QString body) -> QCoro::Task<WriteOutcome> {
        if (!notes)
            co_return WriteOutcome::refused(QStringLiteral("Couldn't save the note."));
        // The captured pointer lives in the function object, not in the coroutine's frame, so
        // callers keep their copy of Saving until the save returns.
        co_return co_await notes->save(std::move(note), std::move(title), std::move(body));
    };
    saving.pause = [](std::chrono::milliseconds delay) -> QCoro::Task<void> { co_await QCoro::sleepFor(delay); };
    saving.togglePin = [notes](PlannerNote note) -> QCoro::Task<WriteOutcome> {
        if (!notes)
            co_return WriteOutcome::refused(QStringLiteral("Couldn't pin the note."));
        co_return co_await notes->togglePin(std::move(note));
    };
    saving.waiting = [notes](const QString &id) { return notes && notes->isUnsaved(id); };
    // With this off, the pin button's handler shows no notice when the store refuses.
    saving.tellsRefusals = false;
    return saving;
}

NoteEditor::NoteEditor(PlannerNote note, Saving saving, QWidget *parent)
    : QWidget(parent)
    , m_note(std::move(note))
    , m_saving(std::move(saving))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_titleText(m_note.title)
    , m_bodyText(m_note.body)
    , m_savedTitle(m_note.title)
    , m_savedBody(m_note.body)
{
    // Has Qt fill the editor with the Window colour that restyle() sets.
    setAutoFillBackground(true);
    auto *pane = new QHBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(maxWidth);
    pane->addWidget(column, 1);
    pane->addStretch(0);

    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLineEdit(m_note.title, column);
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setFrame(false);
    m_title->setFont(OFont::title());
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // A long title shows its beginning; the cursor would otherwise stand at the end and scroll it
    // there.
    m_title->setCursorPosition(0);
    header->addWidget(m_title, 1);
    header->addSpacing(8);

    m_status = new QStackedWidget(column);
    auto *saved = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Saved"), OFont::caption(),
                                  OColors::inkTertiary, m_status);
    auto *savingPage = new QWidget(m_status);
    auto *savingRow = new QHBoxLayout(savingPage);
    savingRow->setContentsMargins(0, 0, 0, 0);
    savingRow->setSpacing(5);
    savingRow->addWidget(new Spinner(OColors::inkTertiary, 14, savingPage));
    auto *savingText = plainLabel(QStringLiteral("Saving\u2026"), OFont::caption(), savingPage);
    // restyle() finds the label by this name, so the two strings must agree.
    savingText->setObjectName(QStringLiteral("savingText"));
    savingRow->addWidget(savingText);
    auto *waiting = new SymbolLabel(QStringLiteral("clock"), QStringLiteral("Waiting to sync"), OFont::caption(),
                                    OColors::inkTertiary, m_status);
    // The order counts: refresh() picks page 0 for saved, 1 for saving and 2 for waiting.
    m_status->addWidget(saved);
    m_status->addWidget(savingPage);
    m_status->addWidget(waiting);
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_status);

    // The look is empty for now; refresh() fills it at the end of the constructor.
    m_pin = new EditorIconButton({}, column);
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        // The lambda captures nothing and takes what it needs as parameters. Parameters live in
        // the coroutine's frame, while captures would go with the temporary closure at the end of
        // this statement, before the wait is over.
        [](Saving saving, PlannerNote note, QPointer<NoteEditor> self) -> QCoro::Task<void> {
            const WriteOutcome outcome = co_await saving.togglePin(std::move(note));
            if (self && !outcome && saving.tellsRefusals)
                OAlert::notice(self, QStringLiteral("Notes"), outcome.refusal());
        }(m_saving, m_note, this);
    });
    header->addWidget(m_pin);
    m_delete = new EditorIconButton({QStringLiteral("trash"), QStringLiteral("Delete note"), OColors::priorityHigh,
                                     OColors::priorityHigh},
                                    column);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { emit deleteRequested(m_note); });
    header->addWidget(m_delete);
    stack->addLayout(header);

    m_meta = plainLabel(QString(), OFont::caption(), column);
    m_meta->setAccessibleName(QStringLiteral("Note details"));
    stack->addWidget(m_meta);
    stack->addWidget(new Hairline(column));

    m_body = new NoteBodyEdit(column);
    m_body->setAccessibleName(QStringLiteral("Note"));
    m_body->setPlaceholderText(QStringLiteral("Start writing\u2026"));
    m_body->setFont(OFont::body());
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_body->viewport()->setAutoFillBackground(false);
    m_body->setBody(m_note.body);
    stack->addWidget(m_body, 1);

    // Connected after the fields are filled, so loading the note doesn't run edited(). restyle()
    // and refresh() come last because they use the widgets created above.
    connect(m_title, &QLineEdit::textChanged, this, &NoteEditor::edited);
    connect(m_body, &QTextEdit::textChanged, this, &NoteEditor::edited);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &NoteEditor::restyle);
    restyle();
    refresh();
}

NoteEditor::~NoteEditor()
{
    // Text typed within the last pause has not been sent yet. After an earlier saveNow() this call
    // does nothing.
    saveNow();
}

void NoteEditor::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

void NoteEditor::setNote(const PlannerNote &note)
{
    // Only the pin and the time are taken over, and only from the same note. Copying title and
    // body as well would put the store's text against what is being typed.
    if (note.id != m_note.id)
        return;
    m_note.isPinned = note.isPinned;
    m_note.updatedAt = note.updatedAt;
    refresh();
}

bool NoteEditor::isDirty() const
{
    // Compares with the text of the last successful save, so a word typed and deleted again leaves
    // nothing to save.
    return m_titleText != m_savedTitle || m_bodyText != m_savedBody;
}

QString NoteEditor::statusText() const
{
    if (isDirty() || isSaving())
        return QStringLiteral("Saving\u2026");
    // Kept on this device until the backend answers again: not saved, and not lost either.
    if (m_saving.waiting && m_saving.waiting(m_note.id))
        return QStringLiteral("Waiting to sync");
    return QStringLiteral("Saved");
}

QString NoteEditor::metaText() const
{
    // The word count follows the text on screen, while the time moves only when setNote() brings a
    // new one.
    const QString when = RelativeDate::sinceTimestamp(m_note.updatedAt, m_clock(), QLocale().name());
    return NotesRules::metaLine(NotesRules::wordCount(m_bodyText), when);
}

void NoteEditor::edited()
{
    const QString title = m_title->text();
    const QString body = m_body->toPlainText();
    // Layout changes of the body (its line spacing) are no edit.
    if (title == m_titleText && body == m_bodyText)
        return;
    m_titleText = title;
    m_bodyText = body;
    scheduleSave();
    refresh();
}

void NoteEditor::forgetEntry()
{
    // A null token means that nothing is registered.
    if (!m_token.isNull())
        PendingSaveRegistry::unregister(saveKey(), m_token);
    m_token = QUuid();
}

void NoteEditor::scheduleSave()
{
    if (m_stopped)
        return;
    if (!isDirty()) {
        forgetEntry();
        return;
    }
    // The quit flush saves the text of this moment and tells whether the backend took it.
    m_token = PendingSaveRegistry::registerFlush(
        saveKey(), [saving = m_saving, note = m_note, title = m_titleText, body = m_bodyText]() {
            return sendText(saving, note, title, body);
        });
    // Raising the number first retires the coroutines still pausing: after quick edits numbered 5,
    // 6 and 7, only the one holding 7 goes on to save.
    saveAfter(++m_saveGen, debounce);
}

QCoro::Task<void> NoteEditor::saveAfter(quint64 generation, std::chrono::milliseconds delay)
{
    QPointer<NoteEditor> self(this);
    // Copies: the editor may be gone when the pause ends.
    const Saving saving = m_saving;
    co_await saving.pause(delay);
    // Stops if the editor has gone, if a newer edit or saveNow() raised the number, or if the text
    // is back to what was saved. self is tested first, as the other two tests read members.
    if (!self || self->m_saveGen != generation || !self->isDirty())
        co_return;
    // Typing can go on during the save, so the text sent is kept here and only this text is
    // recorded as saved afterwards.
    const QString title = m_titleText;
    const QString body = m_bodyText;
    // A count and not a flag, because a newer edit can start its save before this one has
    // returned.
    ++m_savesUnderWay;
    refresh();
    const WriteOutcome outcome = co_await saving.save(m_note, title, body);
    // The editor may have gone during the save, and from here on members are touched, the counter
    // first.
    if (!self)
        co_return;
    --m_savesUnderWay;
    if (outcome.isDone()) {
        m_savedTitle = title;
        m_savedBody = body;
        // If newer text was typed meanwhile, the entry is that text's and has to stay.
        if (!isDirty())
            forgetEntry();
    } else if (m_saveGen == generation && !m_stopped) {
        // Nothing newer is on its way: the same text goes again after a while, and the entry
        // stays for the quit flush meanwhile.
        saveAfter(generation, retryAfter);
    }
    refresh();
}

void NoteEditor::saveNow()
{
    if (m_stopped)
        return;
    // Set at once, so the destructor doesn't send again after an explicit call. It also keeps
    // scheduleSave() from registering and a refused save from trying again.
    m_stopped = true;
    // Retires a coroutine still in its pause, which could otherwise send the same text a second
    // time.
    ++m_saveGen;
    if (!isDirty()) {
        forgetEntry();
        return;
    }
    if (m_token.isNull())
        return;
    // Not awaited, since a destructor can't wait. The copies let the save finish without the
    // editor, and it removes the registration itself on success.
    saveOnLeaving(m_saving, m_note, m_titleText, m_bodyText, saveKey(), m_token);
}

void NoteEditor::refresh()
{
    const bool pinned = m_note.isPinned;
    m_pin->setLook({pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                    pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                    pinned ? OColorRef(OColors::ink) : OColorRef(OColors::inkSecondary), OColors::ink});
    const QString status = statusText();
    // The page is chosen by the wording, so the strings here must change together with those in
    // statusText(); any other text falls to the saving page.
    m_status->setCurrentIndex(status == QStringLiteral("Saved") ? 0 : status == QStringLiteral("Waiting to sync") ? 2 : 1);
    m_status->setAccessibleName(statusText());
    m_meta->setText(metaText());
}

void NoteEditor::restyle()
{
    // oColor() gives a fixed colour, so it is asked again at each change of appearance.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    setPalette(palette);
    tint(m_title, OColors::ink);
    tint(m_body, OColors::ink);
    tint(m_meta, OColors::inkTertiary);
    tint(m_status->findChild<QLabel *>(QStringLiteral("savingText")), OColors::inkTertiary);
    for (QWidget *field : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_body)}) {
        // Starts from the field's present palette, so only the placeholder colour changes.
        QPalette fieldPalette = field->palette();
        fieldPalette.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
        field->setPalette(fieldPalette);
    }
    for (Spinner *spinner : findChildren<Spinner *>())
        spinner->setTint(oColor(OColors::inkTertiary));
}
