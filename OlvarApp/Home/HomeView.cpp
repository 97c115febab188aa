/*
 * Builds the home page once as a scrolling column of sections, then refills those widgets from the
 * stores. A store's signal recounts its own part of the shared m_counts and redraws only what
 * depends on it; a full refresh runs on construction, on show, and when the clock or a session
 * store changes. Shelf tiles are reused by position, with extra ones dropped and missing ones
 * added. Clicks leave through the section callback, the deep link router or HomeSources, so the
 * page never edits a list itself.
 */
#include "OlvarApp/Home/HomeView.h"

#include "OlvarApp/Home/AdaptiveGrid.h"
#include "OlvarApp/Home/HomeSectionHeader.h"
#include "OlvarApp/Home/HomeShelfLists.h"
#include "OlvarApp/Home/PipelineCard.h"
#include "OlvarApp/Home/QuickActionTile.h"
#include "OlvarApp/Home/RecentCardTile.h"
#include "OlvarApp/Home/SavedIdeaTile.h"
#include "OlvarApp/Home/StatTile.h"
#include "OlvarApp/Home/TodayCard.h"
#include "OlvarApp/Services/AppShortcuts.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using Kind = DeepLinkRouter::Destination::Kind;

namespace {

QLabel *plainLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel would otherwise guess the format and could render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Changes only the text colour and keeps the rest of the label's palette. The token is resolved to
// a colour here, so this has to run again when the appearance changes.
void tint(QLabel *label, const ODynamicColor &token)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, oColor(token));
    label->setPalette(palette);
}

QVBoxLayout *stack(int spacing)
{
    auto *box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

// Drops the tiles beyond the first `count`; a tile may be the sender of the click that led here,
// so it goes once the event loop is back.
template<typename Tile>
void keepFirst(QList<Tile *> &tiles, AdaptiveGrid *grid, qsizetype count)
{
    // Taking from the end leaves the remaining tiles at their positions, which the refill loops
    // rely on. With 4 tiles and a count of 2, the fourth and then the third go; a count at or
    // above the size changes nothing.
    while (tiles.size() > count) {
        Tile *tile = tiles.takeLast();
        grid->removeWidget(tile);
        // Deletion waits for the event loop, so the tile is taken off the screen now.
        tile->hide();
        tile->deleteLater();
    }
}

} // namespace

