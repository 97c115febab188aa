/*
 * Collects a new idea in a dialog and saves it, with an optional voice take, through IdeasStore.
 * The fields and the members for platform, picked tags and progress hold the state; refresh() and
 * rebuildChips() bring the controls into line with it after a change. Saving and tag making run as
 * coroutines that wait for the store, so each holds the sheet by QPointer and checks it after a
 * wait. A save finishes the take, creates the idea, attaches the take and then closes the sheet; a
 * failure leaves it open with its message.
 */
#include "OlvarApp/Ideas/AddIdeaSheet.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/IdeaVoiceTake.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarApp/Ideas/IdeaEditRules.h"

#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Rows/PermissionRefusal.h"

#include "OlvarCore/Text/UnicodeText.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Used for the label's first text and again by save(), which sets the text on each failure because
// a refusal may have replaced it.
const QString addIdeaConnectionProblem = QStringLiteral("Couldn't save the idea. Check your connection and try again.");
} // namespace

// Builds the controls from top to bottom, then connects the store and the theme, and last fills
// the chips and sets the button states. The two final calls need every control above them to
// exist.
AddIdeaSheet::AddIdeaSheet(IdeasStore *store, std::function<bool()> canManageTags, QWidget *parent,
                           SavedVoiceRecorder *recorder)
    : QDialog(parent)
    , m_store(store)
    , m_canManageTags(std::move(canManageTags))
    , m_voice(new IdeaVoiceTake(recorder, this))
{
    QVBoxLayout *outer = IdeaControls::sheetLayout(this, QStringLiteral("New idea"), QSize(480, 560));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 12);
    auto *cancel = IdeaControls::textButton(QStringLiteral("Cancel"), OFont::callout(), OColors::inkSecondary, this);
    connect(cancel, &QAbstractButton::clicked, this, &AddIdeaSheet::reject);
    bar->addWidget(cancel);
    bar->addStretch(1);
    bar->addWidget(SheetLook::label(QStringLiteral("New idea"), OFont::headline(), OColors::ink, this));
    bar->addStretch(1);
    QFont saveFont = OFont::callout();
    saveFont.setWeight(QFont::DemiBold);
    m_save = IdeaControls::textButton(QStringLiteral("Save"), saveFont, OColors::ink, this);
    connect(m_save, &QAbstractButton::clicked, this, &AddIdeaSheet::save);
    bar->addWidget(m_save);
    outer->addLayout(bar);

    QVBoxLayout *column = IdeaControls::scrollingColumn(outer, QStringLiteral("New idea"), this);
    QWidget *body = column->parentWidget();

    QFont errorFont = OFont::caption();
    errorFont.setWeight(QFont::DemiBold);
    m_error = SheetLook::label(addIdeaConnectionProblem, errorFont,
                               OColors::priorityHigh, body);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    m_title = IdeaControls::plainField(QStringLiteral("What's the idea?"), OFont::body(), body);
    m_title->setAccessibleName(QStringLiteral("Idea"));
    connect(m_title, &QLineEdit::textChanged, this, &AddIdeaSheet::refresh);
    column->addWidget(IdeaControls::section(QStringLiteral("Idea"), new OFieldFrame(m_title, QMargins(16, 15, 16, 15), 12, body),
                                            {}, body));

    const IdeaControls::NoteEditor note
        = IdeaControls::noteEditor(QString(), QStringLiteral("Add a detail, link, or reference\u2026"), 110, body);
    m_note = note.edit;
    column->addWidget(IdeaControls::section(QStringLiteral("Note"), note.box, {}, body));
    // The take was made in the initialiser list, before the scrolling column existed, so it moves
    // into that column here.
    m_voice->setParent(body);
    column->addWidget(IdeaControls::section(QStringLiteral("Voice note (optional)"), m_voice, {}, body));

    m_platformPill = IdeaControls::menuPill(QStringLiteral("Platform"), body);
    auto *menu = new QMenu(m_platformPill);
    // The menu is filled each time it is about to open, so it is built from the platform chosen at
    // that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        IdeaControls::fillPlatformMenu(menu, m_platform, [this](std::optional<ContentPlatform> p) { setPlatform(p); });
    });
    m_platformPill->setMenu(menu);
    column->addWidget(IdeaControls::section(QStringLiteral("Platform"), m_platformPill, Qt::AlignLeft, body));

    auto *tagsContent = new QVBoxLayout;
    tagsContent->setSpacing(8);
    m_chips = new QWidget(body);
    m_flow = new OFlowLayout(8, m_chips);
    m_flow->setContentsMargins(0, 0, 0, 0);
    tagsContent->addWidget(m_chips);
    // The right to manage tags is asked for once here, and without it, or without a function to
    // ask, the row is left out. createTag() asks again, since the answer may have changed while
    // the sheet was open.
    if (m_canManageTags && m_canManageTags()) {
        m_createRow = new QWidget(body);
        m_createRow->setObjectName(QStringLiteral("createTagRow"));
        auto *row = new QHBoxLayout(m_createRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(SheetLook::symbol(QStringLiteral("tag"), 13, OColors::inkTertiary, m_createRow));
        m_newTag = IdeaControls::plainField(QStringLiteral("Create a tag"), OFont::callout(), m_createRow);
        connect(m_newTag, &QLineEdit::textChanged, this, &AddIdeaSheet::refresh);
        // Return in this field makes the tag; it never saves the idea.
        m_newTag->installEventFilter(this);
        row->addWidget(m_newTag, 1);
        m_createTagButton = SheetLook::symbolButton(QStringLiteral("plus.circle.fill"), 16, OColors::ink, 22,
                                                    QStringLiteral("Create tag"), m_createRow);
        connect(m_createTagButton, &QAbstractButton::clicked, this, &AddIdeaSheet::createTag);
        row->addWidget(m_createTagButton);
        tagsContent->addWidget(new OFieldFrame(m_createRow, QMargins(12, 9, 12, 9), 18, body));
    }
    column->addWidget(IdeaControls::section(QStringLiteral("Tags (optional)"), tagsContent, body));
    column->addStretch(1);

    // Tags can arrive or change while the sheet is open; the picks live in m_picked, not in the
    // chips, so they outlast the rebuild.
    connect(m_store, &IdeasStore::tagsChanged, this, &AddIdeaSheet::rebuildChips);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &AddIdeaSheet::refresh);
    rebuildChips();
    refresh();
}

