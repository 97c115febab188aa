/*
 * Shows and edits a card's checklist, either as a compact button or as the full list with
 * progress, rows, add field and template chips. The first show, or a new card while on screen,
 * runs start, which makes a store for the card when needed and loads it. The store's signals then
 * lead back to refresh, or to narrower updates for the template strip, an error or a notice. User
 * actions go to the store, and the rows follow its items. The store may be null, and a run counter
 * stops loads that a later show, hide or card has overtaken.
 */
#include "OlvarApp/Checklist/CardChecklistSection.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Checklist/ChecklistSettings.h"
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"
#include "OlvarApp/Checklist/ChecklistTemplatePicker.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarApp/Services/CardModes.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int noticeMilliseconds = 4000;

QHBoxLayout *row(QWidget *parent, int spacing)
{
    auto *layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout *column(QWidget *parent, int spacing)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Builds the fixed parts once and leaves it to the refresh at the end to hide what does not apply.
// No store is made here: that waits for the first show, so a section that is never shown loads
// nothing. The supabase argument counts only without a session.
CardChecklistSection::CardChecklistSection(AuthSession *session, PlannerCard card, QWidget *parent,
                                           std::shared_ptr<OlvarSupabase> supabase)
    : QWidget(parent)
    , m_session(session)
    , m_supabase(session ? session->supabase() : std::move(supabase))
    , m_card(std::move(card))
    , m_compact(new QWidget(this))
    , m_full(new QWidget(this))
    , m_noticeTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("checklistSection"));
    auto *outer = column(this, 0);
    outer->addWidget(m_compact);
    outer->addWidget(m_full);

    // Compact: the caption and "Add checklist".
    QHBoxLayout *compact = row(m_compact, 12);
    compact->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Checklist"), m_compact));
    m_addChecklist = new ChecklistCapsuleButton({QStringLiteral("plus"), 10, QStringLiteral("Add checklist"),
                                                 OFont::caption(), OColors::inkSecondary, OColors::surface, {9, 5}},
                                                m_compact);
    compact->addWidget(m_addChecklist);
    compact->addStretch(1);
    connect(m_addChecklist, &QAbstractButton::clicked, this, &CardChecklistSection::openEmpty);

    QVBoxLayout *full = column(m_full, 8);
    // Header.
    auto *header = new QWidget(m_full);
    QHBoxLayout *headerRow = row(header, 4);
    m_foldButton = new ChecklistFoldButton(header);
    headerRow->addWidget(m_foldButton);
    m_count = InspectorStyle::label(QString(), OFont::caption(), OColors::inkTertiary, header);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    m_templatesButton = new ChecklistCapsuleButton({QStringLiteral("square.on.square"), 11, QStringLiteral("Templates"),
                                                    OFont::caption(), OColors::inkSecondary, OColors::paper, {9, 5}},
                                                   header);
    headerRow->addWidget(m_templatesButton);
    m_optionsButton = new OSymbolButton(symbolLook(QStringLiteral("ellipsis"), 15, OColors::inkSecondary, QSizeF(30, 26)), header);
    m_optionsButton->setAccessibleName(QStringLiteral("Checklist options"));
    m_optionsButton->setToolTip(QStringLiteral("Checklist options"));
    headerRow->addWidget(m_optionsButton);
    full->addWidget(header);
    connect(m_foldButton, &QAbstractButton::clicked, this, &CardChecklistSection::toggleFold);
    connect(m_templatesButton, &QAbstractButton::clicked, this, &CardChecklistSection::openTemplates);
    connect(m_optionsButton, &QAbstractButton::clicked, this, [this] {
        // Built afresh for each opening, since its labels and enabled actions are set from the
        // counts at that moment.
        QMenu *menu = buildOptionsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    });

    // Progress.
    m_progressRow = new QWidget(m_full);
    QHBoxLayout *progress = row(m_progressRow, 8);
    m_progress = new ChecklistProgressBar(m_progressRow);
    progress->addWidget(m_progress, 1);
    m_percent = InspectorStyle::label(QString(), OFont::caption(), OColors::inkTertiary, m_progressRow);
    m_percent->setMinimumWidth(48);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress->addWidget(m_percent);
    full->addWidget(m_progressRow);

    // The rows, or the loading lines.
    m_list = new QWidget(m_full);
    m_rowsLayout = column(m_list, 2);
    full->addWidget(m_list);
    m_placeholders = new QWidget(m_full);
    QVBoxLayout *placeholders = column(m_placeholders, 8);
    // The lines are all made here, up to the most allowed; refresh then shows as many as the
    // card's count calls for.
    for (qsizetype i = 0; i < ChecklistSectionRules::placeholderLinesMost; ++i)
        placeholders->addWidget(new ChecklistPlaceholderLine(m_placeholders));
    full->addWidget(m_placeholders);
    m_loadFailure = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, m_full);
    m_loadFailure->setObjectName(QStringLiteral("checklistLoadFailure"));
    m_loadFailure->setWordWrap(true);
    m_loadFailure->hide();
    full->addWidget(m_loadFailure);

    // The add field, and the template strip under it on an empty list.
    m_addArea = new QWidget(m_full);
    QVBoxLayout *addColumn = column(m_addArea, 8);
    auto *composerRow = new QWidget(m_addArea);
    QHBoxLayout *composerLayout = row(composerRow, 8);
    auto *plus = new QLabel(composerRow);
    plus->setFixedWidth(20);
    plus->setAlignment(Qt::AlignCenter);
    plus->setPixmap(Symbols::pixmap(QStringLiteral("plus"), 13, oColor(OColors::inkTertiary), devicePixelRatioF()));
    composerLayout->addWidget(plus, 0, Qt::AlignTop);
    m_composer = new GrowingTextEdit(1, 4, false, composerRow);
    m_composer->setObjectName(QStringLiteral("checklistComposer"));
    m_composer->setFont(OFont::callout());
    m_composer->setAccessibleName(QStringLiteral("Add an item"));
    composerLayout->addWidget(m_composer, 1);
    m_composerFrame = new OFieldFrame(composerRow, QMargins(8, 9, 8, 9), 12, m_addArea);
    addColumn->addWidget(m_composerFrame);
    connect(m_composer, &QTextEdit::textChanged, this, &CardChecklistSection::composerChanged);
    // The pixmap is painted in one fixed colour, so it has to be made again when the appearance
    // changes. With the label as context object, the connection ends when the label is destroyed.
    connect(&Theme::instance(), &Theme::appearanceChanged, plus, [this, plus] {
        plus->setPixmap(Symbols::pixmap(QStringLiteral("plus"), 13, oColor(OColors::inkTertiary), devicePixelRatioF()));
    });
    full->addWidget(m_addArea);

    // The notice.
    m_notice = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, m_full);
    m_notice->setWordWrap(true);
    full->addWidget(m_notice);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        // Only the notice this timer was started for is cleared, not another one that has replaced
        // it in the store.
        if (m_store && m_store->notice() == m_noticeShown)
            m_store->setNotice(std::nullopt);
    });

    connect(&ChecklistSettings::shared(), &ChecklistSettings::hideDoneChanged, this, &CardChecklistSection::refresh);
    if (m_session) {
        // Runs now and for each change of team store. The unique connection keeps a second run for
        // the same team store from making syncRows answer twice.
        const auto follow = [this] {
            if (TeamStore *team = m_session ? m_session->teamStore() : nullptr)
                connect(team, &TeamStore::membersChanged, this, &CardChecklistSection::syncRows, Qt::UniqueConnection);
            refresh();
        };
        connect(m_session, &AuthSession::teamStoreChanged, this, follow);
        connect(m_session, &AuthSession::stateChanged, this, &CardChecklistSection::refresh);
        follow();
    }
    m_folded = ChecklistSettings::isFolded(m_card.id);
    refresh();
}

