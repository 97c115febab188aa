/*
 * Builds the program's outer windows over a session that cannot reach a backend, then checks them
 * by their visible label texts, by what they store and by pictures in light and dark. Tests that
 * need a session make their own, still loading and with empty storage, and declare it before the
 * windows so that it outlives them. Deep links go in through the router and are read back from the
 * main window's selection, while menu commands are recorded by callbacks. Settings, the autostart
 * entry and the version stamped on the application outlive a single test, so what one test leaves
 * there the next one meets.
 */
#include "OlvarApp/Shell/AppIdentity.h"
#include "OlvarApp/Shell/AppMenus.h"
#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/LaunchView.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/MenuBarPanel.h"
#include "OlvarApp/Shell/PlaceholderScreen.h"
#include "OlvarApp/Shell/RootController.h"
#include "OlvarApp/Shell/RootView.h"
#include "OlvarApp/Shell/SettingsRow.h"
#include "OlvarApp/Shell/SettingsWindow.h"
#include "OlvarApp/Shell/Sidebar.h"
#include "OlvarApp/Services/SignOutNotice.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"
#include "OlvarApp/Shell/UpdateBanner.h"
#include "OlvarApp/Shell/WidgetAutostart.h"

#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"

#include "tests/OlvarApp/ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using Destination = DeepLinkRouter::Destination;
using Kind = Destination::Kind;
// The data tables carry a Destination from addColumn to QFETCH through Qt's type system, which has
// to know the type.
Q_DECLARE_METATYPE(Destination)
Q_DECLARE_METATYPE(std::optional<Destination>)

namespace {
// A session that reaches no server: it starts loading and owns no store.
std::unique_ptr<AuthSession> offlineSession()
{
    // The backend address points to the machine itself, so no request leaves it.
    const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                QUrl(QStringLiteral("https://olvar.test"))};
    // Each call gets new in-memory storage, so no saved session passes from one test to the next
    // and a launch finds nothing to restore.
    return std::make_unique<AuthSession>(
        std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>()));
}

// Collects the labels that would be seen if the widget were shown. isVisibleTo looks only at the
// parents up to the widget, so this also works for windows that are never shown. Button captions
// are not labels and do not appear here; tests look those up separately.
QStringList texts(const QWidget &widget)
{
    QStringList all;
    const QList<QLabel *> labels = widget.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        if (label->isVisibleTo(&widget))
            all.append(label->text());
    return all;
}
} // namespace

class TestShellScreens : public QObject
{
    Q_OBJECT

    ScreenSuiteEnvironment m_environment;

private slots:
    void initTestCase()
    {
        m_environment.prepare();
    }

    // Follows one root view through its change of screens. The launch pictures have to be taken
    // before launch is called, because the launch view goes once the session stops loading.
    void rootFollowsTheSessionFromLaunchToSignedOut()
    {
        auto session = offlineSession();
        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        RootView root(session.get(), &router, &updater);
        root.resize(1180, 780);
        QVERIFY(qobject_cast<LaunchView *>(root.currentWidget()));
        Pictures::render(root, Appearance::Light, QStringLiteral("shell-launch"));
        Pictures::render(root, Appearance::Dark, QStringLiteral("shell-launch"));

        // Nothing saved and nobody ever signed in here: signed out, and no notice recorded.
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        // Set up before the first launch so that it counts over both calls. Only the step from
        // loading to signed out may show; the second launch finds the session already signed out
        // and adds nothing.
        QSignalSpy changed(session.get(), &AuthSession::stateChanged);
        root.launch();
        QTRY_COMPARE(session->state().kind(), AuthSessionState::Kind::SignedOut);
        // One more pass of the event loop, so that anything queued by the change of state is done
        // before the current widget is examined.
        QCoreApplication::processEvents();
        QVERIFY(!qobject_cast<LaunchView *>(root.currentWidget()));
        QCOMPARE(QSettings().value(QLatin1String(SignOutNotice::reasonKey)).toString(),
                 QStringLiteral("noSessionAtLaunch"));
        root.launch(); // only a loading session bootstraps
        QCOMPARE(changed.count(), 1);
        Pictures::render(root, Appearance::Light, QStringLiteral("shell-signed-out"));
        const QImage dark = Pictures::render(root, Appearance::Dark, QStringLiteral("shell-signed-out"));
        QVERIFY(texts(*root.currentWidget()).join(u'\n').contains(QStringLiteral("You were signed out on ")));
        // A point close to the corner, away from the texts, so this tests the page's own
        // background: the whole page has to turn dark, not just the controls on it.
        QVERIFY(Pictures::near(dark.pixelColor(5, 5), QColor(0x0F0F10)));
    }