// Every section's widgets are made before restyle() and refresh() run, because both use them
// without null checks. The two shelves start without tiles; refresh() makes the first ones.
HomeView::HomeView(HomeSources sources, DeepLinkRouter *router, std::function<void(SidebarItem)> onSelect,
                   QWidget *parent)
    : QWidget(parent)
    , m_sources(sources)
    , m_router(router)
    , m_onSelect(std::move(onSelect))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_scroll(new QScrollArea(this))
    , m_scrollTo(new OAnimatedValue(0, this))
{
    setAccessibleName(QStringLiteral("Home"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setAccessibleName(QStringLiteral("Home"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);

    // The page: a column at most 1120 wide, centred. Every tile is a child of the column, whose
    // padding holds the tiles' shadows.
    auto *page = new QWidget(m_scroll);
    // Makes the page paint its Window colour, which restyle() sets.
    page->setAutoFillBackground(true);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    m_column = new QWidget(page);
    m_column->setMaximumWidth(int(columnWidth));
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column has the only stretch factor, so it takes all the width up to its maximum and the
    // two sides share the rest: on a page 1400 wide, 140 each.
    centre->addStretch(0);
    centre->addWidget(m_column, 1);
    centre->addStretch(0);
    m_scroll->setWidget(page);

    auto *sections = new QVBoxLayout(m_column);
    sections->setContentsMargins(int(padding), int(padding), int(padding), int(padding * 2));
    sections->setSpacing(int(padding));

    // 1. Greeting.
    auto *greeting = stack(4);
    m_greeting = plainLabel(OFont::largeTitle(), m_column);
    m_date = plainLabel(OFont::callout(), m_column);
    greeting->addWidget(m_greeting);
    greeting->addWidget(m_date);
    sections->addLayout(greeting);

    // 2. Stat tiles.
    auto *tiles = new AdaptiveGrid({240, std::nullopt, 16}, 16, HomeHoverCard::outset);
    m_todayTile = new StatTile({}, {}, m_column);
    m_overdueTile
        = new StatTile({}, {QStringLiteral("exclamationmark.triangle.fill"), OColors::priorityHigh, 0, {}}, m_column);
    m_boardsTile = new StatTile({}, {QStringLiteral("rectangle.split.3x1"), OColors::ink, 0, {}}, m_column);
    m_savedTile = new StatTile({}, {QStringLiteral("bookmark"), OColors::ink, 0, {}}, m_column);
    const QList<std::pair<StatTile *, SidebarItem>> targets{{m_todayTile, SidebarItem::Tasks},
                                                            {m_overdueTile, SidebarItem::Tasks},
                                                            {m_boardsTile, SidebarItem::Boards},
                                                            {m_savedTile, SidebarItem::Saved}};
    for (const auto &[tile, item] : targets) {
        tiles->addWidget(tile);
        // A value of its own for the lambda, since the list it comes from is gone once the
        // constructor returns.
        const SidebarItem target = item;
        connect(tile, &QAbstractButton::clicked, this, [this, target] { select(target); });
    }
    sections->addLayout(tiles);

    // 3. Quick actions.
    auto *quick = stack(12);
    quick->addWidget(new HomeSectionHeader(QStringLiteral("QUICK ACTIONS"), std::nullopt, std::nullopt, {}, m_column));
    // The hints name Linux keys ("Ctrl+Shift+N"), longer than the symbols they stand for: the
    // three actions share the row rather than leave a fourth column empty and cut their titles.
    auto *actions = new AdaptiveGrid({220, std::nullopt, 12, true}, 12, HomeHoverCard::outset);
    // The order counts: the connections below pick the actions by index, and Tab visits them in
    // this order.
    m_actions = {
        new QuickActionTile(QStringLiteral("checklist"), QStringLiteral("New task"), QStringLiteral("Plan your day"),
                            AppShortcuts::hint(AppShortcuts::newTask()), m_column),
        new QuickActionTile(QStringLiteral("lightbulb.fill"), QStringLiteral("Capture idea"),
                            QStringLiteral("Save it for later"), AppShortcuts::hint(AppShortcuts::newIdea()), m_column),
        new QuickActionTile(QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("New card"),
                            QStringLiteral("Start a content card"), QString(), m_column)};
    for (QuickActionTile *action : m_actions)
        actions->addWidget(action);
    connect(m_actions[0], &QAbstractButton::clicked, this, &HomeView::startNewTask);
    // Goes through the router rather than select(), since the destination is a new idea and not
    // just the Saved section.
    connect(m_actions[1], &QAbstractButton::clicked, this,
            [this] { route(DeepLinkRouter::Destination::of(Kind::SavedNew)); });
    connect(m_actions[2], &QAbstractButton::clicked, this, &HomeView::newCard);
    quick->addLayout(actions);
    sections->addLayout(quick);

    // 4. Pipeline.
    auto *pipeline = new AdaptiveGrid({0, std::nullopt, 0}, 0, HomeHoverCard::outset);
    // Made empty; refreshPipeline() fills it, or hides it while there are no cards.
    m_pipeline = new PipelineCard({}, m_column);
    connect(m_pipeline, &QAbstractButton::clicked, this, [this] { select(SidebarItem::Boards); });
    pipeline->addWidget(m_pipeline);
    sections->addLayout(pipeline);

    // 5. Recently added.
    auto *recent = stack(12);
    // Given both a label and an action, so the header has the link that orderFocus() puts in the
    // Tab chain.
    m_recentHeader = new HomeSectionHeader(
        QStringLiteral("RECENTLY ADDED"), std::nullopt, QStringLiteral("Open Boards"),
        [this] { select(SidebarItem::Boards); }, m_column);
    recent->addWidget(m_recentHeader);
    m_recentGrid = new AdaptiveGrid({250, std::nullopt, 12}, 12, HomeHoverCard::outset);
    recent->addLayout(m_recentGrid);
    sections->addLayout(recent);

    // 6. Saved.
    auto *saved = stack(12);
    m_savedHeader = new HomeSectionHeader(
        QStringLiteral("SAVED"), std::nullopt, QStringLiteral("View all"), [this] { select(SidebarItem::Saved); },
        m_column);
    saved->addWidget(m_savedHeader);
    m_savedGrid = new AdaptiveGrid({148, 200, 12}, 12, 0);
    saved->addLayout(m_savedGrid);
    sections->addLayout(saved);

    // 7. Today, always last.
    m_today = new TodayCard(
        [sources = m_sources](const QString &title, std::function<void(bool)> done) {
            // The lambda owns a copy of the sources, so adding a task does not reach back into the
            // page.
            HomeSources::addForToday(sources, title, std::move(done));
        },
        m_column);
    m_today->setObjectName(QStringLiteral("today"));
    connect(m_today, &TodayCard::toggleRequested, this,
            [sources = m_sources](const PlannerTodo &todo) { HomeSources::toggle(sources, todo); });
    connect(m_today, &TodayCard::openTasksRequested, this, [this] { select(SidebarItem::Tasks); });
    sections->addWidget(m_today);
    // Takes the spare height of a tall window, so the sections stay together at the top.
    sections->addStretch(1);

    // The animation never touches the scroll area itself: each step arrives here and is rounded to
    // the bar's whole units.
    connect(m_scrollTo, &OAnimatedValue::changed, this,
            [this] { m_scroll->verticalScrollBar()->setValue(qRound(m_scrollTo->value())); });
    // Colours are copied into palettes, so a change of appearance has to apply them again.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &HomeView::restyle);
    restyle();
    watchStores();
    // A new boards or ideas store of the session is followed here, as a page made for it would:
    // watched, worked out and, on screen, loaded.
    if (AuthSession *session = m_sources.session()) {
        for (auto signal : {&AuthSession::boardsStoreChanged, &AuthSession::ideasStoreChanged})
            connect(session, signal, this, [this] {
                // Comes first, so that the replaced store can no longer trigger a redraw when the
                // page is filled from the new one.
                watchStores();
                refresh();
                // A hidden page needs no load now, as showEvent() starts one when it appears.
                if (isVisible())
                    HomeSources::load(m_sources);
            });
    }
    refresh();
}

TodosStore *HomeView::todosStore() const
{
    return m_sources.todos();
}

HomeView::~HomeView() = default;

// The clock must not be empty, since refresh() calls it at once. It supplies the greeting, the
// date line and the moment handed to the shelf tiles.
void HomeView::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

QDateTime HomeView::now() const
{
    return m_clock();
}

void HomeView::restyle()
{
    QWidget *page = m_scroll->widget();
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    page->setPalette(palette);
    // The viewport gets the same palette, so any part of it the page does not cover matches.
    m_scroll->viewport()->setPalette(palette);
    tint(m_greeting, OColors::ink);
    tint(m_date, OColors::inkSecondary);
}

void HomeView::watchStores()
{
    // All connections go before new ones are made. This runs again when just one store was
    // replaced, and the store that stayed would otherwise be connected twice and redraw twice for
    // each signal.
    for (const QMetaObject::Connection &connection : m_storeConnections)
        disconnect(connection);
    m_storeConnections.clear();
    // Each store redraws what it feeds: a tick works out today's part of the page again, not the
    // cards and ideas, whose lists can be thousands long.
    const auto follow = [this](auto *store, auto signal, void (HomeView::*part)()) {
        // A missing store is skipped; when the session reports a new one, watchStores() runs again
        // and connects it.
        if (store)
            m_storeConnections.append(connect(store, signal, this, part));
    };
    TodosStore *todos = m_sources.todos();
    follow(todos, &TodosStore::todayChanged, &HomeView::refreshTasks);
    follow(todos, &TodosStore::overdueChanged, &HomeView::refreshTasks);
    BoardsStore *boards = m_sources.boards();
    // All three lead to the same part, because the stages come from the active board and the
    // counts and recent tiles from its cards.
    follow(boards, &BoardsStore::boardsChanged, &HomeView::refreshCards);
    follow(boards, &BoardsStore::activeBoardIDChanged, &HomeView::refreshCards);
    follow(boards, &BoardsStore::cardsChanged, &HomeView::refreshCards);
    follow(m_sources.ideas(), &IdeasStore::ideasChanged, &HomeView::refreshIdeas);
}

void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows what the stores already hold, without waiting for the load below.
    refresh();
    // Started but not awaited. What it brings in reaches the page later, through the signals
    // connected in watchStores().
    HomeSources::load(m_sources);
}

// Counts everything from scratch. The narrower refreshes update only their own fields of m_counts
// and leave the others as last counted.
HomeTexts::DayCounts HomeView::counts() const
{
    HomeTexts::DayCounts counts;
    countTasks(counts);
    countCards(counts);
    countIdeas(counts);
    return counts;
}

void HomeView::countTasks(HomeTexts::DayCounts &counts) const
{
    // Without a store all three are 0, which gives the "No tasks yet" tile and hides the overdue
    // one.
    TodosStore *todos = m_sources.todos();
    counts.today = todos ? todos->todayCount() : 0;
    counts.done = todos ? todos->completedTodayCount() : 0;
    counts.overdue = todos ? todos->overdue().size() : 0;
}

void HomeView::countCards(HomeTexts::DayCounts &counts) const
{
    // Without a store the count is 0, so the Boards tile invites planning and the pipeline card
    // stays hidden.
    BoardsStore *boards = m_sources.boards();
    counts.cards = boards ? boards->unarchivedCardCount() : 0;
}

void HomeView::countIdeas(HomeTexts::DayCounts &counts) const
{
    IdeasStore *ideas = m_sources.ideas();
    counts.newIdeas = ideas ? ideas->unreadCount() : 0;
}

QList<PipelineStage> HomeView::activeStages() const
{
    BoardsStore *boards = m_sources.boards();
    // Stages exist only for the active board; without one the list is empty and the recent tiles
    // are given no stage.
    const std::optional<PlannerBoard> board = boards ? boards->activeBoard() : std::nullopt;
    return board ? PipelineStages::of(*board) : QList<PipelineStage>();
}

QList<PlannerCard> HomeView::recentCards() const
{
    BoardsStore *boards = m_sources.boards();
    return boards ? HomeShelfLists::recentCards(boards->cards()) : QList<PlannerCard>();
}

QHash<QString, PipelineStage> HomeView::stagesByKey() const
{
    return HomeShelfLists::stagesByKey(activeStages());
}

QList<PlannerIdea> HomeView::savedIdeas() const
{
    IdeasStore *ideas = m_sources.ideas();
    return ideas ? HomeShelfLists::savedIdeas(ideas->ideas()) : QList<PlannerIdea>();
}

void HomeView::refresh()
{
    // Set first, since the later partial refreshes build on these counts.
    m_counts = counts();
    refreshGreeting();
    refreshTiles(m_counts);
    refreshPipeline(m_counts);
    refreshRecent();
    refreshSaved(m_counts.newIdeas);
    refreshToday(m_counts);
    // Has to follow the shelves, which may have made or dropped tiles.
    orderFocus();
}

// Leaves the Tab order alone: neither shelf gains or loses a tile here, and showing or hiding the
// overdue tile does not change its place in the chain.
void HomeView::refreshTasks()
{
    countTasks(m_counts);
    refreshGreeting();
    refreshTiles(m_counts);
    refreshToday(m_counts);
}

// The boards' share of refresh(): the counts of tasks and ideas stay as they were, but the shelf
// may change its tiles, so the Tab order is set again.
void HomeView::refreshCards()
{
    countCards(m_counts);
    refreshGreeting();
    refreshTiles(m_counts);
    refreshPipeline(m_counts);
    refreshRecent();
    orderFocus();
}

void HomeView::refreshIdeas()
{
    countIdeas(m_counts);
    refreshGreeting();
    refreshTiles(m_counts);
    refreshSaved(m_counts.newIdeas);
    orderFocus();
}

// Each refresh path calls this, so the greeting and date catch up with the clock whenever a store
// changes. A page filled at 11:59 says "Good morning"; a task ticked at 12:00 turns it into "Good
// afternoon".
void HomeView::refreshGreeting()
{
    const QDateTime moment = now();
    m_greeting->setText(HomeTexts::greeting(moment.time().hour()));
    m_date->setText(HomeTexts::dateLine(moment, QLocale().name()));
}

void HomeView::orderFocus()
{
    // Tab follows the page from top to bottom, whenever its tiles were made.
    QList<QWidget *> chain{m_todayTile, m_overdueTile, m_boardsTile, m_savedTile};
    for (QuickActionTile *action : m_actions)
        chain.append(action);
    chain.append(m_pipeline);
    chain.append(m_recentHeader->link());
    for (RecentCardTile *tile : m_recentTiles)
        chain.append(tile);
    chain.append(m_savedHeader->link());
    for (SavedIdeaTile *tile : m_savedTiles)
        chain.append(tile);
    chain.append(m_today->header()->link());
    // Each call places one widget right after another, so the pairs must run from front to back:
    // first to second, then second to third.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void HomeView::refreshTiles(const HomeTexts::DayCounts &counts)
{
    // This tile's visual is rebuilt each time because the ring carries numbers: 2 done of 5 gives
    // a progress of 0.4 and the label "2/5". The other three get their own visual back and change
    // only their words.
    m_todayTile->setContent(HomeTexts::todayTile(counts),
                            {{}, OColors::ink, counts.progress(), HomeTexts::ringLabel(counts)});
    m_overdueTile->setContent(HomeTexts::overdueTile(counts), m_overdueTile->visual());
    // The one tile of the four that comes and goes, as its text would read "0 tasks" on a day with
    // nothing carried over.
    m_overdueTile->setVisible(counts.overdue > 0);
    m_boardsTile->setContent(HomeTexts::boardsTile(counts), m_boardsTile->visual());
    m_savedTile->setContent(HomeTexts::savedTile(counts), m_savedTile->visual());
}

void HomeView::refreshPipeline(const HomeTexts::DayCounts &counts)
{
    BoardsStore *boards = m_sources.boards();
    const bool shown = boards && counts.cards >= 1;
    m_pipeline->setVisible(shown);
    // A hidden card keeps its old content; it is filled again in the same call that next shows it.
    if (!shown)
        return;
    PipelineCard::Content content;
    content.cardCount = counts.cards;
    // Without an active board the card still gets the count, but no title and no stages.
    if (const std::optional<PlannerBoard> board = boards->activeBoard()) {
        content.boardTitle = board->title;
        // Stages without cards are passed on as well, with a count of 0, in the order the board
        // gives them.
        for (const PipelineStage &stage : PipelineStages::of(*board))
            content.stages.append({stage, boards->cardsWithStatus(stage.key).size()});
    }
    m_pipeline->setContent(content);
}

void HomeView::refreshRecent()
{
    const QList<PlannerCard> cards = recentCards();
    const QHash<QString, PipelineStage> stages = stagesByKey();
    // Read once, so that all the tiles are given the same moment.
    const QDateTime moment = now();
    BoardsStore *boards = m_sources.boards();
    const std::optional<PlannerBoard> board = boards ? boards->activeBoard() : std::nullopt;
    m_recentHeader->setDetail(board ? std::optional<QString>(board->title) : std::nullopt);
    m_recentHeader->setVisible(!cards.isEmpty());
    // From here on there are no more tiles than cards, so a new tile is made only when i equals
    // the number of tiles, and its append puts it at index i. With 2 tiles and 4 cards, two are
    // refilled and two are made.
    keepFirst(m_recentTiles, m_recentGrid, cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const PlannerCard &card = cards[i];
        // A card's status may match no stage of the active board; its tile is then given no stage.
        const auto stage = stages.find(card.status.rawValue);
        const std::optional<PipelineStage> shownStage
            = stage == stages.end() ? std::nullopt : std::optional<PipelineStage>(*stage);
        if (i < m_recentTiles.size()) {
            // Tile i takes over card i, whichever card it showed before, so a new order of cards
            // needs no new widgets.
            m_recentTiles[i]->setCard(card, shownStage, moment);
            continue;
        }
        auto *tile = new RecentCardTile(card, shownStage, moment, m_column);
        // The tile reads its card when clicked: it may have been handed another one since.
        connect(tile, &QAbstractButton::clicked, this,
                [this, tile] { route(DeepLinkRouter::Destination::card(tile->card().id)); });
        m_recentGrid->addWidget(tile);
        // A child added to a parent already on screen stays hidden until it is shown.
        tile->show();
        m_recentTiles.append(tile);
    }
}

void HomeView::refreshSaved(qsizetype unread)
{
    const QList<PlannerIdea> ideas = savedIdeas();
    const QDateTime moment = now();
    // The number of unread ideas, not of tiles: the shelf stops at savedLimit and includes read
    // ideas, so "9 new" can stand above six tiles.
    m_savedHeader->setDetail(unread >= 1 ? std::optional<QString>(QString::number(unread) + QStringLiteral(" new"))
                                         : std::nullopt);
    m_savedHeader->setVisible(!ideas.isEmpty());
    // Works as in refreshRecent(): cut first, refill by position, then add what is missing.
    keepFirst(m_savedTiles, m_savedGrid, ideas.size());
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        if (i < m_savedTiles.size()) {
            m_savedTiles[i]->setIdea(ideas[i], moment);
            continue;
        }
        auto *tile = new SavedIdeaTile(ideas[i], savedCoverHeight, moment, m_column);
        // The idea's id is looked up at the click, since the tile may show another idea by then.
        connect(tile, &QAbstractButton::clicked, this,
                [this, tile] { route(DeepLinkRouter::Destination::idea(tile->idea().id)); });
        m_savedGrid->addWidget(tile);
        tile->show();
        m_savedTiles.append(tile);
    }
    // Makes the grid work out its sizes again, since a reused tile may need a different size for
    // its new idea.
    m_savedGrid->invalidate();
}

void HomeView::refreshToday(const HomeTexts::DayCounts &counts)
{
    TodosStore *todos = m_sources.todos();
    // The list is empty both on a day without tasks and when all are done; the counts passed along
    // tell the two apart.
    m_today->setTasks(todos ? todos->openToday() : QList<PlannerTodo>(), counts);
}

QString HomeView::greetingText() const
{
    return m_greeting->text();
}

QString HomeView::dateText() const
{
    return m_date->text();
}

QList<StatTile *> HomeView::statTiles() const
{
    QList<StatTile *> shown;
    // Tests isHidden(), which concerns the tile itself. isVisible() would be false for all four
    // while the page is not on screen.
    for (StatTile *tile : {m_todayTile, m_overdueTile, m_boardsTile, m_savedTile})
        if (!tile->isHidden())
            shown.append(tile);
    return shown;
}

PipelineCard *HomeView::pipelineCard() const
{
    return m_pipeline->isHidden() ? nullptr : m_pipeline;
}

// Without a callback a click does nothing.
void HomeView::select(SidebarItem item)
{
    if (m_onSelect)
        m_onSelect(item);
}

void HomeView::route(const DeepLinkRouter::Destination &destination)
{
    // The page only leaves the destination with the router; it opens nothing itself.
    if (m_router)
        m_router->setPending(destination);
}

void HomeView::newCard()
{
    BoardsStore *boards = m_sources.boards();
    // With no board to put a card on, the click leads to the Boards section instead of the
    // new-card destination.
    if (!boards || !boards->activeBoard())
        select(SidebarItem::Boards);
    else
        route(DeepLinkRouter::Destination::of(Kind::BoardsNew));
}

void HomeView::startNewTask()
{
    // The card's top at the top of the view, or as near as the page scrolls.
    m_column->layout()->activate();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Measured within the scrolled page rather than the viewport, so the result does not depend on
    // the current position and can serve directly as a scroll bar value.
    const int top = m_today->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    // The card comes last, so its top can lie beyond the end of the scroll range: a top of 1500
    // with a maximum of 1100 gives 1100.
    const int target = std::clamp(top, bar->minimum(), bar->maximum());
    // Scrolling by hand does not update the animated value, so it is first set to where the bar
    // is; the page would otherwise jump back to the last animated position.
    m_scrollTo->jumpTo(bar->value());
    m_scrollTo->animateTo(target, OCurve::spring(0.5, 0.85));
    // Lets the user type the task straight away, without a click in the field.
    m_today->quickAdd()->setFieldFocused(true);
}