// The sheets were given the store, which is a child of this section and goes with it, so they are
// closed first.
CardChecklistSection::~CardChecklistSection()
{
    closeSheets();
    if (m_store)
        m_store->stopRealtime();
}

std::optional<QString> CardChecklistSection::userID() const
{
    return m_session ? m_session->userID() : std::nullopt;
}

// A card without an organisation is personal and gives full rights, even with no session. Another
// card needs a session that grants them, so without a session it is read-only.
ChecklistPermissions CardChecklistSection::permissions() const
{
    ChecklistPermissions permissions;
    permissions.userID = userID();
    const bool personal = !m_card.organizationId.has_value();
    permissions.canEdit = personal || (m_session && m_session->canEdit());
    permissions.canDeleteInApp = personal || (m_session && m_session->canDeleteInApp());
    return permissions;
}

QList<ChecklistItem> CardChecklistSection::items() const
{
    return m_store ? m_store->items() : QList<ChecklistItem>();
}

qsizetype CardChecklistSection::doneCount() const
{
    const QList<ChecklistItem> all = items();
    return std::count_if(all.cbegin(), all.cend(), [](const ChecklistItem &item) { return item.isDone; });
}

// Until the store has loaded, its list says nothing about the card, so the count saved on the card
// decides. A card with a total of 3 is thus not empty during the load.
bool CardChecklistSection::checklistIsEmpty() const
{
    if (m_store && m_store->isLoaded())
        return m_store->items().isEmpty();
    return m_card.checklistTotal == 0;
}

bool CardChecklistSection::hideDone() const
{
    return ChecklistSettings::shared().hideDone();
}

ChecklistSectionRules::Display CardChecklistSection::display() const
{
    return ChecklistSectionRules::display(m_store && m_store->isUnavailable(), permissions().canEdit,
                                          checklistIsEmpty(), m_openedEmpty);
}

// Read from the layout and not from m_rows, because the hash has no order and the layout holds the
// order on screen.
QList<ChecklistRow *> CardChecklistSection::rows() const
{
    QList<ChecklistRow *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto *rowWidget = qobject_cast<ChecklistRow *>(m_rowsLayout->itemAt(i)->widget()))
            out.append(rowWidget);
    }
    return out;
}

// isHidden tells whether a line itself was hidden, whatever its parents do, so the count is right
// even before the section is on screen.
int CardChecklistSection::placeholderLines() const
{
    if (m_placeholders->isHidden())
        return 0;
    int shown = 0;
    for (QWidget *line : m_placeholders->findChildren<ChecklistPlaceholderLine *>())
        shown += line->isHidden() ? 0 : 1;
    return shown;
}

QList<ChecklistCapsuleButton *> CardChecklistSection::templateChips() const
{
    QList<ChecklistCapsuleButton *> out;
    if (!m_chips)
        return out;
    for (int i = 0; i < m_chips->count(); ++i) {
        if (auto *chip = qobject_cast<ChecklistCapsuleButton *>(m_chips->itemAt(i)->widget()))
            out.append(chip);
    }
    return out;
}

