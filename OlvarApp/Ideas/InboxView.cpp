/*
 * Builds the Saved screen: a filter column, a header, and a pane that shows either the ideas, as
 * grid or list, or an empty message. The store holds the ideas, the filters and the places of the
 * matches; its signals lead to refresh() or the lighter showMatches(), which pass those places to
 * whichever of m_grid and m_list exists. Cells carry their idea's id as a property, and input
 * looks it up when it happens, because a cell can be given another idea. Edits run through
 * report() and promotions through performPromotion(), as coroutines that hold the view weakly. The
 * inspector lies over the pane, and m_selected and m_inspectorDirty change with it.
 */
#include "OlvarApp/Ideas/InboxView.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/IdeaDetailInspector.h"
#include "OlvarApp/Ideas/IdeaTransfer.h"
#include "OlvarApp/Ideas/InboxFilterColumn.h"
#include "OlvarApp/Ideas/InboxListCell.h"
#include "OlvarApp/Ideas/TagManagerView.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/SpotlightItems.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Components/IdeaVisualCard.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoroTask>
#include <QDrag>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

// Clicks, drags, the context menu and the keys of one cell of the grid or the list.
class IdeaCellInput : public QObject
{
public:
    // Being a child of the cell, the filter goes when the cell goes, so m_cell holds for as long
    // as events arrive. The caller still has to install it on the cell.
    IdeaCellInput(InboxView *inbox, QWidget *cell)
        : QObject(cell)
        , m_inbox(inbox)
        , m_cell(cell)
    { }

protected:
    // True swallows the event, false lets the cell handle it as well. Presses and releases are
    // passed on, so the cell's own handling of them still runs.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_cell)
            return false;
        // Read afresh for each event: a list row or a card can be bound to another idea after this
        // filter was made, and an id stored at construction would then act on the wrong one.
        const QString id = m_cell->property("ideaID").toString();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                m_pressAt = mouse->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The distance is the sum of both axes: with a start distance of 10, a move of 6
            // across and 5 down counts 11 and begins a drag, while 5 and 4 counts 9 and is still a
            // possible click.
            if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton)
                || (mouse->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            // Cleared before the drag runs, so that a release after it is not taken for a click
            // and a further move does not start a second drag.
            m_pressAt.reset();
            auto *drag = new QDrag(m_cell);
            drag->setMimeData(IdeaTransfer{id}.toMimeData());
            drag->setPixmap(m_cell->grab().scaledToWidth(std::min(m_cell->width(), 180), Qt::SmoothTransformation));
            drag->exec(Qt::CopyAction);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A click needs a left press that began in this cell and did not become a drag, and a
            // release inside the cell's bounds. Pressing and then sliding off the cell before
            // letting go selects nothing.
            const bool click = m_pressAt && mouse->button() == Qt::LeftButton && m_cell->rect().contains(mouse->position().toPoint());
            m_pressAt.reset();
            // The idea may have left the store since the cell was bound; then the lookup is empty
            // and the click does nothing.
            if (click)
                if (const std::optional<PlannerIdea> idea = m_inbox->ideaFor(id))
                    m_inbox->selectIdea(*idea);
            return false;
        }
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            if (const std::optional<PlannerIdea> idea = m_inbox->ideaFor(id))
                m_inbox->showContextMenu(*idea, menu->globalPos());
            // Swallowed even when the idea is gone, so that no parent widget answers the same
            // request with a menu of its own.
            return true;
        }
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (const std::optional<PlannerIdea> idea = m_inbox->ideaFor(id))
                    m_inbox->selectIdea(*idea);
                return true;
            case Qt::Key_Menu:
                // The key brings no pointer position, so the menu opens at the middle of the cell.
                if (const std::optional<PlannerIdea> idea = m_inbox->ideaFor(id))
                    m_inbox->showContextMenu(*idea, m_cell->mapToGlobal(m_cell->rect().center()));
                return true;
            // Left and Up both mean the previous idea in the order shown, Right and Down the next.
            // In the grid this follows the order of the ideas, not the geometry of the columns.
            case Qt::Key_Left:
            case Qt::Key_Up:
                m_inbox->focusNeighbour(m_cell, -1);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Down:
                m_inbox->focusNeighbour(m_cell, 1);
                return true;
            default:
                return false;
            }
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_cell->update();
            return false;
        default:
            return false;
        }
    }

private:
    InboxView *m_inbox;
    QWidget *m_cell;
    // Where the left button went down, in the cell's coordinates. Empty when no press is waiting
    // to become a click or a drag.
    std::optional<QPoint> m_pressAt;
};