    // The last column tells whether the window itself takes the destination out of the router. For
    // a plain section it does, because selecting the section is all there is to do.
    void destinations_data()
    {
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("home") << Destination::of(Kind::Home) << int(SidebarItem::Home) << true;
        QTest::newRow("tasks") << Destination::of(Kind::Tasks) << int(SidebarItem::Tasks) << true;
        QTest::newRow("boards") << Destination::of(Kind::Boards) << int(SidebarItem::Boards) << true;
        QTest::newRow("saved") << Destination::of(Kind::Saved) << int(SidebarItem::Saved) << true;
        // Left for the screens that take them: the tasks screen focuses its quick add, the inbox opens
        // its new-idea sheet.
        QTest::newRow("new task") << Destination::of(Kind::TasksNew) << int(SidebarItem::Tasks) << false;
        QTest::newRow("new idea") << Destination::of(Kind::SavedNew) << int(SidebarItem::Saved) << false;
        QTest::newRow("new card") << Destination::of(Kind::BoardsNew) << int(SidebarItem::Boards) << false;
        QTest::newRow("first card") << Destination::of(Kind::BoardsOpenFirstCard) << int(SidebarItem::Boards) << false;
        // A card or an idea also carries an id, which a selected section cannot express, so it has
        // to stay in the router.
        QTest::newRow("card") << Destination::card(QStringLiteral("c1")) << int(SidebarItem::Boards) << false;
        QTest::newRow("idea") << Destination::idea(QStringLiteral("i1")) << int(SidebarItem::Saved) << false;
    }
    // Tests both ways in: a destination stored before the window is built, and one that arrives
    // while it is open. The second is checked right after setPending with no event loop between,
    // so the window must react within that call.
    void destinations()
    {
        QFETCH(Destination, destination);
        QFETCH(int, section);
        QFETCH(bool, cleared);
        auto session = offlineSession();
        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        // One stored before the window existed is acted on when it appears.
        router.setPending(Destination::of(Kind::Saved));
        MainWindowView window(session.get(), &router, &updater);
        QCOMPARE(window.selection(), std::optional(SidebarItem::Saved));
        QVERIFY(!router.pending());
        // Only its screen is built: not Home's first, to be thrown away (still awaiting deletion).
        const QWidgetList built = QApplication::allWidgets();
        QVERIFY(std::none_of(built.cbegin(), built.cend(), [](QWidget *widget) {
            const auto *placeholder = qobject_cast<PlaceholderScreen *>(widget);
            return placeholder && placeholder->item() == SidebarItem::Home;
        }));

        // Saved is already selected at this point, so the "saved" row shows that a destination is
        // cleared even when the selection does not change. For "card" the selection moves to
        // Boards and the destination stays.
        router.setPending(destination);
        QCOMPARE(window.selection(), std::optional(SidebarItem(section)));
        QCOMPARE(!router.pending().has_value(), cleared);
    }