// Null until ticked items have been hidden for the first time; asking here does not create the
// button.
QAbstractButton *CardChecklistSection::hiddenButton() const
{
    return m_hidden;
}

QPushButton *CardChecklistSection::hiddenTickedButton()
{
    // Made the first time ticked items are hidden: its style sheet costs every section's first
    // show, and most lists never hide their ticked items.
    if (m_hidden)
        return m_hidden;
    m_hidden = new QPushButton(m_full);
    m_hidden->setFlat(true);
    m_hidden->setCursor(Qt::PointingHandCursor);
    m_hidden->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; text-align: left; }"));
    InspectorStyle::dress(m_hidden, OFont::footnote(), OColors::inkTertiary);
    auto *full = static_cast<QVBoxLayout *>(m_full->layout());
    // Placed relative to the placeholders. They stand at 3, after the header, the progress row and
    // the list, so the button goes in at 4, above the load failure.
    full->insertWidget(full->indexOf(m_placeholders) + 1, m_hidden, 0, Qt::AlignLeft);
    connect(m_hidden, &QPushButton::clicked, this, [] { ChecklistSettings::shared().setHideDone(false); });
    return m_hidden;
}

bool CardChecklistSection::isAlertOpen() const
{
    return m_errorAlert && m_errorAlert->isVisible();
}

// The same ID means newer data for the card already shown, so the store and the opened state are
// kept. Another ID drops what belonged to the old card and ends its running load. Off screen only
// refresh runs, and the store is swapped by start at the next show.
void CardChecklistSection::setCard(PlannerCard card)
{
    const bool other = card.id != m_card.id;
    m_card = std::move(card);
    if (!other) {
        refresh();
        return;
    }
    m_openedEmpty = false;
    m_dropTargetID.reset();
    ++m_run;
    if (m_onScreen)
        start();
    else
        refresh();
}

void CardChecklistSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored,
    // and must not load again. The flag pairs each start with one hide.
    if (event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    start();
}

void CardChecklistSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_onScreen)
        return;
    m_onScreen = false;
    // A load that is still waiting finds another number when it resumes and does not go on to the
    // templates.
    ++m_run;
    if (!m_store)
        return;
    m_store->stopRealtime();
    // Dropped here so that an old notice does not greet the user when the section shows again.
    if (m_store->notice())
        m_store->setNotice(std::nullopt);
}

void CardChecklistSection::closeSheets()
{
    if (m_picker)
        m_picker->close();
    if (m_manager)
        m_manager->close();
    if (m_removeConfirmation)
        m_removeConfirmation->reject();
}

// Drops what belongs to the old store and makes one for the present card. Without a user or a
// Supabase client m_store stays null, and the rest of the class must go on treating that as an
// empty list.
void CardChecklistSection::replaceStore()
{
    if (m_store) {
        // A sheet still open on the old card's store closes before the store goes.
        closeSheets();
        m_store->stopRealtime();
        // deleteLater leaves the old store alive until the event loop runs again, so it is
        // disconnected first: a late signal would otherwise refresh this section as if it came
        // from the new store.
        m_store->disconnect(this);
        m_store->deleteLater();
        m_store = nullptr;
    }
    m_loadFailure->clear();
    for (ChecklistRow *old : std::as_const(m_rows))
        old->deleteLater();
    m_rows.clear();
    m_tabOrdered.clear();
    // Without a last shown list refreshChangedItems gives up, so the new store's first change goes
    // through a full refresh.
    m_shownItems.reset();
    const std::optional<QString> user = userID();
    if (!user || !m_supabase)
        return;
    m_store = new CardChecklistStore(m_supabase, *user, m_card.id, m_card.organizationId, this);
    // The cheap update is tried first; it returns false when it cannot account for the change, and
    // then everything is refreshed.
    connect(m_store, &CardChecklistStore::itemsChanged, this, [this] {
        if (!refreshChangedItems())
            refresh();
    });
    connect(m_store, &CardChecklistStore::isLoadedChanged, this, &CardChecklistSection::refresh);
    connect(m_store, &CardChecklistStore::isUnavailableChanged, this, &CardChecklistSection::refresh);
    connect(m_store, &CardChecklistStore::templatesChanged, this, &CardChecklistSection::refreshStrip);
    connect(m_store, &CardChecklistStore::isWorkingChanged, this, &CardChecklistSection::refreshStrip);
    connect(m_store, &CardChecklistStore::lastErrorChanged, this, &CardChecklistSection::showError);
    connect(m_store, &CardChecklistStore::noticeChanged, this, &CardChecklistSection::showNotice);
}

// Takes a new run number, makes sure the store fits the card, then loads the items and after them
// the templates. Its callers do not wait for it, so code after a co_await must assume that the
// section or the store may be gone.
QCoro::Task<void> CardChecklistSection::start()
{
    const quint64 run = ++m_run;
    QPointer<CardChecklistSection> self(this);
    m_folded = ChecklistSettings::isFolded(m_card.id);
    if (!userID()) {
        refresh();
        co_return;
    }
    // A store for the same card is kept over a hide and show, so its items are there to see while
    // it loads again.
    if (!m_store || m_store->cardID() != m_card.id)
        replaceStore();
    refresh();
    if (!m_store)
        co_return;
    QPointer<CardChecklistStore> store(m_store);
    store->startRealtime();
    co_await store->load();
    // During the wait the section may have been deleted, the store replaced, or the number changed
    // by a hide, another card or another start. In each case this run has nothing more to do.
    if (!self || !store || m_run != run)
        co_return;
    // A checklist that could not load has said so; its templates wait until they are asked for.
    if (!store->isLoaded())
        co_return;
    // Templates are of use only to those who may edit. A personal card has no organisation and
    // passes; a team card needs a session with edit rights.
    if (m_card.organizationId && !(m_session && m_session->canEdit()))
        co_return;
    co_await store->loadTemplates();
}