namespace {

constexpr int inspectorWidth = 360;

// Makes one half of the view switch. It is only checkable by itself; the button group in the
// constructor is what keeps exactly one half on.
OSymbolButton *segment(const QString &symbol, const QString &name, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 16;
    look.frame = QSizeF(32, 26);
    look.round = false;
    auto *button = new OSymbolButton(look, parent);
    button->setAccessibleName(name);
    button->setToolTip(QStringLiteral("Visual or list"));
    button->setCheckable(true);
    return button;
}

} // namespace

// The store must exist, since the connections and the first rebuild use it at once. The boards and
// the router may be null, and the code that uses them checks for that.
InboxView::InboxView(IdeasStore *store, BoardsStore *boards, DeepLinkRouter *router, Session session, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_boards(boards)
    , m_router(router)
    , m_session(std::move(session))
{
    setAccessibleName(QStringLiteral("Saved"));
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *columnScroll = new QScrollArea(this);
    columnScroll->setFixedWidth(220);
    columnScroll->setAccessibleName(QStringLiteral("Filters"));
    columnScroll->setWidgetResizable(true);
    columnScroll->setFrameShape(QFrame::NoFrame);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left unfilled so that the paper colour painted by paintEvent() shows through.
    columnScroll->viewport()->setAutoFillBackground(false);
    m_filters = new InboxFilterColumn(m_store, columnScroll);
    columnScroll->setWidget(m_filters);
    root->addWidget(columnScroll);
    connect(m_filters, &InboxFilterColumn::manageTagsRequested, this, &InboxView::showTagManager);

    auto *divider = new QWidget(this);
    // This widget only reserves one pixel of width. paintEvent() finds it by this name and paints
    // the hairline over its place, so the two names must stay the same.
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedWidth(1);
    root->addWidget(divider);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 4);
    header->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(SheetLook::label(QStringLiteral("Saved"), OFont::title3(), OColors::ink, this));
    m_subtitle = SheetLook::label(QString(), OFont::footnote(), OColors::inkSecondary, this);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_visualButton = segment(QStringLiteral("square.grid.2x2"), QStringLiteral("Visual"), this);
    m_listButton = segment(QStringLiteral("list.bullet"), QStringLiteral("List"), this);
    header->addWidget(m_visualButton);
    header->addWidget(m_listButton);
    // One of the two is always on; a screen reader's Toggle turns the other on, as a click does.
    auto *views = new QButtonGroup(this);
    views->setExclusive(true);
    views->addButton(m_visualButton);
    views->addButton(m_listButton);
    // Also fires when rebuildContent() sets the checked state, so the comparison with the stored
    // mode is what stops a loop. With "list" stored, a click on Visual finds the modes different,
    // stores the new one and rebuilds; the setChecked() in that rebuild changes nothing more. The
    // button that goes off is ignored through `on`.
    connect(m_visualButton, &QAbstractButton::toggled, this, [this](bool on) {
        if (on && viewMode() != InboxRules::ViewMode::Visual)
            setViewMode(InboxRules::ViewMode::Visual);
    });
    connect(m_listButton, &QAbstractButton::toggled, this, [this](bool on) {
        if (on && viewMode() != InboxRules::ViewMode::List)
            setViewMode(InboxRules::ViewMode::List);
    });
    auto *plus = SheetLook::symbolButton(QStringLiteral("plus"), 16, OColors::ink, 28, QStringLiteral("New idea"), this);
    header->addWidget(plus);
    connect(plus, &QAbstractButton::clicked, this, &InboxView::showNewIdeaSheet);
    right->addLayout(header);

    m_pane = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_pane);
    m_scroll->setAccessibleName(QStringLiteral("Ideas"));
    m_scroll->setObjectName(QStringLiteral("ideasScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_pane->addWidget(m_scroll);

    m_empty = new QWidget(m_pane);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 0, 24, 0);
    empty->setSpacing(8);
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptySymbol);
    m_emptyTitle = SheetLook::label(QString(), OFont::title3(), OColors::ink, m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyMessage = SheetLook::label(QString(), OFont::callout(), OColors::inkSecondary, m_empty);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setMaximumWidth(300);
    // Centred by the room beside it, not by an alignment: a column lays out an aligned label at
    // its own width but measures its height at the column's, and the lines below the first
    // would be cut.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // The large stretch gives the label nearly all the room up to its maximum of 300, and the rest
    // is split between the sides. In 600 pixels the label gets 300 and each side about 150.
    messageRow->addWidget(m_emptyMessage, 1000);
    messageRow->addStretch(1);
    empty->addLayout(messageRow);
    empty->addStretch(1);
    m_pane->addWidget(m_empty);
    right->addWidget(m_pane, 1);
    root->addLayout(right, 1);

    // A card shows its idea, the tags and whether it is being promoted; the choice of what is shown
    // changes none of these, so the cards that stay in view stay as they are.
    for (auto signal : {&IdeasStore::ideasChanged, &IdeasStore::tagsChanged})
        connect(m_store, signal, this, &InboxView::refresh);
    for (auto signal : {&IdeasStore::filterChanged, &IdeasStore::platformChanged, &IdeasStore::tagIDChanged})
        connect(m_store, signal, this, [this] {
            m_filters->refresh();
            showMatches();
        });
    connect(m_store, &IdeasStore::searchChanged, this, [this] {
        m_filters->refreshSearch();
        showMatches();
    });
    if (m_router)
        connect(m_router, &DeepLinkRouter::pendingChanged, this, [this] {
            // A route that arrives before the first show stays pending. showEvent() takes it once
            // the store has been refreshed.
            if (m_shown)
                consumePendingRoute();
        });
    // The cells are made anew, the symbol of the empty state is drawn again because its pixmap
    // holds the old tint, and update() repaints the paper and the hairline.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        m_filters->refresh();
        rebuildContent();
        refreshEmptyState();
        update();
    });

    // Ctrl+F looks for words, unless the user is typing somewhere.
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Active only while the focus is in this view or one of its children, so the same keys remain
    // free for other parts of the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
            return;
        m_filters->searchField()->setFocus(Qt::ShortcutFocusReason);
    });

    // Has to come last: it touches the switch buttons, the subtitle, the scroll area and the empty
    // state, all of which must have been made.
    rebuildContent();
    refreshEmptyState();
}