    // The session never leaves loading in this test, so every section has to show its placeholder
    // with the loading text instead of a real screen.
    void sectionsWaitForTheirStores()
    {
        auto session = offlineSession();
        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(session.get(), &router, &updater);
        window.resize(1180, 780);
        for (SidebarItem item : SidebarItems::all()) {
            window.setSelection(item);
            QCoreApplication::processEvents();
            // findChild returns a single match, so the check of the item also requires that the
            // placeholder of the section before no longer sits in the window.
            const auto *placeholder = window.findChild<PlaceholderScreen *>();
            QVERIFY(placeholder);
            QCOMPARE(placeholder->item(), item);
            QVERIFY(texts(*placeholder).contains(QStringLiteral("Loading\u2026")));
        }
        window.setSelection(std::nullopt); // no selection shows Home
        QCoreApplication::processEvents();
        QCOMPARE(window.findChild<PlaceholderScreen *>()->item(), SidebarItem::Home);

        // No e-mail and no workspaces: "Account", the letter O and no switcher.
        const QStringList sidebar = texts(*window.sidebar());
        QVERIFY(sidebar.contains(QStringLiteral("Account")));
        QVERIFY(sidebar.contains(QStringLiteral("O")));
        // With no workspace loaded, a general word stands in for the name.
        QCOMPARE(Sidebar::currentWorkspaceName(*session), QStringLiteral("Workspace"));
        // Switched on only now, so that the pictures include the state with an update waiting.
        updater.setUpdateAvailable(true);
        window.setSelection(SidebarItem::Tasks);
        Pictures::render(window, Appearance::Light, QStringLiteral("shell-main-window-loading"));
        Pictures::render(window, Appearance::Dark, QStringLiteral("shell-main-window-loading"));
    }

    void settingsAndTodayPanel()
    {
        QFile::remove(WidgetAutostart::entryPath()); // what a failed run may have left
        auto session = offlineSession();
        SettingsWindow settings(session.get());
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        QCOMPARE(settings.size(), QSize(560, 460));
        // Tabs are addressed by position from here on: 0 is the account, 2 has the widget switch
        // and 3 the version. Moving a tab means changing these numbers.
        QCOMPARE(settings.count(), 4);
        QVERIFY(texts(*settings.widget(0)).contains(QStringLiteral("Signed in")));
        QVERIFY(texts(*settings.widget(3)).contains(QStringLiteral("Version 1.0 (1)"))); // no version set here
        // The widgets start with the session only once switched on, through the user's autostart entry.
        auto *autostart = settings.widget(2)->findChild<QAbstractButton *>(QStringLiteral("widgetAutostart"));
        QVERIFY(autostart && !autostart->isChecked());
        QVERIFY(!QFile::exists(WidgetAutostart::entryPath()));
        // The switch writes the entry on the first click and removes it on the second. The second
        // click also leaves the machine as it was, so the widgets do not start with the next
        // session.
        autostart->click();
        QVERIFY(QFile::exists(WidgetAutostart::entryPath()));
        autostart->click();
        QVERIFY(!QFile::exists(WidgetAutostart::entryPath()));
        for (int tab : {0, 2, 3}) {
            settings.setCurrentIndex(tab);
            Pictures::render(settings, Appearance::Light, QStringLiteral("shell-settings-%1").arg(tab));
            Pictures::render(settings, Appearance::Dark, QStringLiteral("shell-settings-%1").arg(tab));
        }

        QList<QUrl> opened;
        // The panel is never shown, and its texts and pictures can be taken all the same. A
        // session that is still loading counts as not signed in, hence the invitation.
        MenuBarPanel panel(session.get(), [&](const QUrl &url) { opened.append(url); });
        QVERIFY(texts(panel).contains(QStringLiteral("Sign in to see today's tasks and quick-add from here.")));
        Pictures::render(panel, Appearance::Light, QStringLiteral("shell-today-panel-signed-out"));
        Pictures::render(panel, Appearance::Dark, QStringLiteral("shell-today-panel-signed-out"));
    }

    void settingsAccountRowsInTheirOrder()
    {
        auto session = offlineSession();
        SettingsWindow settings(session.get());
        // Shown first so that the layout has placed its rows; the positions compared at the end
        // mean nothing before that.
        settings.show();
        QWidget *account = settings.widget(0);
        const QStringList shown = texts(*account);
        QVERIFY(shown.contains(QStringLiteral("SECURITY")));
        auto *changePassword = account->findChild<SettingsRow *>(QStringLiteral("changePassword"));
        QVERIFY(changePassword);
        QCOMPARE(changePassword->text(), QStringLiteral("Change password"));
        QAbstractButton *signOut = nullptr;
        // Found by its caption, so the wording "Sign out" is part of what is tested.
        for (QAbstractButton *b : account->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("Sign out"))
                signOut = b;
        QVERIFY(signOut);
        // Both positions are mapped to the account page, because y values taken inside different
        // parents could not be compared. The smaller one is higher up, so the password row must
        // come first.
        QVERIFY(changePassword->mapTo(account, QPoint()).y() < signOut->mapTo(account, QPoint()).y());
    }

