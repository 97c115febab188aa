/*
 * Builds the signed-in page: a sidebar and a stack that holds one screen, made anew when the
 * selection, a store or the theme calls for it. A choice goes to the sidebar first; its
 * selectionChanged sets m_selection and leads to rebuildDetail(), which swaps the screen made by
 * screenFor(). Destinations waiting in the router take the same way through consumePending(). The
 * session's stores may be null while it comes up, and a placeholder stands in until the matching
 * store is announced. Refreshing is left to a RefreshDriver that reaches the session through
 * guarded callbacks.
 */
#include "OlvarApp/Shell/MainWindowView.h"

#include "OlvarApp/BoardChat/BoardChatFactory.h"
#include "OlvarApp/Boards/BoardsScreen.h"
#include "OlvarApp/Calendar/BoardCalendarFactory.h"
#include "OlvarApp/CardInspector/CardPanelFactory.h"
#include "OlvarApp/CardInspector/CardWindow.h"
#include "OlvarApp/Home/HomeView.h"
#include "OlvarApp/Ideas/InboxView.h"
#include "OlvarApp/Notes/NotesView.h"
#include "OlvarApp/Script/ScriptFocusHost.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Shell/PlaceholderScreen.h"
#include "OlvarApp/Shell/RefreshDriver.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/Sidebar.h"
#include "OlvarApp/Shell/UpdateBanner.h"
#include "OlvarApp/Shell/WidgetSnapshotWriter.h"
#include "OlvarApp/Tasks/TasksView.h"
#include "OlvarApp/Team/TeamView.h"

#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/Team/TeamStore.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QGuiApplication>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

using Kind = DeepLinkRouter::Destination::Kind;

namespace {
// Binds the driver's hooks to the session without owning it. The hooks test a QPointer, so a tick
// after the session is gone does nothing. The coroutine lambdas read s from their closure, not
// from the coroutine frame, so the hooks have to stay alive while one of their calls is suspended.
RefreshDriver::Hooks hooksFor(AuthSession *session)
{
    QPointer<AuthSession> s(session);
    RefreshDriver::Hooks hooks;
    hooks.startRealtime = [s] {
        if (s)
            s->startRealtime();
    };
    hooks.refreshAll = [s]() -> QCoro::Task<void> {
        if (s)
            co_await s->refreshAll();
    };
    hooks.refreshAllIfStale = [s](double minAge) -> QCoro::Task<void> {
        if (s)
            co_await s->refreshAllIfStale(minAge);
    };
    // With no session this gives an invalid QDateTime, meaning that no refresh is known.
    hooks.lastRefreshAllAt = [s] { return s ? s->lastRefreshAllAt() : QDateTime(); };
    hooks.checkLiveness = [s]() -> QCoro::Task<void> {
        if (s)
            co_await s->checkLiveness();
    };
    // Runs in a fixed order: the widget snapshot, then task reminders, then card reminders. The
    // snapshot needs no notification service, so it is written before the check that may end the
    // hook.
    hooks.afterRefresh = [s]() -> QCoro::Task<void> {
        if (!s)
            co_return;
        refreshWidgetSnapshot(*s);
        NotificationService *notifications = NotificationService::shared();
        if (!notifications)
            co_return;
        if (TodosStore *todos = s->todosStore()) {
            // Without a fresh list the scheduled task reminders stay as they are.
            if (const std::optional<QList<PlannerTodo>> reminders = co_await todos->fetchReminders())
                co_await notifications->syncTodoReminders(*reminders);
        }
        // The session is tested again because it may have gone while the reminders above were
        // awaited. A failed task fetch does not stop this part: card reminders come from what the
        // boards store already holds.
        if (s && s->boardsStore())
            co_await notifications->syncCardDueReminders(s->boardsStore()->cards(), s->boardsStore()->activeBoardID());
    };
    return hooks;
}
} // namespace