InboxView::~InboxView()
{
    // The sheet belongs to the window and would outlive the screen and the store it writes to.
    if (m_addSheet)
        delete m_addSheet.data();
}

// The setting is the only record of the mode; no member keeps a copy. Each caller therefore sees
// the last value written, and a missing one reads as the grid.
InboxRules::ViewMode InboxView::viewMode() const
{
    return InboxRules::viewModeFrom(QSettings().value(QLatin1String(InboxRules::viewModeKey)).toString());
}

void InboxView::setViewMode(InboxRules::ViewMode mode)
{
    // Written before the rebuild, because rebuildContent() reads the mode back from the settings.
    // In the other order it would build the view that was just left.
    QSettings().setValue(QLatin1String(InboxRules::viewModeKey), InboxRules::rawViewMode(mode));
    rebuildContent();
}

// Counts every match, including those that have no cell yet because they are out of view.
QString InboxView::subtitle() const
{
    return QStringLiteral("%1 shown").arg(m_store->derived().shown.size());
}

bool InboxView::showsEmptyState() const
{
    return m_pane->currentWidget() == m_empty;
}

// Gives only the cells that exist and are not hidden, in the order the ideas are shown. The order
// comes from the store, since the order of the child widgets says nothing about it.
QList<QWidget *> InboxView::cells() const
{
    QList<QWidget *> cells;
    if (!m_content)
        return cells;
    const QList<PlannerIdea> &ideas = m_store->ideas();
    QHash<QString, QWidget *> byID;
    // Visibility is asked relative to m_content, so cells still count while the content as a whole
    // is hidden, as when the view has not been shown.
    for (QWidget *cell : m_content->findChildren<QWidget *>())
        if (cell->property("ideaID").isValid() && cell->isVisibleTo(m_content))
            byID.insert(cell->property("ideaID").toString(), cell);
    // `shown` holds places in the store's list, not ids: {4, 0} means the fifth idea first and
    // then the first one.
    for (const qsizetype position : m_store->derived().shown)
        if (QWidget *cell = byID.value(ideas.at(position).id))
            cells.append(cell);
    return cells;
}

// The place of a cell among the ideas shown, or -1 for null, for a widget that is not a direct
// child of the list, or for a row number no longer listed. The list goes by row number and not by
// idea id, because two records with one id have different row numbers.
qsizetype InboxView::indexOf(const QWidget *cell) const
{
    if (m_grid)
        return m_grid->indexOf(cell);
    if (!cell || !m_list || cell->parentWidget() != m_list)
        return -1;
    return m_listIDs.indexOf(cell->property("rowID").toLongLong());
}

// Returns a copy, so the result stays valid when the store replaces its list. The search is
// linear, and the first idea with the id wins.
std::optional<PlannerIdea> InboxView::ideaFor(const QString &id) const
{
    for (const PlannerIdea &idea : m_store->ideas())
        if (idea.id == id)
            return idea;
    return std::nullopt;
}