QString AddIdeaSheet::title() const
{
    return m_title->text();
}

// The one test for both the Save button's state and save() itself; it weighs the title along with
// whether a save is running.
bool AddIdeaSheet::canSave() const
{
    return IdeaEditRules::canSave(m_title->text(), m_saving);
}

void AddIdeaSheet::setPlatform(std::optional<ContentPlatform> platform)
{
    m_platform = platform;
    refresh();
}

void AddIdeaSheet::toggleTag(const QString &id)
{
    m_picked = IdeaEditRules::toggledPick(m_picked, id);
    rebuildChips();
}

// Finds a chip by the tag id that rebuildChips() stored on it, and gives null when no chip carries
// that id.
QAbstractButton *AddIdeaSheet::tagChip(const QString &id) const
{
    for (QAbstractButton *chip : m_chips->findChildren<QAbstractButton *>())
        if (chip->property("tagID").toString() == id)
            return chip;
    return nullptr;
}

// Throws away all chips and makes them anew from the store's tags and m_picked. Pointers to chips
// do not outlive a call, so look them up again with tagChip().
void AddIdeaSheet::rebuildChips()
{
    // The row that was clicked may be the one being replaced: it goes once its signal is done.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Leaving m_chips at once matters: a chip waiting for its deletion would otherwise
            // still be found by tagChip() beside its replacement.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting the item does not delete its
        // widget, which is dealt with above.
        delete item;
    }
    // With 12 tags picked the other chips are disabled, while the picked ones stay enabled so that
    // one can be dropped. At 11 the next rebuild enables them all again.
    const bool full = m_picked.size() >= 12;
    for (const PlannerTag &tag : m_store->tags()) {
        const bool selected = m_picked.contains(tag.id);
        OChip::Look look;
        // A colour key that gives no colour falls back to the secondary ink, so the chip still has
        // its dot.
        const std::optional<QColor> colour = PipelineStage::colorForKey(tag.color);
        look.dot = colour ? OColorRef(*colour) : OColorRef(OColors::inkSecondary);
        look.text = tag.name;
        look.font = OFont::caption();
        look.foreground = selected ? OColors::onInk : OColors::ink;
        look.fill = selected ? OColors::ink : OColors::surface;
        look.borderWidth = selected ? 0 : 1;
        look.paddingX = 11;
        look.paddingY = 7;
        if (selected) {
            look.symbol = QStringLiteral("checkmark");
            look.symbolSize = 9;
            look.trailingSymbol = true;
        }
        auto *chip = new OChipButton(look, m_chips);
        chip->setProperty("tagID", tag.id);
        chip->setAccessibleName(tag.name);
        chip->setCheckable(true);
        // A click flips the button's own checked state, but toggleTag() then rebuilds the chips,
        // and m_picked decides what is checked.
        chip->setChecked(selected);
        chip->setEnabled(selected || !full);
        // The handler keeps its own copy of the id, because `tag` refers to a list element that is
        // only valid within the loop.
        const QString id = tag.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { toggleTag(id); });
        m_flow->addWidget(chip);
        // A child added to a parent already on screen starts hidden, so a rebuild in an open sheet
        // has to show each chip.
        chip->show();
    }
    m_chips->setVisible(!m_store->tags().isEmpty());
    m_chips->updateGeometry();
}