// Sets the parts from the store, the card and the settings, so callers need not say what changed.
// Outside the full display it only switches the views, forgets the last shown list and settles the
// strip.
void CardChecklistSection::refresh()
{
    using Display = ChecklistSectionRules::Display;
    const Display shown = display();
    m_compact->setVisible(shown == Display::Compact);
    m_full->setVisible(shown == Display::Full);
    if (shown != Display::Full) {
        m_shownItems.reset();
        refreshStrip();
        return;
    }
    const QList<ChecklistItem> all = items();
    const ChecklistPermissions rights = permissions();
    const bool hide = hideDone();
    const qsizetype done = doneCount();
    const bool loaded = m_store && m_store->isLoaded();
    // A fold counts only while there are items. Otherwise a folded list that became empty would
    // keep its add field out of reach, since toggleFold does nothing on an empty list.
    const bool foldedAway = m_folded && !all.isEmpty();

    m_foldButton->setState(!all.isEmpty(), m_folded);
    m_count->setVisible(!all.isEmpty());
    m_templatesButton->setVisible(rights.canEdit && m_store);
    m_optionsButton->setVisible(rights.canEdit && m_store && !all.isEmpty());
    showAtFullWidth(m_progressRow, !all.isEmpty());
    refreshProgress(all, done);

    // A card that reports no items has nothing to wait for, so its empty list shows at once
    // instead of placeholders.
    const bool showRows = loaded || m_card.checklistTotal < 1;
    // The rows first, while a list that is still hidden can take them: each row shown in a shown
    // list lays out the whole section at once, which made the first show of a long list grow
    // with the square of its rows.
    syncRows();
    showAtFullWidth(m_list, !foldedAway && showRows);
    if (loaded)
        m_loadFailure->clear();
    // The label's text is the record of a failed load: showError writes it and a successful load
    // clears it above. A failure takes the place of the placeholders.
    const bool failed = !loaded && !m_loadFailure->text().isEmpty();
    m_loadFailure->setVisible(!foldedAway && failed);
    m_placeholders->setVisible(!foldedAway && !showRows && !failed);
    const QList<ChecklistPlaceholderLine *> lines = m_placeholders->findChildren<ChecklistPlaceholderLine *>();
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i]->setVisible(i < std::min<qint64>(m_card.checklistTotal, ChecklistSectionRules::placeholderLinesMost));

    const bool tickedHidden = hide && done > 0 && !foldedAway;
    // Once made, the button is updated even when it must hide; before that it is not made just to
    // be hidden.
    if (tickedHidden || m_hidden) {
        QPushButton *hidden = hiddenTickedButton();
        hidden->setVisible(tickedHidden);
        hidden->setText(ChecklistSectionRules::hiddenTicked(done));
        hidden->setAccessibleName(hidden->text());
    }

    showAtFullWidth(m_addArea, rights.canEdit && loaded && !foldedAway);
    refreshComposer();
    refreshStrip();
    m_notice->setVisible(m_store && m_store->notice());
    // Kept only when each item has its row, since refreshChangedItems compares against it. With
    // ticked items hidden, rows and items do not match one to one.
    if (loaded && !hide)
        m_shownItems = all;
    else
        m_shownItems.reset();
}