// Given a card, it rebinds that card; otherwise it makes one with no parent. Rebinding must renew
// the idea, the "ideaID" property and the accessible name together, while the event filter and the
// connections stay, as they read the id only when used.
QWidget *InboxView::makeCell(const PlannerIdea &idea, QWidget *existing)
{
    const bool promoting = m_promotingIDs.contains(idea.id);
    if (auto *card = qobject_cast<IdeaVisualCard *>(existing)) {
        card->setIdea(idea, m_store->tags(), promoting);
        card->setProperty("ideaID", idea.id);
        card->setAccessibleName(InboxRules::gridCellName(idea));
        return card;
    }
    auto *card = new IdeaVisualCard(idea, m_store->tags(), promoting, true);
    card->setProperty("ideaID", idea.id);
    card->setAccessibleName(InboxRules::gridCellName(idea));
    card->setFocusPolicy(Qt::StrongFocus);
    card->installEventFilter(new IdeaCellInput(this, card));
    // Looks the idea up by the card's present id. Capturing `idea` here would toggle the first
    // idea the card ever showed, in the state it had then.
    connect(card, &IdeaVisualCard::favoriteRequested, this, [this, card] {
        if (const std::optional<PlannerIdea> current = ideaFor(card->property("ideaID").toString()))
            report(*current, [this](const PlannerIdea &i) { return m_store->toggleFavorite(i); });
    });
    connect(card, &IdeaVisualCard::promoteRequested, this, [this, card] {
        if (const std::optional<PlannerIdea> current = ideaFor(card->property("ideaID").toString()))
            promoteIdea(*current);
    });
    return card;
}

QWidget *InboxView::makeListCell(qsizetype index, QWidget *parent)
{
    auto *cell = new InboxListCell(parent);
    cell->setFocusPolicy(Qt::StrongFocus);
    cell->installEventFilter(new IdeaCellInput(this, cell));
    connect(cell, &InboxListCell::favoriteRequested, this, [this, cell] {
        if (const std::optional<PlannerIdea> current = ideaFor(cell->property("ideaID").toString()))
            report(*current, [this](const PlannerIdea &i) { return m_store->toggleFavorite(i); });
    });
    const PlannerIdea &idea = listedIdea(index);
    cell->setIdea(idea, m_store->tags());
    cell->setProperty("ideaID", idea.id);
    // indexOf() finds the row again by this number, so it has to be renewed wherever the row is
    // bound, here and in `rebind`.
    cell->setProperty("rowID", m_listIDs.at(index));
    cell->setAccessibleName(InboxRules::listRowName(idea));
    return cell;
}

// `places` are positions in `all`. m_listedAt and m_listIDs are filled side by side from them, so
// one row index serves both, and m_idAt and m_estimateAt are indexed by place in `all`.
void InboxView::showInList(const QList<PlannerIdea> &all, const QList<qsizetype> &places)
{
    // Row numbers and estimates are made once per list, by place in it, so that a keystroke only
    // picks them and reads no record. A row's number stays with its idea when the list changes.
    if (!m_listAll.isSharedWith(all) || m_idAt.size() != all.size()) {
        QStringList keys;
        keys.reserve(all.size());
        m_estimateAt.clear();
        m_estimateAt.reserve(all.size());
        QHash<QString, int> seen;
        seen.reserve(all.size());
        for (const PlannerIdea &idea : all) {
            // Makes the keys unique when an id repeats: the ids a, b, a give the keys a, b and
            // a#2, so the third record gets a row number of its own.
            const int n = ++seen[idea.id];
            keys.append(n == 1 ? idea.id : idea.id + QStringLiteral("#") + QString::number(n));
            m_estimateAt.append(int(std::ceil(InboxListCell::estimatedHeight(idea))));
        }
        m_idAt = m_rowIDs.idsOf(keys);
    }
    // Holding this copy is what makes the sharing test above sound. While it is held, an edit to
    // the store's list detaches into new data, so a changed list no longer shares with it.
    // Assigning it before the test would make every list look unchanged.
    m_listAll = all;
    m_listedAt = places;
    m_listIDs.clear();
    m_listIDs.reserve(places.size());
    for (const qsizetype at : places)
        m_listIDs.append(m_idAt.at(at));
    LazyRowColumn::Rows rows;
    rows.ids = m_listIDs;
    rows.make = [this](qsizetype index, QWidget *parent) { return makeListCell(index, parent); };
    // Goes from row to place to height: with places {5, 2}, row 0 reads the estimate at 5 and row
    // 1 the one at 2.
    rows.estimate = [this](qsizetype index, int) { return m_estimateAt.at(m_listedAt.at(index)); };
    rows.shows = [this](qsizetype index, const QWidget *widget) {
        const auto *cell = qobject_cast<const InboxListCell *>(widget);
        return cell && cell->shows(listedIdea(index), m_store->tags());
    };
    // Every row is made alike: any of them can show any idea.
    rows.rebind = [this](qsizetype index, QWidget *widget) {
        auto *cell = qobject_cast<InboxListCell *>(widget);
        if (!cell)
            return false;
        const PlannerIdea &idea = listedIdea(index);
        // Setting the idea is skipped when the row already shows it as it is now, but the
        // properties and the name below are written regardless, since the row may stand for
        // another row number.
        if (!cell->shows(idea, m_store->tags()))
            cell->setIdea(idea, m_store->tags());
        cell->setProperty("ideaID", idea.id);
        cell->setProperty("rowID", m_listIDs.at(index));
        cell->setAccessibleName(InboxRules::listRowName(idea));
        return true;
    };
    // The callbacks read m_listedAt, m_listIDs and m_estimateAt when they are called, not as they
    // are now, so those lists must be complete before this call.
    m_list->setRows(std::move(rows));
}