// Sets the controls from the state and changes none of it, so it can be called after any change.
// The tags are left to rebuildChips().
void AddIdeaSheet::refresh()
{
    m_error->setVisible(m_saveFailed);
    SheetLook::setEnabled(m_save, canSave());
    IdeaControls::showPlatform(m_platformPill, m_platform);
    // The button is absent when the tag row was not built. It shows once the name holds more than
    // spaces and tabs, and is disabled while a tag is being made.
    if (m_createTagButton) {
        m_createTagButton->setVisible(!UnicodeText::trimmedSpacesAndTabs(m_newTag->text()).isEmpty());
        m_createTagButton->setEnabled(!m_creatingTag);
    }
}

void AddIdeaSheet::createTag()
{
    if (!m_newTag || !m_canManageTags || !m_canManageTags())
        return;
    const QString name = UnicodeText::trimmedSpacesAndTabs(m_newTag->text());
    if (name.isEmpty() || m_creatingTag)
        return;
    // Set before the request starts, so a second Return or click during the wait is turned away by
    // the check above.
    m_creatingTag = true;
    refresh();
    // The closure captures nothing and takes its values as parameters: a coroutine keeps copies of
    // its parameters, while captures would be lost with the closure when this method returns at
    // the first wait.
    auto run = [](QPointer<AddIdeaSheet> self, QPointer<IdeasStore> store, QString name) -> QCoro::Task<void> {
        const std::optional<PlannerTag> tag = co_await store->createTag(name, QStringLiteral("amber"));
        // The sheet may have been closed and destroyed during the wait, so nothing of it is
        // touched before this check.
        if (!self)
            co_return;
        if (tag) {
            // An existing name answers that tag: it is picked rather than made twice.
            self->m_picked = IdeaEditRules::withCreated(self->m_picked, tag->id);
            self->m_newTag->clear();
        }
        // Cleared on failure too, so the tag can be tried again; the typed name is then still in
        // the field, as only success clears it.
        self->m_creatingTag = false;
        self->rebuildChips();
        self->refresh();
    };
    run(QPointer<AddIdeaSheet>(this), QPointer<IdeasStore>(m_store), name);
}