// Updates only the rows that a change touches and returns true, or returns false and leaves the
// work to refresh. It needs a loaded store, no hidden ticked items, and as many rows as the last
// shown list has items. A change that inPlaceChanges cannot express as changed and added places
// also goes back to refresh.
bool CardChecklistSection::refreshChangedItems()
{
    if (!m_shownItems || !m_store || !m_store->isLoaded() || hideDone() || m_rows.size() != m_shownItems->size())
        return false;
    const QList<ChecklistItem> &before = *m_shownItems;
    const QList<ChecklistItem> all = m_store->items();
    const std::optional<ChecklistSectionRules::InPlaceChanges> changes = ChecklistSectionRules::inPlaceChanges(before, all);
    if (!changes)
        return false;
    const QList<qsizetype> &changed = changes->changed;
    const QList<qsizetype> &added = changes->added;
    const ChecklistPermissions rights = permissions();
    const qsizetype done = doneCount();
    const bool reorder = ChecklistSectionRules::canReorder(rights.canEdit, false, done, all.size());
    const qsizetype doneBefore
        = std::count_if(before.cbegin(), before.cend(), [](const ChecklistItem &item) { return item.isDone; });
    // Whether reordering is allowed is an input of every row. When a tick or a new item turns it,
    // updating the touched rows alone would leave the others with the old value.
    if (reorder != ChecklistSectionRules::canReorder(rights.canEdit, false, doneBefore, before.size()))
        return false;
    if (changed.isEmpty() && added.isEmpty())
        return true;

    // The first and the last line, and the neighbours of each added one, may have a new place
    // at an end of the list.
    QList<qsizetype> touched = changed;
    if (!added.isEmpty()) {
        touched << 0 << all.size() - 1;
        for (const qsizetype i : std::as_const(added))
            touched << i - 1 << i + 1;
    }
    const QList<TeamMember> team = members();
    for (const qsizetype i : std::as_const(touched)) {
        // With 5 items and one added at the end, the size is 6 and touched holds 0, 5, 4 and 6.
        // Place 6 is out of range and 5 is new, which leaves 0 and 4; row 4 thereby learns that it
        // is no longer the last.
        if (i < 0 || i >= all.size() || added.contains(i))
            continue;
        if (ChecklistRow *rowWidget = m_rows.value(all[i].id))
            rowWidget->setInputs(rowInputs(all[i], all, rights, reorder, team));
    }
    if (!added.isEmpty()) {
        // A row shown in a shown list lays out its ancestors at once, the list first, at the height
        // it had without the row: every row was squeezed for a moment and so repainted. The list
        // takes its new height first, then lays out its rows once.
        m_rowsLayout->setEnabled(false);
        // The places count in the new list, so they have to run from low to high: each insert then
        // finds the rows before it already in place.
        for (const qsizetype i : std::as_const(added)) {
            ChecklistRow *rowWidget = makeRow(rowInputs(all[i], all, rights, reorder, team));
            m_rows.insert(all[i].id, rowWidget);
            m_rowsLayout->insertWidget(int(i), rowWidget);
            rowWidget->setDropIndicator(m_dropTargetID == all[i].id);
            showAtWidth(rowWidget, m_list->width());
        }
        // heightForWidth returns -1 when nothing in the layout depends on its width, and then the
        // size hint gives the height.
        const int height = m_list->heightForWidth(m_list->width());
        m_list->resize(m_list->width(), height > 0 ? height : m_list->sizeHint().height());
        m_rowsLayout->setEnabled(true);
        m_rowsLayout->activate();
        QList<ChecklistRow *> ordered;
        ordered.reserve(all.size());
        for (const ChecklistItem &item : all)
            ordered.append(m_rows.value(item.id));
        linkTabOrder(ordered);
        // The new items may have filled the checklist, which closes the add field.
        refreshComposer();
    }
    refreshProgress(all, done);
    m_shownItems = all;
    return true;
}

void CardChecklistSection::refreshProgress(const QList<ChecklistItem> &all, qsizetype done)
{
    const ChecklistProgress progress = ChecklistRules::progress(done, all.size());
    m_count->setText(QStringLiteral("%1/%2").arg(progress.done).arg(progress.total));
    m_progress->setProgress(progress.fraction(), progress.complete);
    m_percent->setText(progress.complete ? QStringLiteral("All done") : QStringLiteral("%1%").arg(progress.percent));
    // Dressed again only when the colour turns: each dressing sets a font and a palette, and so
    // lays the header out again, which a tick that leaves the list unfinished need not pay.
    if (m_shownComplete != progress.complete) {
        m_shownComplete = progress.complete;
        const OColorRef ink = progress.complete ? OColors::checklistDone : OColors::inkTertiary;
        InspectorStyle::dress(m_count, OFont::caption(), ink);
        InspectorStyle::dress(m_percent, OFont::caption(), ink);
    }
}

// At the limit the field is disabled and says why. Without a store it counts as not full, which
// does not show, since refresh hides the add area until a store has loaded.
void CardChecklistSection::refreshComposer()
{
    const bool full = m_store && m_store->isFull();
    m_composer->setPlaceholder(full ? QStringLiteral("This checklist is full (100 items)")
                                    : QStringLiteral("Add an item"));
    m_composer->setEnabled(!full);
}

QList<TeamMember> CardChecklistSection::members() const
{
    return (m_session && m_session->teamStore()) ? m_session->teamStore()->members() : QList<TeamMember>();
}

// The list must not be empty, since its first and last items are read here. Both refer to the
// whole checklist, including ticked items that are hidden.
ChecklistRow::Inputs CardChecklistSection::rowInputs(const ChecklistItem &item, const QList<ChecklistItem> &all,
                                                     const ChecklistPermissions &rights, bool reorder,
                                                     const QList<TeamMember> &members) const
{
    return {item,
            rights.canEdit,
            reorder,
            item.id == all.first().id,
            item.id == all.last().id,
            ChecklistSectionRules::doneByName(item, rights.userID, members)};
}

// The row's callbacks keep the item's ID instead of the item and reach the section through a
// guarded pointer. Once the section, its store or the item is gone, the item actions do nothing.
ChecklistRow *CardChecklistSection::makeRow(ChecklistRow::Inputs inputs)
{
    const QPointer<CardChecklistSection> self(this);
    const QString id = inputs.item.id;
    // Each action reads the item as the store holds it when the action runs.
    const auto current = [self, id]() -> std::optional<ChecklistItem> {
        if (!self || !self->m_store)
            return std::nullopt;
        for (const ChecklistItem &candidate : self->m_store->items())
            if (candidate.id == id)
                return candidate;
        return std::nullopt;
    };
    ChecklistRow::Actions actions{
        [self, current] {
            if (const auto found = current())
                self->m_store->setDone(*found, !found->isDone);
        },
        [self, current](QString text) {
            if (const auto found = current())
                self->m_store->rename(*found, std::move(text));
        },
        [self, current] {
            if (const auto found = current())
                self->m_store->remove(*found);
        },
        [self, current](int offset) {
            if (const auto found = current())
                self->m_store->move(*found, offset);
        },
    };
    ChecklistRow::DropTarget target{
        [self](QString rowID, bool over) {
            if (self)
                self->trackDrop(rowID, over);
        },
        [self](std::optional<QString> payload, QString rowID) {
            // Worked out at each question instead of being kept in the row, since rights, the hide
            // setting and the list can change while a drag is under way.
            return self && self->m_store
                && ChecklistSectionRules::acceptsDrop(self->permissions().canEdit, self->hideDone(),
                                                      self->doneCount(), payload, rowID, self->m_store->items());
        },
        [self](QString payload, QString rowID) {
            if (self)
                self->dropOnRow(payload, rowID);
        },
    };
    return new ChecklistRow(std::move(inputs), std::move(actions), std::move(target), m_list);
}