void InboxView::rebuildContent()
{
    const InboxRules::ViewMode mode = viewMode();
    m_visualButton->setChecked(mode == InboxRules::ViewMode::Visual);
    m_listButton->setChecked(mode == InboxRules::ViewMode::List);
    // The old cells stay alive until control is back in the event loop, so one that is still
    // handling an event can finish. m_content already points to the new widget by then.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *padding = new QVBoxLayout(m_content);
    padding->setContentsMargins(16, 16, 16, 16);
    // Both make cells only for what is in view. The list's rows are measured again whenever one
    // asks for another height, such as a row whose card was made anew.
    m_grid = nullptr;
    m_list = nullptr;
    // From here exactly one of m_grid and m_list is set. showMatches(), indexOf() and
    // focusNeighbour() tell the mode by that, not by the setting.
    if (mode == InboxRules::ViewMode::Visual) {
        m_grid = new IdeaMasonryGrid(12, [this](const PlannerIdea &idea, QWidget *existing) { return makeCell(idea, existing); },
                                     m_content);
        padding->addWidget(m_grid);
    } else {
        m_list = new LazyRowColumn(m_content);
        m_list->setDividersShown(false);
        padding->addWidget(m_list);
    }
    // Takes up the spare height, so that a few ideas stay at the top instead of spreading over the
    // pane.
    padding->addStretch(1);
    m_scroll->setWidget(m_content);
    if (m_grid)
        m_grid->followScrollArea(m_scroll);
    refresh();
}

// The full update, for when something a card shows may have changed. setIdeas() is told neither
// the tags nor which ideas are being promoted, so the grid has to go over its cells as well. The
// list needs no such step, as its `shows` callback compares each row with the idea and the tags.
void InboxView::refresh()
{
    m_filters->refresh();
    showMatches();
    if (m_grid)
        m_grid->refreshCells();
}

void InboxView::showMatches()
{
    m_subtitle->setText(subtitle());
    // The grid and the list take the places of the ideas in the store's own list: a keystroke
    // copies no record.
    if (m_grid)
        m_grid->setIdeas(m_store->ideas(), m_store->derived().shown);
    if (m_list)
        showInList(m_store->ideas(), m_store->derived().shown);
    refreshEmptyState();
}

void InboxView::refreshEmptyState()
{
    const bool empty = m_store->derived().shown.isEmpty();
    m_pane->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_scroll));
    const InboxRules::EmptyState state = InboxRules::emptyState(m_store->filter(), m_store->hasActiveFilters());
    // Drawn at the screen's pixel ratio so that the symbol stays sharp on dense displays.
    m_emptySymbol->setPixmap(Symbols::pixmap(state.symbol, 34, oColor(OColors::inkTertiary), devicePixelRatioF()));
    m_emptyTitle->setText(state.title);
    m_emptyMessage->setText(state.message);
}

// The path for a user's choice of an idea. Unsaved edits to another idea lead to a question first;
// choosing the idea that is already open goes through without one, because presentIdea() keeps its
// panel and the edits in it.
void InboxView::selectIdea(const PlannerIdea &idea)
{
    if (m_inspectorDirty && m_selected && m_selected->id != idea.id) {
        askDiscard(idea);
        return;
    }
    presentIdea(idea);
    report(idea, [this](const PlannerIdea &i) { return m_store->markRead(i); });
}