// Runs one save at a time and can be called again after a failure. The check is needed although
// the button is disabled at such times, because Return in the title calls this method directly.
void AddIdeaSheet::save()
{
    if (!canSave())
        return;
    m_saving = true;
    m_saveFailed = false;
    m_voice->setProblem(QString());
    refresh();
    // Create once, then attach the finished take; a take that cannot be attached keeps the sheet
    // open with the take, and the next Save only attaches it to the idea already made.
    auto run = [](QPointer<AddIdeaSheet> self, QPointer<IdeasStore> store, QString title, QString note,
                  std::optional<ContentPlatform> platform, QList<QString> tags) -> QCoro::Task<void> {
        // A take still being recorded is finished first, so that the recorder's state is settled
        // before hasRecording() is asked below.
        co_await self->m_voice->finishTake();
        if (!self || !store)
            co_return;
        // Holds the idea from an earlier attempt whose take was not attached. With it the creation
        // is skipped, so a retry does not make a second idea.
        std::optional<PlannerIdea> idea = self->m_created;
        if (!idea) {
            std::optional<PlannerIdea> made = co_await store->create(title, note, platform, tags);
            idea = std::move(made);
        }
        if (!self)
            co_return;
        if (!idea) {
            // Each exit that keeps the sheet open clears m_saving and then calls refresh(), so
            // that Save becomes available again. The successful path leaves it set, as the sheet
            // closes.
            self->m_saving = false;
            self->m_saveFailed = true;
            // A refusal for want of rights says so rather than blaming the connection.
            const bool forRights = store && store->lastError() == PermissionRefusal::ideaRefused();
            self->m_error->setText(forRights ? PermissionRefusal::ideaRefused() : addIdeaConnectionProblem);
            self->refresh();
            // The error heads the sheet: it is brought into view wherever the sheet was scrolled.
            if (auto *scroll = self->findChild<QScrollArea *>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->minimum());
            co_return;
        }
        // Remembered before the attaching starts, since that step can fail and the next attempt
        // must find the idea.
        self->m_created = idea;
        SavedVoiceRecorder *recorder = self->m_voice->recorder();
        if (recorder->hasRecording()) {
            if (PendingOps::isTempID(idea->id)) {
                self->m_saving = false;
                self->m_voice->setProblem(QStringLiteral("The voice note can be attached once you're back online."));
                self->refresh();
                co_return;
            }
            // Path and duration are read before the wait, so the request works with the values of
            // this take.
            const QString path = recorder->recordedPath();
            const qint64 duration = recorder->recordedDuration();
            const WriteOutcome attached = co_await store->attachVoiceNote(*idea, path, duration);
            if (!self)
                co_return;
            if (!attached) {
                self->m_saving = false;
                self->m_voice->setProblem(attached.refusal());
                self->refresh();
                co_return;
            }
            // Discarded only once the store has accepted the take; on a refusal it stays with the
            // recorder for the next attempt.
            self->m_voice->recorder()->discard();
        }
        self->accept();
    };
    // Title, note, platform and tags are copied at this moment, so typing during the wait does not
    // alter what is being created.
    run(QPointer<AddIdeaSheet>(this), QPointer<IdeasStore>(m_store), m_title->text(), m_note->toPlainText(), m_platform,
        m_picked);
}

// Cancel and Escape both end here. The take is dropped before the dialog closes, so an abandoned
// sheet leaves no recording with the recorder.
void AddIdeaSheet::reject()
{
    m_voice->recorder()->discard();
    QDialog::reject();
}

// Returning true stops the key here. Otherwise the line edit would pass Return on to its parents,
// and keyPressEvent() would save the idea.
bool AddIdeaSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_newTag && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            createTag();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Keys arrive here when the focused field does not use them. Return is handled without calling
// QDialog, which would press a default button, and save() does nothing if saving is not allowed.
void AddIdeaSheet::keyPressEvent(QKeyEvent *event)
{
    // Return saves from the title; the note takes it as a new line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AddIdeaSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set on the next turn of the event loop, after the showing is done. The field is the
    // timer's context, so the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_title, [title = m_title] { title->setFocus(Qt::OtherFocusReason); });
}

// The colour is looked up at each paint, so the background follows the theme without being stored.
void AddIdeaSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), oColor(OColors::paper));
}