// Brings the row widgets in line with the store and reuses them by item ID. Matched rows are taken
// out of m_rows, so what remains there has no item to show any more: it was removed, or it is now
// ticked and hidden.
void CardChecklistSection::syncRows()
{
    const QList<ChecklistItem> all = items();
    const ChecklistPermissions rights = permissions();
    const bool hide = hideDone();
    const qsizetype done = doneCount();
    const bool reorder = ChecklistSectionRules::canReorder(rights.canEdit, hide, done, all.size());
    const QList<TeamMember> team = members();

    QHash<QString, ChecklistRow *> kept;
    QList<ChecklistRow *> ordered;
    for (const ChecklistItem &item : all) {
        if (hide && item.isDone)
            continue;
        ChecklistRow::Inputs inputs = rowInputs(item, all, rights, reorder, team);
        ChecklistRow *rowWidget = m_rows.take(item.id);
        if (rowWidget)
            rowWidget->setInputs(std::move(inputs));
        else
            rowWidget = makeRow(std::move(inputs));
        rowWidget->setDropIndicator(m_dropTargetID == item.id);
        kept.insert(item.id, rowWidget);
        ordered.append(rowWidget);
    }
    for (ChecklistRow *gone : std::as_const(m_rows)) {
        // Out of the list at once; deleted later, since its own action may be running.
        m_rowsLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        // Its neighbours close up in the chain once it is deleted.
        m_tabOrdered.removeOne(gone);
    }
    m_rows = kept;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // Rows already in place are left alone. With A, B, C in the layout and C, A, B wanted, C
        // moves from 2 to 0, after which A is at 1 and B at 2, so only one row moves.
        if (m_rowsLayout->indexOf(ordered[i]) != i) {
            m_rowsLayout->removeWidget(ordered[i]);
            m_rowsLayout->insertWidget(int(i), ordered[i]);
        }
        // A row made while the list is hidden shows with the list; showing it here would lay it
        // out at once, at a width it never has.
        if (ordered[i]->isHidden())
            showAtWidth(ordered[i], m_list->width());
    }
    linkTabOrder(ordered);
}

// The width is given only on the way from hidden to shown; a part already shown has the width its
// layout gave it.
void CardChecklistSection::showAtFullWidth(QWidget *part, bool shown)
{
    if (shown && part->isHidden())
        showAtWidth(part, m_full->contentsRect().width());
    else
        part->setVisible(shown);
}

void CardChecklistSection::showAtWidth(QWidget *part, int width)
{
    // Showing a widget lays it out at once at its size then, and a hidden one kept the size it had
    // before, or none: its wrapped titles would be measured at a width the layout then changes.
    // Given the width it will have, each title is measured once.
    if (width > 0)
        part->resize(width, part->height());
    part->show();
}

void CardChecklistSection::linkTabOrder(const QList<ChecklistRow *> &ordered)
{
    // Tab walks the rows in list order. Every link walks the focus chain, so a pair that was
    // already linked is left alone, but only while its first row stayed in place: setTabOrder
    // moves its second widget alone, and the row that followed a moved row no longer does.
    // Compared element by element: Qt's list comparison hands memcmp a null pointer when empty.
    if (std::equal(ordered.cbegin(), ordered.cend(), m_tabOrdered.cbegin(), m_tabOrdered.cend()))
        return;
    QHash<ChecklistRow *, ChecklistRow *> linked;
    for (qsizetype i = 1; i < m_tabOrdered.size(); ++i)
        linked.insert(m_tabOrdered[i - 1], m_tabOrdered[i]);
    bool previousMoved = false;
    for (qsizetype i = 1; i < ordered.size(); ++i) {
        // Once a pair is linked anew, each later pair is too. With X added between B and C in A,
        // B, C, the link from A to B stays, while B to X and then X to C are set.
        const bool moves = previousMoved || linked.value(ordered[i - 1]) != ordered[i];
        if (moves)
            setTabOrder(ordered[i - 1], ordered[i]);
        previousMoved = moves;
    }
    m_tabOrdered = ordered;
}

void CardChecklistSection::makeStrip()
{
    // Made when first offered: only an empty list offers templates.
    if (m_strip)
        return;
    m_strip = new QWidget(m_addArea);
    QVBoxLayout *strip = column(m_strip, 4);
    strip->addWidget(InspectorStyle::label(QStringLiteral("Start from a template"), OFont::caption(),
                                           OColors::inkTertiary, m_strip));
    auto *chips = new QWidget(m_strip);
    m_chips = new OFlowLayout(4, chips);
    strip->addWidget(chips);
    m_addArea->layout()->addWidget(m_strip);
}