void InboxView::askDiscard(const PlannerIdea &idea)
{
    m_pendingSelection = idea;
    auto *dialog = new OAlert(QStringLiteral("Discard changes?"),
                              QStringLiteral("Your edits to the open idea haven't been saved."), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *discard = dialog->addButton(QStringLiteral("Discard changes"), OAlert::Role::Destructive);
    dialog->addButton(QStringLiteral("Keep editing"), OAlert::Role::Cancel);
    // However the dialog goes, nothing stays held; only "Discard changes" opens the held idea.
    connect(dialog, &QDialog::finished, this, [this, dialog, discard] {
        // Taken out before the reset, because the held idea is needed below if the edits are to be
        // dropped.
        const std::optional<PlannerIdea> taken = m_pendingSelection;
        m_pendingSelection.reset();
        if (!taken || dialog->clickedButton() != discard)
            return;
        m_inspectorDirty = false;
        presentIdea(*taken);
        report(*taken, [this](const PlannerIdea &i) { return m_store->markRead(i); });
    });
    m_discardDialog = dialog;
    // Returns at once. The answer arrives later through `finished`, which is why the chosen idea
    // is held in m_pendingSelection meanwhile.
    dialog->open();
}

// For the idea already open only the stored copy is renewed, and the panel with what is typed in
// it stays. For another idea the old panel goes and a new one starts with no unsaved edits.
void InboxView::presentIdea(const PlannerIdea &idea)
{
    if (m_inspector && m_selected && m_selected->id == idea.id) {
        m_selected = idea;
        return;
    }
    if (m_inspector) {
        // Hidden at once because deleteLater() leaves it alive until the event loop runs again,
        // and both panels would be seen together.
        m_inspector->hide();
        m_inspector->deleteLater();
    }
    m_selected = idea;
    m_inspectorDirty = false;
    auto *inspector = new IdeaDetailInspector(m_store, idea, m_boards ? m_boards->activeBoardID() : std::nullopt,
                                              m_session.canManageTags, this);
    inspector->setObjectName(QStringLiteral("ideaInspector"));
    connect(inspector, &IdeaDetailInspector::dirtyChanged, this, [this, inspector](bool dirty) {
        // The replaced panel lives on for a moment and may still send this signal. Without the
        // check it could mark the new panel as edited, and the next selection would ask about
        // edits nobody made.
        if (inspector == m_inspector)
            m_inspectorDirty = dirty;
    });
    connect(inspector, &IdeaDetailInspector::closeRequested, this, [this, inspector] {
        // A late answer of a panel the user has since replaced closes nothing.
        if (inspector == m_inspector)
            closeInspector();
    });
    connect(inspector, &IdeaDetailInspector::manageTagsRequested, this, &InboxView::showTagManager);
    m_inspector = inspector;
    // The panel lies over the right of the pane without narrowing it: the ideas keep their places.
    placeInspector();
    inspector->show();
    inspector->raise();
    // The pane's place is known once the layout has run.
    QMetaObject::invokeMethod(this, &InboxView::placeInspector, Qt::QueuedConnection);
}

void InboxView::closeInspector()
{
    // With the selection cleared, choosing the same idea again builds a new panel instead of
    // taking the short way out in presentIdea().
    m_selected.reset();
    m_inspectorDirty = false;
    if (m_inspector) {
        m_inspector->hide();
        m_inspector->deleteLater();
        m_inspector = nullptr;
    }
}

void InboxView::placeInspector()
{
    // Below the inbox's own bar, which holds the view switch and "New idea" as a toolbar would.
    if (m_inspector) {
        const int top = m_pane->geometry().top();
        // In a view of 1000 by 700 with the pane starting at 60, the panel gets x 640, y 60, width
        // 360 and height 640.
        m_inspector->setGeometry(width() - inspectorWidth, top, inspectorWidth, height() - top);
    }
}

// The inspector is in no layout, so it has to be placed by hand at each change of size to stay at
// the right edge.
void InboxView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeInspector();
}

void InboxView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), oColor(OColors::paper));
    if (QWidget *divider = findChild<QWidget *>(QStringLiteral("divider")))
        p.fillRect(divider->geometry(), oColor(OColors::hairline));
    if (m_inspector && m_inspector->isVisible()) {
        const QRect panel = m_inspector->geometry();
        // The panel's edge line and its soft shadow to the left.
        for (int i = 1; i <= 12; ++i) {
            QColor shade = Theme::instance().shadow();
            // Fades with distance: the strip next to the panel has 12/13 of the shadow's alpha,
            // the twelfth 1/13. An alpha of 0.26 goes from 0.24 down to 0.02.
            shade.setAlphaF(shade.alphaF() * (1.0 - i / 13.0));
            p.fillRect(QRect(panel.left() - i, panel.top(), 1, panel.height()), shade);
        }
    }
}