MainWindowView::MainWindowView(AuthSession *session, DeepLinkRouter *router, UpdaterViewModel *updater, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_router(router)
    , m_refresh(new RefreshDriver(hooksFor(session), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new UpdateBanner(updater, this));
    auto *split = new QSplitter(this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    // The colour is written into the style sheet as text, so it does not follow the theme by
    // itself and has to be set again on each appearance change.
    const auto restyle = [split] {
        split->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }")
                                 .arg(ShellLook::color(ShellLook::Ink::Hairline).name()));
    };
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this, restyle] {
        restyle();
        rebuildDetail();
    });
    m_sidebar = new Sidebar(session, split);
    m_detail = new QStackedWidget(split);
    split->addWidget(m_sidebar);
    split->addWidget(m_detail);
    // Only the detail side, index 1, has a stretch factor, so extra width goes there while the
    // sidebar keeps its size. The starting sizes add up to 1180, the width the application passes
    // as the window's designed one.
    split->setStretchFactor(1, 1);
    split->setSizes({248, 932});
    layout->addWidget(split, 1);
    ScriptFocusHost::install(this);

    // The one place where m_selection changes after construction. Code that sets it elsewhere
    // would leave the sidebar showing another section than the stack.
    connect(m_sidebar, &Sidebar::selectionChanged, this, [this](std::optional<SidebarItem> item) {
        m_selection = item;
        rebuildDetail();
    });
    connect(m_sidebar, &Sidebar::openSettings, this, &MainWindowView::openSettings);
    // The five signals share one member function type, which lets one loop connect them to the
    // same slot.
    for (auto signal :
         {&AuthSession::todosStoreChanged, &AuthSession::boardsStoreChanged, &AuthSession::ideasStoreChanged,
          &AuthSession::notesStoreChanged, &AuthSession::teamStoreChanged})
        connect(session, signal, this, &MainWindowView::storesChanged);
    connect(session, &AuthSession::organizationIDChanged, m_refresh, &RefreshDriver::workspaceChanged);
    // A window hidden in the tray does not count as activated, even when another window of the
    // application brings it to the front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_refresh->activated();
    });
    if (router)
        connect(router, &DeepLinkRouter::pendingChanged, this, &MainWindowView::consumePending);
    // The theme signal reports changes only, so the first colour has to be set by hand.
    restyle();
    // The first screen is built once: the one a waiting destination names, else Home, which
    // would otherwise be built and thrown away on the way to the destination's.
    consumePending();
    if (m_detail->count() == 0)
        rebuildDetail();
}

MainWindowView::~MainWindowView()
{
    // The driver is a child and would be destroyed only later, in the base class destructor.
    // Stopping it here ends its work while this object is still whole.
    m_refresh->stop();
}

void MainWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs again when a hidden window comes back, so start() is called more than once in the life
    // of the driver.
    m_refresh->start();
}

// Only forwards to the sidebar; m_selection and the screen follow when the sidebar emits
// selectionChanged.
void MainWindowView::setSelection(std::optional<SidebarItem> item)
{
    m_sidebar->setSelection(item);
}

void MainWindowView::consumePending()
{
    if (!m_router || !m_router->pending())
        return;
    // A copy, because selecting the section can build a screen that holds the same router and may
    // clear the pending destination meanwhile.
    const DeepLinkRouter::Destination destination = *m_router->pending();
    struct Rule
    {
        SidebarItem section;
        // True when opening the section is all the destination asks for. False leaves it pending,
        // so that the screen, which is given the router, can still read it. Kind::Tasks is cleared
        // here, for example, while Kind::TasksNew stays for the Tasks screen.
        bool cleared;
    };
    const Rule rule = [&]() -> Rule {
        switch (destination.kind) {
        case Kind::Card:
        case Kind::BoardsNew:
        case Kind::BoardsOpenFirstCard:
            return {SidebarItem::Boards, false};
        // The inbox takes these, and clears them.
        case Kind::Idea:
        case Kind::SavedNew:
            return {SidebarItem::Saved, false};
        // The Tasks screen takes it: today, and the keys in quick add.
        case Kind::TasksNew:
            return {SidebarItem::Tasks, false};
        case Kind::Home:
            return {SidebarItem::Home, true};
        case Kind::Tasks:
            return {SidebarItem::Tasks, true};
        case Kind::Boards:
            return {SidebarItem::Boards, true};
        case Kind::Saved:
            return {SidebarItem::Saved, true};
        }
        // Reached only by a value outside the cases above; it goes to Home and is cleared, so it
        // cannot stay pending.
        return {SidebarItem::Home, true};
    }();
    setSelection(rule.section);
    if (rule.cleared)
        m_router->setPending(std::nullopt);
}