// Offers up to four templates while the list is empty. It returns early when there is neither a
// template to offer nor a strip to hide, so a checklist that never offers templates does not build
// the strip.
void CardChecklistSection::refreshStrip()
{
    const bool offered = m_store && m_store->items().isEmpty() && !m_store->templates().isEmpty();
    if (!offered && !m_strip)
        return;
    makeStrip();
    QList<ChecklistTemplate> picked;
    if (offered)
        picked = ChecklistRules::sortedForPicking(m_store->templates()).mid(0, 4);
    QList<QString> ids;
    // The name is part of the key, so a renamed template gets a new chip although its ID is the
    // same.
    for (const ChecklistTemplate &t : std::as_const(picked))
        ids.append(t.id + QLatin1Char('\n') + t.name);
    if (ids != m_chipIDs) {
        while (QLayoutItem *item = m_chips->takeAt(0)) {
            // takeAt hands over the layout item but does not delete the widget in it, so both are
            // deleted here, the widget first while the item can still name it.
            delete item->widget();
            delete item;
        }
        m_chipIDs = ids;
        const QPointer<CardChecklistSection> self(this);
        for (const ChecklistTemplate &t : std::as_const(picked)) {
            auto *chip = new ChecklistCapsuleButton({QStringLiteral("checklist"), 10, t.name, OFont::caption(),
                                                     OColors::inkSecondary, OColors::paper, {10, 6}},
                                                    m_chips->parentWidget());
            connect(chip, &QAbstractButton::clicked, this, [self, t] {
                if (self && self->m_store)
                    self->m_store->applyTemplate(t);
            });
            m_chips->addWidget(chip);
        }
    }
    // Chips are disabled while the store works, so no second template can be applied from here
    // meanwhile.
    const bool working = m_store && m_store->isWorking();
    for (ChecklistCapsuleButton *chip : templateChips())
        chip->setEnabled(!working);
    m_strip->setVisible(offered);
}

// An empty checklist has nothing to fold, in line with refresh, which ignores the fold then.
// Otherwise the choice is remembered by card ID, and start reads it back.
void CardChecklistSection::toggleFold()
{
    if (items().isEmpty())
        return;
    m_folded = !m_folded;
    ChecklistSettings::rememberFold(m_card.id, m_folded);
    refresh();
}

// The flag must be set before refresh, which reads it through display. The field takes the focus
// only if it is shown, and it is not until the store has loaded.
void CardChecklistSection::openEmpty()
{
    m_openedEmpty = true;
    refresh();
    if (m_addArea->isVisible())
        m_composer->setFocus(Qt::OtherFocusReason);
}

// There is no button for adding: a line break, typed or pasted, is what submits the text.
void CardChecklistSection::composerChanged()
{
    if (ChecklistSectionRules::hasLineBreak(m_composer->toPlainText()))
        submitDraft();
}

// Empties the field before the store answers, so the next item can be typed at once. Text without
// a usable line is not sent; its line breaks are taken out and the field gives up the focus.
void CardChecklistSection::submitDraft()
{
    const QString typed = m_composer->toPlainText();
    if (ChecklistRules::parseLines(typed).isEmpty()) {
        if (ChecklistSectionRules::hasLineBreak(typed)) {
            // Blocked because setPlainText would emit textChanged and so call composerChanged
            // again from inside its own call.
            const QSignalBlocker quiet(m_composer);
            m_composer->setPlainText(ChecklistSectionRules::joinLines(typed));
        }
        m_composer->clearFocus();
        return;
    }
    {
        const QSignalBlocker quiet(m_composer);
        m_composer->clear();
    }
    addDraft(typed);
}

// The text is passed by value because the coroutine can outlive the call that started it. Without
// a store the add counts as failed, and the text returns to the field.
QCoro::Task<void> CardChecklistSection::addDraft(QString typed)
{
    QPointer<CardChecklistSection> self(this);
    QPointer<CardChecklistStore> store(m_store);
    const bool added = store ? co_await store->add(typed) : false;
    if (!self)
        co_return;
    // Text typed during the wait wins: the failed lines return only to an empty field.
    if (!added && m_composer->toPlainText().isEmpty()) {
        // The lines come back as words of one line, for the user to try again.
        const QSignalBlocker quiet(m_composer);
        m_composer->setPlainText(ChecklistSectionRules::joinLines(typed));
        m_composer->moveCursor(QTextCursor::End);
    }
    // A full checklist disables the field and a folded or hidden section does not show it, so the
    // focus is not asked for then.
    if (m_composer->isEnabled() && m_composer->isVisible())
        m_composer->setFocus(Qt::OtherFocusReason);
}

// When a drag moves from A to B, A's leaving may be reported after B was entered. Only the current
// target can clear the mark, so a late leave from A does not remove B's. All rows are then told,
// which takes the mark off the earlier one.
void CardChecklistSection::trackDrop(const QString &rowID, bool over)
{
    if (over)
        m_dropTargetID = rowID;
    else if (m_dropTargetID == rowID)
        m_dropTargetID.reset();
    for (ChecklistRow *rowWidget : std::as_const(m_rows))
        rowWidget->setDropIndicator(m_dropTargetID == rowWidget->inputs().item.id);
}

void CardChecklistSection::dropOnRow(const QString &payload, const QString &rowID)
{
    if (m_store)
        m_store->move(payload, std::optional<QString>(rowID));
}

void CardChecklistSection::openTemplates()
{
    if (!m_store)
        return;
    if (m_picker)
        m_picker->close();
    const QPointer<CardChecklistSection> self(this);
    m_picker = new ChecklistTemplatePicker(
        m_store, permissions(),
        [self] {
            if (!self)
                return;
            if (self->m_picker)
                self->m_picker->close();
            self->openManager();
        },
        [self] {
            if (self && self->m_picker)
                self->m_picker->close();
        },
        this);
    m_picker->popUnder(m_templatesButton);
    // Asked for at each opening, which also covers a checklist whose load failed and for which
    // start left the templates out.
    m_store->loadTemplates();
}