void InboxView::promoteIdea(const PlannerIdea &idea)
{
    // Stops a second promotion while one is running as well as one of an idea already on a board.
    // The id goes into the set before any waiting starts, so a quick second click finds it there.
    if (idea.promotedAt || m_promotingIDs.contains(idea.id))
        return;
    m_promotingIDs.insert(idea.id);
    performPromotion(idea);
}

void InboxView::performPromotion(const PlannerIdea &idea)
{
    // Captures nothing and takes everything by value. Parameters are copied into the coroutine's
    // frame, whereas captures would live in the lambda, which is gone when this function returns.
    // The weak pointers are needed because view and stores can go during a wait, so they are
    // tested again after each one.
    auto run = [](QPointer<InboxView> self, QPointer<IdeasStore> store, QPointer<BoardsStore> boards,
                  PlannerIdea idea) -> QCoro::Task<void> {
        std::optional<QString> board = boards ? boards->activeBoardID() : std::nullopt;
        // With no active board yet, the boards are listed once and the question is asked again.
        if (!board && boards) {
            co_await boards->listBoards();
            board = boards ? boards->activeBoardID() : std::nullopt;
        }
        if (!self)
            co_return;
        if (!board) {
            self->m_promotingIDs.remove(idea.id);
            self->showPromoteError(QStringLiteral("Open the Boards section once to choose a board."));
            co_return;
        }
        if (store)
            store->setLastError(std::nullopt);
        if (!store)
            co_return;
        const std::optional<QString> card = co_await store->promote(idea, *board);
        if (!self)
            co_return;
        if (!card) {
            if (store)
                store->setLastError(std::nullopt);
            self->showPromoteError(QStringLiteral("Couldn't add to the board. Check your connection and try again."));
        }
        // The id has to leave the set before the refresh, because makeCell() reads the set to
        // decide whether a card shows as being promoted.
        self->m_promotingIDs.remove(idea.id);
        self->refresh();
    };
    // A QCoro task starts running at once and carries on when its Task object is dropped, so
    // nothing here waits for it. The refresh that follows lets the card show that the promotion is
    // under way.
    run(QPointer<InboxView>(this), QPointer<IdeasStore>(m_store), m_boards, idea);
    refresh();
}

void InboxView::showPromoteError(const QString &text)
{
    m_promoteError = text;
    m_promoteAlert = OAlert::notice(this, text, QString(), [this] { m_promoteError.reset(); });
}

// Starts one edit and tells the user only if it is refused; `start` picks the store call. It is
// called here, before the coroutine, so the edit begins even if the view goes before the answer
// comes.
void InboxView::report(const PlannerIdea &idea, const std::function<QCoro::Task<WriteOutcome>(const PlannerIdea &)> &start)
{
    // The idea may be a row of the store's list, which the edit replaces as it starts: its title
    // and the idea the edit works on are taken first.
    const PlannerIdea edited = idea;
    const QString title = InboxRules::gridCellName(edited);
    QCoro::Task<WriteOutcome> edit = start(edited);
    auto run = [](QPointer<InboxView> self, QCoro::Task<WriteOutcome> edit, QString title) -> QCoro::Task<void> {
        const WriteOutcome outcome = co_await std::move(edit);
        // A true outcome means the edit was taken, and it passes silently.
        if (!self || outcome)
            co_return;
        self->m_editError = outcome.refusal();
        if (self->m_editAlert)
            self->m_editAlert->close();
        const QPointer<InboxView> view = self;
        self->m_editAlert = OAlert::notice(self, outcome.refusal(), title, [view] {
            if (view)
                view->m_editError.reset();
        });
    };
    run(QPointer<InboxView>(this), std::move(edit), title);
}

void InboxView::showContextMenu(const PlannerIdea &idea, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const InboxRules::MenuItem &item : InboxRules::contextMenu(idea)) {
        const QColor tint = item.destructive ? oColor(OColors::priorityHigh) : oColor(OColors::ink);
        QAction *action = menu->addAction(Symbols::icon(item.symbol, tint), item.label);
        const InboxRules::IdeaAction which = item.action;
        // The idea is captured by value, because popup() returns at once and the action runs long
        // after this call's reference may have ended.
        connect(action, &QAction::triggered, this, [this, which, idea] { runMenuAction(which, idea); });
    }
    menu->popup(globalPos);
}

