// The home page in the main window against the local backend, for a seeded user with tasks
// (today open and done, overdue), a board with cards in stages and saved ideas: the counts are
// the server's, the quick add plans a task for today, a tick completes it on the server, the quick
// actions and tiles lead where they should, and a tick from a second client reaches the tiles.

#include "OlvarApp/Boards/BoardsScreen.h"
#include "OlvarApp/Home/HomeView.h"
#include "OlvarApp/Home/QuickActionTile.h"
#include "OlvarApp/Home/RecentCardTile.h"
#include "OlvarApp/Home/StatTile.h"
#include "OlvarApp/Home/TodayCard.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/RootView.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"

#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Components/TodoCheckbox.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarDataBackend/LogCapture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;
constexpr int realtimeWait = 60000; // notices queue behind other suites' when many run at once

QString one(const char *statement, const QList<QByteArray> &params)
{
    return sql(statement, params).value(0).value(0);
}

void seed(const QString &user)
{
    const QByteArray me = user.toUtf8();
    const QByteArray today = TodosStore::currentDayKey().toUtf8();
    sql("INSERT INTO public.planner_todos (user_id, title, planned_for_date, sort_order, completed_at) VALUES "
        "($1::uuid, 'Film the intro', $2::date, 0, NULL), ($1::uuid, 'Email the sponsor', $2::date, 1, NULL), "
        "($1::uuid, 'Buy batteries', $2::date, 2, now()), ($1::uuid, 'Send the invoice', '2020-01-01', 0, NULL)",
        {me, today});
    const QString board = one("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Main channel') "
                              "RETURNING id",
                              {me});
    sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, created_at) VALUES "
        "($1::uuid, $2::uuid, 'Teaser', 0, 'idea', now() - interval '3 days'), "
        "($1::uuid, $2::uuid, 'Studio tour', 1, 'idea', now() - interval '2 days'), "
        "($1::uuid, $2::uuid, 'Gear review', 0, 'scripting', now() - interval '1 day'), "
        "($1::uuid, $2::uuid, 'Old upload', 0, 'archived', now())",
        {board.toUtf8(), me});
    sql("INSERT INTO public.planner_ideas (user_id, title, is_read) VALUES ($1::uuid, 'Desk tour', false), "
        "($1::uuid, 'Lens notes', false), ($1::uuid, 'Already seen', true)",
        {me});
}

HomeView *homeOf(MainWindowView &window)
{
    return window.findChild<HomeView *>();
}

} // namespace

class TestHomeBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void aDayFromTheHomePage()
    {
        const User user = signedInUser(QStringLiteral("home-day"));
        seed(user.id);
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->todosStore() && s->boardsStore() && s->ideasStore(), patience);

        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1180, 900);
        window.show();
        QTRY_VERIFY(homeOf(window));
        HomeView *home = homeOf(window);

        // The counts, once the three stores have loaded, are the server's.
        QTRY_COMPARE_WITH_TIMEOUT(home->recentTiles().size(), 3, patience);
        QTRY_COMPARE_WITH_TIMEOUT(home->savedTiles().size(), 3, patience);
        QTRY_COMPARE_WITH_TIMEOUT(home->statTiles().size(), 4, patience);
        const QString today = TodosStore::currentDayKey();
        const QByteArray me = user.id.toUtf8();
        const QString open = one("SELECT count(*) FROM public.planner_todos WHERE user_id = $1::uuid AND "
                                 "planned_for_date = $2::date AND completed_at IS NULL",
                                 {me, today.toUtf8()});
        const QString cards = one("SELECT count(*) FROM public.planner_cards WHERE user_id = $1::uuid AND "
                                  "status <> 'archived'",
                                  {me});
        const QString unread = one("SELECT count(*) FROM public.planner_ideas WHERE user_id = $1::uuid AND NOT "
                                   "is_read AND NOT is_archived",
                                   {me});
        QList<StatTile *> tiles = home->statTiles();
        QCOMPARE(tiles[0]->text().value, open + QStringLiteral(" tasks to go"));
        QCOMPARE(tiles[0]->text().detail, QStringLiteral("1 of 3 done"));
        QCOMPARE(tiles[1]->text().value, QStringLiteral("1 task"));
        QCOMPARE(tiles[2]->text().value, cards + QStringLiteral(" cards"));
        QCOMPARE(tiles[3]->text().value, unread + QStringLiteral(" new"));
        QCOMPARE(home->recentTiles().first()->card().title, QStringLiteral("Gear review"));
        // The TODAY list makes its rows only near the view: scrolled to it, they are there.
        home->scrollArea()->ensureWidgetVisible(home->todayCard());
        QTRY_COMPARE(home->todayCard()->rows().size(), 2);

        // Quick add: a task planned for today, on the server.
        QuickAddField *field = home->todayCard()->quickAdd();
        QLineEdit *edit = field->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setText(QStringLiteral("Charge the mic"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT planned_for_date::text FROM public.planner_todos WHERE user_id = "
                                      "$1::uuid AND title = 'Charge the mic'",
                                      {me}),
                                  today, patience);
        QTRY_COMPARE_WITH_TIMEOUT(home->todayCard()->rows().size(), 3, patience);
        QCOMPARE(field->text(), QString());

        // A tick: completed on the server, gone from the list, counted on the tile.
        TaskRow *first = home->todayCard()->rows().first();
        const QString ticked = first->todo().id;
        first->checkbox()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT completed_at IS NOT NULL FROM public.planner_todos WHERE id = $1::uuid", {ticked.toUtf8()}),
            QStringLiteral("t"), patience);
        QTRY_COMPARE(home->statTiles()[0]->text().detail, QStringLiteral("2 of 4 done"));

        // A tick from a second client reaches the tile through realtime.
        AuthSessionHarness::Session other;
        await(other->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(other->todosStore(), patience);
        await(other->todosStore()->refresh());
        const QList<PlannerTodo> otherOpen = other->todosStore()->openToday();
        QVERIFY(!otherOpen.isEmpty());
        await(other->todosStore()->toggleDone(otherOpen.first()));
        QTRY_COMPARE_WITH_TIMEOUT(home->statTiles()[0]->text().detail, QStringLiteral("3 of 4 done"), realtimeWait);

        // "Capture idea": the Saved section; until it has a screen that takes a new idea, the
        // new-idea destination is cleared rather than left for the next window to act on.
        home->quickActions()[1]->click();
        QTRY_COMPARE(window.selection(), SidebarItem::Saved);
        QCOMPARE(router.pending(), std::nullopt);

        // Back home; a card tile opens that card on the Boards screen.
        router.setPending(std::nullopt);
        window.setSelection(SidebarItem::Home);
        QTRY_VERIFY(homeOf(window));
        home = homeOf(window);
        QTRY_COMPARE_WITH_TIMEOUT(home->recentTiles().size(), 3, patience);
        const QString cardID = home->recentTiles().first()->card().id;
        home->recentTiles().first()->click();
        QTRY_COMPARE(window.selection(), SidebarItem::Boards);
        BoardsScreen *boards = window.findChild<BoardsScreen *>();
        QVERIFY(boards);
        QTRY_VERIFY_WITH_TIMEOUT(boards->selectedCard() && boards->selectedCard()->id == cardID, patience);
        QTRY_VERIFY(!router.pending());
    }

    // Signing in loads each list once, however many ask for it meanwhile: the session itself, the
    // workspace it turns to, the main window's first refresh and the home page shown first. The
    // relay in front of the backend counts the reads of boards, ideas and the team.
    void aSignInLoadsEachListOnce_data()
    {
        QTest::addColumn<bool>("inWorkspace");
        QTest::newRow("personal") << false;
        QTest::newRow("in a workspace") << true;
    }
    void aSignInLoadsEachListOnce()
    {
        QFETCH(bool, inWorkspace);
        const User user = signedInUser(QStringLiteral("lists-once"));
        seed(user.id);
        QString workspace;
        if (inWorkspace) {
            workspace = one("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                            {user.id.toUtf8()});
            sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                "VALUES ($1, $2, 'owner', '{\"planner\": \"edit\"}') ON CONFLICT DO NOTHING",
                {workspace.toUtf8(), user.id.toUtf8()});
            // Chosen before, on another device: a workspace is active only once the user chose it.
            sql("UPDATE public.profiles SET active_organization_id = $1 WHERE id = $2", {workspace.toUtf8(), user.id.toUtf8()});
        }
        LogCapture log("com.olvar.planner.todos");
        FlakyLink link(AuthSessionHarness::fixturePort().toUShort());
        AuthSessionHarness::Session s(std::make_shared<InMemorySessionStorage>(),
                                      SupabaseConfig{link.url(), BackendFixture::info().key, link.url()});
        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        RootView root(s.session.get(), &router, &updater);
        root.resize(1180, 900);
        root.show();
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(root.mainWindow() && homeOf(*root.mainWindow()), patience);
        if (inWorkspace)
            QTRY_COMPARE_WITH_TIMEOUT(s->organizationID(), std::optional<QString>(workspace), patience);
        QTRY_COMPARE_WITH_TIMEOUT(homeOf(*root.mainWindow())->statTiles().size(), 4, patience);
        // Everything started at sign-in has settled.
        const auto settled = [&s, inWorkspace] {
            return !s->isRefreshingAll() && s->todosStore() && !s->todosStore()->isRefreshing()
                && s->todosStore()->lastLoadedAt().isValid() && s->boardsStore()
                && s->boardsStore()->lastLoadedAt().isValid() && s->ideasStore() && !s->ideasStore()->isLoading()
                && s->ideasStore()->lastLoadedAt().isValid()
                && (!inWorkspace || (s->teamStore() && s->teamStore()->didLoadOnce() && !s->teamStore()->isLoading()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), patience);
        QTest::qWait(1500);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), patience);
        // A loaded machine may tell of the seeded tasks only once the session listens; each such
        // telling may add one reload, never a sign-in itself.
        const QStringList starts = log.lines().filter(QStringLiteral("refresh start"));
        const qsizetype heard = log.lines().filter(QStringLiteral("change heard")).size();
        QVERIFY2(starts.size() >= 1 && starts.size() <= 1 + heard, qPrintable(log.lines().join(u'\n')));
        QCOMPARE(link.passed("GET /rest/v1/planner_boards", ""), 1);
        QCOMPARE(link.passed("GET /rest/v1/planner_ideas", ""), 1);
        QCOMPARE(link.passed("GET /api/team/members", ""), inWorkspace ? 1 : 0);
    }
};

QTEST_MAIN(TestHomeBackend)
#include "tst_homebackend.moc"