    // After Sign out the window goes: it would still show the old account.
    void settingsCloseWhenSignedOut()
    {
        auto session = offlineSession();
        SettingsWindow settings(session.get());
        settings.show();
        QVERIFY(!session->state().isSignedIn());
        // A loading session is already not signed in, so sending the signal by hand is enough to
        // play a sign-out. The window has to look at the state and close within the emit, since
        // the next line checks it at once.
        emit session->stateChanged();
        QVERIFY(!settings.isVisible());
    }

    void settingsCloseFromTheKeyboard_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
    }
    void settingsCloseFromTheKeyboard()
    {
        QFETCH(QKeyCombination, keys);
        auto session = offlineSession();
        SettingsWindow settings(session.get());
        settings.show();
        // Qt matches shortcuts only in the active window, so the key is sent after activation has
        // been confirmed; before that it could go unheard.
        QApplication::setActiveWindow(&settings);
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        QTest::keyClick(&settings, keys.key(), keys.keyboardModifiers());
        QVERIFY(!settings.isVisible());
    }

    // Each command adds its own word to ran, so triggering every entry once shows both that it is
    // connected and that it leads to the right place.
    void menusFollowTheDesktopsLayout()
    {
        QMenuBar bar;
        QStringList ran;
        AppMenus::Commands commands;
        commands.newTask = [&] { ran << QStringLiteral("new task"); };
        commands.newIdea = [&] { ran << QStringLiteral("new idea"); };
        commands.quit = [&] { ran << QStringLiteral("quit"); };
        commands.settings = [&] { ran << QStringLiteral("settings"); };
        commands.today = [&] { ran << QStringLiteral("today"); };
        commands.checkForUpdates = [&] { ran << QStringLiteral("check"); };
        commands.about = [&] { ran << QStringLiteral("about"); };
        commands.go = [&](int section) { ran << QStringLiteral("go %1").arg(section); };
        const AppMenus::Built built = AppMenus::build(&bar, commands, &bar);
        QVERIFY(built.checkForUpdates);

        QStringList layout;
        QList<QAction *> all;
        for (QAction *menu : bar.actions()) {
            QStringList items;
            for (QAction *a : menu->menu()->actions()) {
                // Separators are written as "-" in the layout but kept out of the list to trigger,
                // as they have no command behind them.
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
                if (!a->isSeparator())
                    all << a;
            }
            layout << menu->text() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        }
        QCOMPARE(layout,
                 (QStringList{
                     "&File: New Task, New Idea, -, Quit",
                     "&Edit: Undo, Redo, -, Cut, Copy, Paste, Select All, -, Settings\u2026",
                     "&Go: Home, Tasks, Boards, Saved, -, Today\u2026",
                     "&Help: Check for Updates\u2026, About Olvar Planner",
                 }));
        // 17 entries are triggered but only 11 words are expected: the six edit entries from Undo
        // to Select All go to the focused field, not through the commands. Home, Tasks, Boards and
        // Saved hand over the numbers 0 to 3.
        for (QAction *a : all)
            a->trigger();
        QCOMPARE(ran,
                 (QStringList{"new task", "new idea", "quit", "settings", "go 0", "go 1", "go 2", "go 3", "today",
                              "check", "about"}));

        // The edit commands reach the focused field, and leave other widgets alone.
        QLineEdit field(QStringLiteral("draft title"));
        // The command is given by the name of the field's slot, and the result tells whether the
        // widget took it.
        QVERIFY(AppMenus::sendToFocusedField("selectAll", &field));
        QCOMPARE(field.selectedText(), QStringLiteral("draft title"));
        // Everything is still selected, so the insertion replaces the title and leaves just "x";
        // one undo brings the whole title back.
        field.insert(QStringLiteral("x"));
        QVERIFY(AppMenus::sendToFocusedField("undo", &field));
        QCOMPARE(field.text(), QStringLiteral("draft title"));
        QLabel label;
        QVERIFY(!AppMenus::sendToFocusedField("paste", &label));
        // No focused widget at all is a valid case and also answers false.
        QVERIFY(!AppMenus::sendToFocusedField("copy", nullptr));
    }

    void windowIconIsTheBrandMark()
    {
        for (int side : {16, 32, 64}) {
            const QImage icon = BrandMark::icon().pixmap(side).toImage();
            QCOMPARE(icon.width(), side);
            // The gradient square, not a solid block: warm red in the middle of the top edge.
            const QColor top = icon.pixelColor(side / 2, side / 8);
            QVERIFY2(top.red() > 180 && top.blue() < 140 && top.alpha() > 200, qPrintable(top.name()));
            QCOMPARE(icon.pixelColor(0, 0).alpha(), 0); // a rounded corner
        }
    }

    // today is the total, here the sum of open and done: 3 = 2 + 1. Both the first and the last
    // row have nothing open, so the total must tell an empty day from a finished one.
    void todayPanelWording_data()
    {
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("summary");
        QTest::newRow("nothing") << 0 << 0 << 0 << "No tasks yet";
        QTest::newRow("two open, one done") << 3 << 2 << 1 << "2 to do \u00B7 1 done";
        QTest::newRow("all done") << 3 << 0 << 3 << "All 3 done \U0001F389";
    }
    void todayPanelWording()
    {
        QFETCH(int, today);
        QFETCH(int, open);
        QFETCH(int, done);
        QFETCH(QString, summary);
        QCOMPARE(MenuBarPanel::summary(today, open, done), summary);
        // Only one card takes the singular; zero goes with the plural.
        QCOMPARE(MenuBarPanel::cardCount(1), QStringLiteral("1 card"));
        QCOMPARE(MenuBarPanel::cardCount(0), QStringLiteral("0 cards"));
    }

    void versionAndBuildAreTheBuildSystems()
    {
        // What the program puts on itself at start is what CMake gave it, and About and the
        // sign-out notice say it.
        const QString version = QStringLiteral(OLVAR_EXPECTED_VERSION);
        const QString build = QStringLiteral(OLVAR_EXPECTED_BUILD);
        // toInt gives 0 for text that is no number, so this turns away words as well as zero and
        // negative builds.
        QVERIFY2(!build.isEmpty() && build.toInt() > 0, qPrintable(build));
        AppIdentity::stamp(*qApp);
        // Also runs when a failed check leaves the test early. The stamp sits on the application
        // object, which all tests share, and settingsAndTodayPanel expects "Version 1.0 (1)", the
        // text for a program without one. Setting an invalid QVariant removes the property.
        const auto unstamp = qScopeGuard([] {
            QCoreApplication::setApplicationVersion(QString());
            qApp->setProperty(AppUpdateGateChecker::buildNumberProperty, QVariant());
        });

        auto session = offlineSession();
        SettingsWindow settings(session.get());
        QVERIFY(texts(*settings.widget(3)).contains(QStringLiteral("Version %1 (%2)").arg(version, build)));

        // As at launch, a notice is written only for a profile where somebody has signed in
        // before.
        QSettings().setValue(QLatin1String(SignOutNotice::hasEverSignedInKey), true);
        RootController controller({{}, {}, {}}, AppIdentity::current());
        // The change from signed in to signed out is handed to the controller directly, so no
        // session or server takes part; this call records the notice read next.
        controller.stateChanged(AuthSessionState::signedIn(OlvarUser{QStringLiteral("u-1"), QStringLiteral("a@b.c")}),
                                AuthSessionState::signedOut());
        // If no notice was recorded, the empty string makes the check below fail with a readable
        // message.
        const QString notice = SignOutNotice::message().value_or(QString());
        QVERIFY2(notice.endsWith(QStringLiteral(" (Olvar Planner %1, build %2)").arg(version, build)),
                 qPrintable(notice));
        // The notice is kept in the settings and would otherwise still be there for whatever runs
        // next.
        SignOutNotice::clear();
    }
};

QTEST_MAIN(TestShellScreens)
#include "tst_shellscreens.moc"