// Makes a new screen with m_detail as parent and leaves adding it to the stack to the caller. A
// section whose store is null breaks out of the switch and gets the placeholder at the end.
QWidget *MainWindowView::screenFor(SidebarItem item)
{
    switch (item) {
    case SidebarItem::Home:
        if (TodosStore *todos = m_session->todosStore()) {
            // Home keeps this callback, so it holds a guarded pointer rather than a bare this.
            QPointer<MainWindowView> self(this);
            return new HomeView(HomeSources(m_session, todos), m_router,
                                [self](SidebarItem section) {
                                    if (self)
                                        self->setSelection(section);
                                },
                                m_detail);
        }
        break;
    case SidebarItem::Tasks:
        if (TodosStore *todos = m_session->todosStore())
            return new TasksView(todos, m_session, m_router, m_detail);
        break;
    case SidebarItem::Boards:
        if (BoardsStore *boards = m_session->boardsStore()) {
            // The factories are set before the screen is returned, so it has them by the time it
            // is added to the stack and shown.
            auto *screen = new BoardsScreen(boards, m_session, m_router, m_detail);
            screen->setCardPanelFactory(cardPanelFactory(m_session));
            screen->setCardWindowOpener(CardWindow::opener(m_session));
            screen->setChatFactory(BoardChatFactory::make(m_session));
            screen->setCalendarFactory(calendarFactory(m_session));
            return screen;
        }
        break;
    case SidebarItem::Saved:
        // The inbox is made from two stores, so it waits until both are there.
        if (m_session->ideasStore() && m_session->boardsStore()) {
            QPointer<AuthSession> session(m_session);
            InboxView::Session inboxSession{[session] { return session && session->canManageTags(); },
                                            [session] {
                                                if (session)
                                                    session->startRealtime();
                                            }};
            return new InboxView(m_session->ideasStore(), m_session->boardsStore(), m_router, inboxSession, m_detail);
        }
        break;
    case SidebarItem::Notes:
        if (NotesStore *notes = m_session->notesStore())
            return new NotesView(notes, std::nullopt, m_detail);
        break;
    case SidebarItem::Team:
        if (TeamStore *team = m_session->teamStore())
            return new TeamView(team, m_detail);
        break;
    }
    // Every section has its screen; until the section's store is there, it waits.
    return new PlaceholderScreen(item, QStringLiteral("Loading\u2026"), m_detail);
}

void MainWindowView::storesChanged()
{
    // Home follows the session's boards and ideas stores itself and reads no other store but the
    // tasks one it was made with: while that stays, the page stays. As the session comes up its
    // stores arrive one by one, and a page made for each would be made five times.
    if (auto *home = qobject_cast<HomeView *>(m_detail->currentWidget());
        home && m_selection.value_or(SidebarItem::Home) == SidebarItem::Home
        && home->todosStore() == m_session->todosStore())
        return;
    rebuildDetail();
}

// Keeps the current screen when it has the right type, its section is selected and its store is
// still the session's; otherwise replaces it. Home has no such check here, so a theme change makes
// it anew, while storesChanged() spares it for store changes.
void MainWindowView::rebuildDetail()
{
    // The boards screen follows its store and the theme itself; rebuilding it would close the card
    // open in its panel.
    if (auto *boards = qobject_cast<BoardsScreen *>(m_detail->currentWidget());
        boards && m_selection == SidebarItem::Boards && boards->store() == m_session->boardsStore())
        return;
    // Nor is the inbox rebuilt while its store stays: that would close the idea open in it.
    if (auto *inbox = qobject_cast<InboxView *>(m_detail->currentWidget());
        inbox && m_selection == SidebarItem::Saved && inbox->store() == m_session->ideasStore())
        return;
    // The tasks screen follows the theme too; rebuilding it would close its editor.
    if (auto *tasks = qobject_cast<TasksView *>(m_detail->currentWidget());
        tasks && m_selection == SidebarItem::Tasks && tasks->store() == m_session->todosStore())
        return;
    // Nor do notes (an open editor would lose its place) and the team.
    if (auto *notes = qobject_cast<NotesView *>(m_detail->currentWidget());
        notes && m_selection == SidebarItem::Notes && notes->store() == m_session->notesStore())
        return;
    if (auto *team = qobject_cast<TeamView *>(m_detail->currentWidget());
        team && m_selection == SidebarItem::Team && team->store() == m_session->teamStore())
        return;
    while (m_detail->count() > 0) {
        QWidget *old = m_detail->widget(0);
        m_detail->removeWidget(old);
        old->setParent(nullptr);
        // Deleted later, not at once: the call may come from inside the old screen, as when Home's
        // own callback selects another section. removeWidget() does not delete, and clearing the
        // parent takes the screen out of the window right away.
        old->deleteLater();
    }
    m_detail->addWidget(screenFor(m_selection.value_or(SidebarItem::Home)));
}