void InboxView::runMenuAction(InboxRules::IdeaAction action, const PlannerIdea &idea)
{
    switch (action) {
    case InboxRules::IdeaAction::AddToBoard:
        promoteIdea(idea);
        break;
    case InboxRules::IdeaAction::Favorite:
        report(idea, [this](const PlannerIdea &i) { return m_store->toggleFavorite(i); });
        break;
    case InboxRules::IdeaAction::Archive:
        // The new state is the opposite of the one held in the menu's copy, so the action does
        // what the menu offered when it was built, even if the idea has changed since.
        report(idea, [this](const PlannerIdea &i) { return m_store->setArchived(i, !i.isArchived); });
        break;
    case InboxRules::IdeaAction::Delete:
        report(idea, [this](const PlannerIdea &i) { return m_store->remove(i); });
        break;
    }
}

void InboxView::focusNeighbour(QWidget *cell, int step)
{
    // The neighbour may be out of view and so have no cell yet: the grid or the list makes it first.
    const qsizetype at = indexOf(cell);
    if (at < 0)
        return;
    const qsizetype count = m_grid ? m_grid->count() : m_listIDs.size();
    // Stops at the ends without wrapping: of 5 ideas, a step of 1 from place 4 stays at 4, and a
    // step of -1 from 0 stays at 0. The early return above matters here, as it keeps an empty list
    // from giving clamp an upper bound below its lower one.
    const qsizetype next = std::clamp<qsizetype>(at + step, 0, count - 1);
    QWidget *neighbour = m_grid ? m_grid->cellFor(next) : m_list->rowWidgetAt(next);
    if (neighbour) {
        neighbour->setFocus(Qt::TabFocusReason);
        m_scroll->ensureWidgetVisible(neighbour);
    }
}

void InboxView::showNewIdeaSheet()
{
    // A second request while the sheet is open does nothing, so what has been typed in it stays.
    if (m_addSheet)
        return;
    // A sheet of the main window, as the app's other sheets are, hung from the top of Saved.
    auto *sheet = new AddIdeaSheet(m_store, m_session.canManageTags, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_addSheet = sheet;
    IdeaControls::attachSheet(sheet, this);
    sheet->open();
}

void InboxView::showTagManager()
{
    if (m_tagManager)
        return;
    auto *sheet = new TagManagerView(m_store, m_session.canManageTags, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_tagManager = sheet;
    sheet->open();
}

// Takes routes to an idea or to a new one. Any other kind is left pending and untouched.
void InboxView::consumePendingRoute()
{
    if (!m_router || !m_router->pending())
        return;
    using Kind = DeepLinkRouter::Destination::Kind;
    // Copied because clearing the pending route below would empty the original before its id is
    // used.
    const DeepLinkRouter::Destination destination = *m_router->pending();
    if (destination.kind == Kind::Idea) {
        m_router->setPending(std::nullopt);
        openIdea(destination.id);
    } else if (destination.kind == Kind::SavedNew) {
        showNewIdeaSheet();
        m_router->setPending(std::nullopt);
    }
}

// Tries the ideas already at hand first. If the id is not among them, the store is loaded and
// searched once more, and an id that is still unknown opens nothing.
void InboxView::openIdea(const QString &id)
{
    // An id from outside is looked up only when it is a UUID.
    if (!InboxRules::isIdeaID(id))
        return;
    if (const std::optional<PlannerIdea> idea = ideaFor(id)) {
        presentIdea(*idea);
        return;
    }
    auto run = [](QPointer<InboxView> self, QPointer<IdeasStore> store, QString id) -> QCoro::Task<void> {
        co_await store->load();
        if (!self)
            co_return;
        if (const std::optional<PlannerIdea> idea = self->ideaFor(id))
            self->presentIdea(*idea);
    };
    run(QPointer<InboxView>(this), QPointer<IdeasStore>(m_store), id);
}

// Only the first show starts the loading; later ones return early. The order counts: the ideas are
// refreshed before live updates start, and the route is taken after both, so that a linked idea
// can be found without another load.
void InboxView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    auto run = [](QPointer<InboxView> self, QPointer<IdeasStore> store, QPointer<BoardsStore> boards) -> QCoro::Task<void> {
        co_await store->refreshIfStale(60);
        if (!self)
            co_return;
        if (self->m_session.startRealtime)
            self->m_session.startRealtime();
        // Boards are fetched here only when none is active, so that a later promotion or the
        // inspector can find one.
        if (boards && !boards->activeBoardID())
            co_await boards->refreshIfStale(60);
        // Tested again because the wait for the boards gave the view and the store another chance
        // to go.
        if (!self || !store)
            co_return;
        self->consumePendingRoute();
        // Indexing for the desktop search leaves the main thread and is not awaited.
        const QList<PlannerIdea> ideas = store->ideas();
        (void)QtConcurrent::run([ideas] { indexIdeasForSpotlight(ideas); });
    };
    run(QPointer<InboxView>(this), QPointer<IdeasStore>(m_store), m_boards);
}