void CardChecklistSection::openManager()
{
    // One manager at a time: a call while one still exists does nothing.
    if (!m_store || m_manager)
        return;
    m_manager = new ChecklistTemplateManager(m_store, permissions(), m_card.title, this);
    connect(m_manager, &QDialog::finished, this, [this] {
        if (m_manager)
            m_manager->deleteLater();
        showError();
    });
    // Where no CardModes is found the manager opens untracked. The closing callback holds a
    // guarded pointer, since it may be called after the manager is gone.
    if (CardModes *modes = CardModes::of(this)) {
        const QPointer<ChecklistTemplateManager> manager = m_manager.data();
        modes->track(manager, QStringLiteral("Checklist templates"), [manager] {
            if (manager)
                manager->close();
        });
    }
    m_manager->open();
}

// Enabled states are worked out here and do not follow later changes, so the menu should be built
// just before it opens. With 3 of 3 ticked, ticking every item is off, while unticking and
// removing are on.
QMenu *CardChecklistSection::buildOptionsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Checklist options"));
    const qsizetype done = doneCount();
    const qsizetype total = items().size();
    const bool hide = hideDone();
    const QPointer<CardChecklistSection> self(this);
    const auto icon = [](const char *symbol, const ODynamicColor &color = OColors::ink) {
        return Symbols::icon(QLatin1StringView(symbol), oColor(color));
    };
    // Captures the state the label was chosen from, so the action does what its label says even if
    // the setting changed while the menu was open.
    menu->addAction(icon(hide ? "eye" : "eye.slash"),
                    hide ? QStringLiteral("Show ticked items") : QStringLiteral("Hide ticked items"), this,
                    [hide] { ChecklistSettings::shared().setHideDone(!hide); });
    menu->addSeparator();
    menu->addAction(icon("checkmark.circle"), QStringLiteral("Tick every item"), this, [self] {
            if (self && self->m_store)
                self->m_store->setAllDone(true);
        })->setEnabled(done != total);
    menu->addAction(icon("circle"), QStringLiteral("Untick every item"), this, [self] {
            if (self && self->m_store)
                self->m_store->setAllDone(false);
        })->setEnabled(done > 0);
    menu->addSeparator();
    menu->addAction(icon("trash", OColors::priorityHigh), QStringLiteral("Remove ticked items"), this,
                    &CardChecklistSection::confirmRemoveTicked)
        ->setEnabled(done > 0);
    return menu;
}

// An earlier confirmation is rejected, so that its count does not stay beside a new one. The
// title's count is taken now, while the removal runs only once the user confirms.
void CardChecklistSection::confirmRemoveTicked()
{
    if (m_removeConfirmation)
        m_removeConfirmation->reject();
    m_removeConfirmation
        = new ChecklistTypedConfirmation(ChecklistSectionRules::removeTickedTitle(doneCount()),
                                         QStringLiteral(u"This can’t be undone. Type delete to confirm."),
                                         QStringLiteral("Remove"), true, this);
    m_removeConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_removeConfirmation, &ChecklistTypedConfirmation::confirmed, this, [this] { removeTicked(); });
    m_removeConfirmation->open();
}

QCoro::Task<void> CardChecklistSection::removeTicked()
{
    QPointer<CardChecklistSection> self(this);
    QPointer<CardChecklistStore> store(m_store);
    if (!store)
        co_return;
    const qint64 removed = co_await store->clearTicked();
    // Both pointers are checked again after the wait, since another card may have replaced the
    // store. When nothing was removed there is nothing to announce.
    if (!self || !store || removed <= 0)
        co_return;
    store->setNotice(ChecklistSectionRules::removedTicked(removed));
}

void CardChecklistSection::showError()
{
    // The template screens show the store's errors themselves while they are open.
    if (m_manager && m_store && m_store->lastError())
        return;
    // A checklist that could not load says so in its own place, once, rather than in an alert
    // over the card that was just opened.
    if (m_store && !m_store->isLoaded() && m_store->lastError()) {
        // The text is copied before the next line drops the error it is read from. The refresh
        // then finds the text and hides the placeholders.
        m_loadFailure->setText(*m_store->lastError());
        m_store->setLastError(std::nullopt);
        refresh();
        return;
    }
    // The alert's callback clears the error on the store that raised it, even if the section has
    // moved on to another card's store, and does nothing once that store is gone.
    const QPointer<CardChecklistStore> owner(m_store);
    OAlert::showError(m_errorAlert, m_store ? m_store->lastError() : std::nullopt, QStringLiteral("Checklist"), m_store,
                      [owner] {
                          if (owner)
                              owner->setLastError(std::nullopt);
                      },
                      this);
}

void CardChecklistSection::showNotice()
{
    const std::optional<QString> notice = m_store ? m_store->notice() : std::nullopt;
    m_notice->setText(notice.value_or(QString()));
    // A notice shows only in the full display, but its timer runs either way, so it still leaves
    // the store after its time.
    m_notice->setVisible(notice.has_value() && display() == ChecklistSectionRules::Display::Full);
    if (!notice) {
        m_noticeTimer->stop();
        return;
    }
    // The timer's handler compares the store's notice with this text. Starting a running timer
    // restarts it, so a new notice gets its full 4000 milliseconds.
    m_noticeShown = *notice;
    m_noticeTimer->start(noticeMilliseconds);
}
