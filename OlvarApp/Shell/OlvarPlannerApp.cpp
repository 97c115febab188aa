/*
 * Runs the application from main's arguments to the event loop and joins its parts together. run()
 * prepares the process and collects links, then Application::start() claims the single instance,
 * brings up a local backend if one is planned and goes on to startServices(), which creates the
 * session, router, window and tray in that order. Links that come before the session wait in
 * m_linksWaiting. Closing, the quit commands and the quit protocol's answer end in quitNow(), the
 * one place that quits. Until the services are up, only the window, the wait view and the backend
 * start may be used.
 */
#include "OlvarApp/Shell/OlvarPlannerApp.h"

#include "OlvarApp/Shell/AppIdentity.h"
#include "OlvarApp/Shell/AppMenus.h"
#include "OlvarApp/Shell/LocalBackendStart.h"
#include "OlvarApp/Shell/LocalBackendWaitView.h"
#include "OlvarApp/Shell/MainWindowPlacement.h"
#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/MenuBarPanel.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Shell/QuitProtocol.h"
#include "OlvarApp/Services/ResetLinkGuard.h"
#include "OlvarApp/Shell/RootView.h"
#include "OlvarApp/Shell/SettingsWindow.h"
#include "OlvarApp/Shell/ShellLog.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/StartupMarks.h"
#include "OlvarApp/Shell/TlsWarmUp.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"
#include "OlvarApp/Services/SpotlightItems.h"
#include "OlvarApp/Shell/WidgetReloadBroadcast.h"
#include "OlvarApp/Shell/WidgetSnapshotWriter.h"
#include "OlvarApp/Shell/WindowActivation.h"
#include "OlvarApp/Shell/WidgetSnapshotFollower.h"

#include "Platform/DesktopNotifications/DesktopNotifier.h"
#include "Platform/DesktopNotifications/LocalNotificationCenter.h"
#include "Platform/DesktopSearch/GnomeSearchProvider.h"
#include "Platform/DesktopSearch/SearchIndex.h"
#include "Platform/HumanVerification/EngineGraphics.h"
#include "Platform/HumanVerification/EngineLogging.h"
#include "Platform/SingleInstance/SingleInstance.h"

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/Process/AllocatorSettings.h"
#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/SupabaseConfig.h"
#include "OlvarUI/Components/OAlert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <memory>

namespace {
// The main window: closing it keeps the application in the tray where there is one; quitting
// always goes through the save-before-quit protocol.
class MainWindow : public QMainWindow
{
public:
    // Called when a close should end the application. It is set twice: for the wait on the
    // backend, then by buildWindow() for the protocol that saves first. Left empty, a close is
    // simply accepted.
    std::function<void()> requestQuit;
    // Set by quitNow() just before quitting. Qt can close the windows as part of a quit and call
    // it off when one refuses, so from then on the close must be accepted.
    bool quitting = false;
    // Only once the tray icon is there can a closed window be found again.
    bool keepsInTray = false;

protected:
    // There are three outcomes: quitting accepts the close; without a tray it is refused and
    // requestQuit decides; with a tray the window is hidden and the application runs on.
    void closeEvent(QCloseEvent *event) override
    {
        // Remembered on hiding too, so the place is kept even if the application later ends
        // without another close.
        MainWindowPlacement::remember(this);
        if (quitting || !keepsInTray) {
            if (!quitting && requestQuit) {
                // Refused first, because the quit may have to wait for a save or for an answer,
                // and the window must stay until then.
                event->ignore();
                requestQuit();
                return;
            }
            event->accept();
            return;
        }
        hide();
        event->ignore();
    }
};

// Owns the parts of the running application and the order they start in. Many members stay null
// until their stage is reached; m_session doubles as the mark that the services are up.
class Application : public QObject
{
public:
    Application()
        : m_single(QStringLiteral("olvar-planner.socket"))
    { }

    // Returns an exit code of 0 or more when this process should end at once, or -1 when the event
    // loop should run. A second launch gets 0 after claim() fails, before any folder or file is
    // touched.
    int start(const QStringList &links)
    {
        if (!m_single.claim(links))
            return 0;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Everything the application keeps (caches, notifications, settings) is the user's alone.
        for (const QString &folder : {data, QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                      QFileInfo(QSettings().fileName()).absolutePath()})
            PrivateFile::prepareFolder(folder);
        // A take is never kept across runs: one left here was cut off by a crash or a kill.
        VoiceTakeFolder::removeStaleTakes();
        // Links that arrive before the session is there wait for it.
        connect(&m_single, &SingleInstance::linkReceived, this, [this](const QString &link) {
            if (!m_session) {
                m_linksWaiting.append(link);
                // The window may not exist yet: during a backend start it is made only once a
                // script is started or the start has failed.
                if (m_window)
                    bringMainWindowForward();
                return;
            }
            handleLink(link);
            bringMainWindowForward();
        });
        // Assigning loses nothing: the event loop has not run since the connection above was made,
        // so no delivered link can be in the list yet.
        m_linksWaiting = links;
        // The session reads the backend's address and key once, so the local backend it runs
        // against is up first.
        if (const std::optional<LocalBackendStart::Plan> plan = LocalBackendStart::planForThisProgram()) {
            startLocalBackend(*plan);
            return -1;
        }
        startServices();
        return -1;
    }

private:
    // Ends in startServices() on success and in the failure page otherwise. The wait view is made
    // only when startingScript is reported, so a start that finishes well without it goes straight
    // on without showing a wait.
    void startLocalBackend(const LocalBackendStart::Plan &plan)
    {
        m_backendStart = new LocalBackendStart(plan, this);
        connect(m_backendStart, &LocalBackendStart::startingScript, this, [this] {
            waitView()->showStarting();
            m_window->show();
        });
        connect(m_backendStart, &LocalBackendStart::finished, this, [this, plan](bool ready, const QString &reason) {
            // Tested before the result: the user closed the window during the start, so the
            // application quits whether or not the backend came up.
            if (m_quitAfterStart) {
                quitNow();
                return;
            }
            if (ready) {
                startServices();
                return;
            }
            waitView()->showFailure(reason, LocalBackendStart::howToStart(plan));
            showMainWindow();
        });
        // Started after the connections are made, so that a signal sent from inside start() is not
        // missed.
        m_backendStart->start();
    }

    // Makes the window and the view on first use and returns the same view afterwards. It serves
    // the time before startServices(), after which the root view takes its place in the window.
    LocalBackendWaitView *waitView()
    {
        if (!m_window)
            makeWindow();
        if (!m_waitView) {
            m_waitView = new LocalBackendWaitView(m_window);
            m_window->setCentralWidget(m_waitView);
            // Retrying uses the same LocalBackendStart, so the connections made to it once also
            // carry the later results.
            connect(m_waitView, &LocalBackendWaitView::retryRequested, this, [this] {
                m_waitView->showStarting();
                m_backendStart->start();
            });
            // Cached data is there to read; the sync line says the backend cannot be reached.
            connect(m_waitView, &LocalBackendWaitView::continueRequested, this, [this] { startServices(); });
            // Until the services are up there is nothing to save: closing the window quits, once a
            // start under way has ended, so that no half-started backend is left behind.
            m_window->requestQuit = [this] {
                // Closed on the failure page, the application quits at once. Closed during a
                // start, the window disappears, m_quitAfterStart is set, and the finished handler
                // quits later.
                if (!m_backendStart->isStarting()) {
                    quitNow();
                    return;
                }
                m_window->hide();
                m_quitAfterStart = true;
            };
        }
        return m_waitView;
    }

    void makeWindow()
    {
        m_window = new MainWindow;
        // m_window is a plain pointer used until the end, so closing must not delete the window.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->setWindowTitle(QStringLiteral("Olvar Planner"));
        m_window->setWindowIcon(BrandMark::icon());
        // The size counts only when there is neither a kept geometry nor a primary screen.
        MainWindowPlacement::restore(m_window, QSize(1180, 780));
    }

    // Creates the services once. It does nothing when the session exists or a start is under way:
    // pressing continue after retry is then ignored, and the finished handler calls this again if
    // the start succeeds.
    void startServices()
    {
        if (m_session || (m_backendStart && m_backendStart->isStarting()))
            return;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

        // Notifications come before the session and the window because the refresh hooks look up
        // NotificationService::shared(), and they skip reminders when it is null.
        m_notifier = new DesktopNotifier(QDBusConnection::sessionBus(), this);
        m_center = new LocalNotificationCenter(data + QStringLiteral("/notifications.json"), m_notifier, this);
        NotificationService::setShared(new NotificationService(m_center, this));

        // Created before the provider, which takes a reference to it.
        m_index = std::make_unique<SearchIndex>(data + QStringLiteral("/search-index.json"));
        SpotlightItems::setIndex(m_index.get());
        m_provider = new GnomeSearchProvider(*m_index, this);
        // Without a session bus only the desktop search is left out; the rest starts as usual.
        if (QDBusConnection::sessionBus().isConnected())
            m_provider->registerOn(QDBusConnection::sessionBus());

        // From here on m_session is set, so links from another launch are handled directly instead
        // of being queued.
        m_session = new AuthSession(std::make_shared<OlvarSupabase>(SupabaseConfig::production()), this);
        new WidgetSnapshotFollower(m_session, this);
        m_router = new DeepLinkRouter(this);
        m_updater = new UpdaterViewModel(UpdaterViewModel::configuredFeedURL(SupabaseConfig::production().url),
                                         QCoreApplication::applicationVersion(), this);
        connect(m_provider, &GnomeSearchProvider::resultActivated, this, [this](const QString &id) {
            // A result whose id gives no link is ignored, and the window is not brought forward
            // for it.
            if (const std::optional<QString> link = spotlightDeepLink(id)) {
                m_router->handle(*link);
                bringMainWindowForward();
            }
        });
        connect(m_provider, &GnomeSearchProvider::searchLaunched, this, [this] { bringMainWindowForward(); });
        connect(m_updater, &UpdaterViewModel::userCheckFinished, this, &Application::showCheckResult);

        m_quit = new QuitProtocol(
            QuitProtocol::threeSeconds(), [this] { return askQuitAnyway(); }, this);
        // The late answer of the protocol. An immediate one is the return value of request(),
        // which requestQuit() handles, so both ways have to end in quitNow().
        connect(m_quit, &QuitProtocol::answered, this, [this](bool terminate) {
            if (terminate)
                quitNow();
        });
        StartupMarks::mark("services");

        // The window comes before the tray, because buildTray() sets keepsInTray on it. Both come
        // before launch(), so the screens it brings up have a window to appear in.
        buildWindow();
        buildTray();
        StartupMarks::mark("window shown");
        StartupMarks::watchStalls();
        // A section named by the launch is waiting before the session comes up, so that the main
        // window builds that section's screen first rather than Home's on the way to it. Sign-in
        // links need the session started, so they follow the launch.
        QStringList sessionLinks;
        // Empties the list while taking it, so that a link is delivered once.
        const QStringList links = std::exchange(m_linksWaiting, {});
        for (const QString &link : links) {
            if (isSessionLink(link))
                sessionLinks.append(link);
            else
                m_router->handle(link);
        }
        m_root->launch();
        for (const QString &link : std::as_const(sessionLinks))
            handleLink(link);
    }

    // Fills the window with the root view and the menus, using the window of the backend wait if
    // there was one. Router, session and updater must exist, as the menu commands use them
    // directly.
    void buildWindow()
    {
        if (!m_window)
            makeWindow();
        // Replaces the wait's direct quit: from now on there can be edits to save.
        m_window->requestQuit = [this] { requestQuit(); };
        m_root = new RootView(m_session, m_router, m_updater, m_window);
        m_root->setMailHint(LocalBackendStart::mailHint(SupabaseConfig::production().url,
                                                        SupabaseConfig::defaultLocalBackendInfoPath()));
        // Replaces the wait for the local backend, when there was one.
        m_window->setCentralWidget(m_root);
        // setCentralWidget() has scheduled the old view for deletion, so the pointer is dropped.
        // That deletion is deferred, which matters when this runs from the view's own continue
        // signal.
        m_waitView = nullptr;
        connect(m_root, &RootView::openSettings, this, &Application::showSettings);
        // Connected before launch(), so that the first change of screen is noticed too.
        connect(m_root, &RootView::screenChanged, this, &Application::watchFirstPaint);

        using Kind = DeepLinkRouter::Destination::Kind;
        AppMenus::Commands commands;
        // Goes through the router like a link from outside, so the menu and a link lead to the
        // same place.
        commands.newTask = [this] { m_router->handle(QStringLiteral("olvarplanner://tasks/new")); };
        commands.newIdea = [this] { m_router->handle(QStringLiteral("olvarplanner://saved/new")); };
        commands.quit = [this] { requestQuit(); };
        commands.settings = [this] { showSettings(); };
        commands.today = [this] { showPanel(QCursor::pos()); };
        commands.checkForUpdates = [this] { m_updater->checkForUpdates(); };
        commands.about = [this] {
            showSettings();
            // Indexes count from 0, so this is the third page. It has to change when the order of
            // the pages in SettingsWindow does.
            m_settings->setCurrentIndex(2);
        };
        // The section is an index into kinds, from 0 to 3, and is not checked; go(2) opens Boards.
        // The order here has to match the one AppMenus uses for its calls.
        commands.go = [this](int section) {
            static constexpr Kind kinds[] = {Kind::Home, Kind::Tasks, Kind::Boards, Kind::Saved};
            m_router->setPending(DeepLinkRouter::Destination::of(kinds[section]));
        };
        m_checkForUpdates = AppMenus::build(m_window->menuBar(), commands, this).checkForUpdates;
        // Set once by hand, since the signal below only reports later changes.
        m_checkForUpdates->setEnabled(m_updater->canCheckForUpdates());
        connect(m_updater, &UpdaterViewModel::canCheckForUpdatesChanged, this,
                [this] { m_checkForUpdates->setEnabled(m_updater->canCheckForUpdates()); });
        m_window->show();
    }

    // Without a system tray nothing is made and keepsInTray stays false, so closing the window
    // asks to quit rather than hiding it where it could not be found.
    void buildTray()
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        m_tray = new QSystemTrayIcon(BrandMark::icon(), this);
        m_tray->setToolTip(QStringLiteral("Olvar Planner"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A plain click and the context-menu request both open the panel; double and middle
            // clicks are left alone.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                showPanel(QCursor::pos());
        });
        connect(m_tray, &QSystemTrayIcon::messageClicked, m_notifier, &DesktopNotifier::fallbackClicked);
        // Lets the notifier show a message through the tray icon. A click on such a message goes
        // back to it through fallbackClicked, connected above.
        m_notifier->setFallback([this](const QString &title, const QString &body) {
            m_tray->showMessage(title, body, BrandMark::icon());
            return true;
        });
        m_tray->show();
        m_window->keepsInTray = true;
    }

    // Opens the panel centred under a point and kept inside the screen's free area. The panel is
    // made on first use and kept, so text left in its quick-add field is still there the next
    // time.
    void showPanel(const QPoint &near)
    {
        if (!m_panel) {
            m_panel = new MenuBarPanel(m_session, [this](const QUrl &url) {
                // Hidden first, so that the popup is out of the way before a link leads to a
                // dialog or to the main window.
                m_panel->hide();
                handleLink(url.toString());
                showMainWindow();
            });
            m_panel->setWindowFlags(Qt::Popup);
            m_panel->setFrameShape(QFrame::StyledPanel);
        }
        // The rebuild fills the panel at once from what is known, so the size used below is right.
        // The refresh then fetches and rebuilds again when it is done.
        m_panel->rebuild();
        m_panel->refresh();
        QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // screenAt() gives null for a point on no screen; the primary screen's area then stays in
        // use.
        if (QScreen *screen = QGuiApplication::screenAt(near))
            area = screen->availableGeometry();
        QPoint at = near - QPoint(MenuBarPanel::panelWidth / 2, 0);
        // On an area 1920 wide starting at 0, a click at x = 1900 gives 1900 - 160 = 1740. The
        // limit is 1919 - 320 = 1599, so the panel moves left to 1599 and fits.
        at.setX(std::clamp(at.x(), area.left(), area.right() - MenuBarPanel::panelWidth));
        // The inner max keeps the upper limit from falling below the lower one when the panel is
        // taller than the screen, because std::clamp is undefined for such a pair. The panel then
        // starts at the top.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - m_panel->sizeHint().height())));
        m_panel->move(at);
        m_panel->show();
    }

    // Asked for in another program: a link handed over by a second launch, a search result.
    void bringMainWindowForward() { WindowActivation::bringForward(m_window); }

    // For requests that come from this application's own windows, panel and questions; those from
    // other programs go through bringMainWindowForward().
    void showMainWindow()
    {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }

    void showSettings()
    {
        // Made on first use and kept, so a later call brings the same window back.
        if (!m_settings) {
            m_settings = new SettingsWindow(m_session);
            m_settings->setWindowIcon(BrandMark::icon());
        }
        m_settings->show();
        m_settings->raise();
    }

    // Has to name the same links that handleLink() gives to the session. One missing here would be
    // sent to the router before launch() instead of to the session after it.
    static bool isSessionLink(const QString &link)
    {
        return AuthSession::isOAuthCallback(link) || AuthSession::isPasswordResetLink(link);
    }

    // Every link delivered to the application: sign-in links go to the session, the others to the router.
    void handleLink(const QString &link)
    {
        // Needs the session and the router, so callers that can run earlier test m_session first.
        if (AuthSession::isOAuthCallback(link)) {
            m_session->handleOAuthCallback(QUrl(link));
        } else if (AuthSession::isPasswordResetLink(link)) {
            // The question is asked only when no reset was requested recently. If it is declined,
            // the link is dropped and the session does not see it.
            if (ResetLinkGuard::wasRequestedRecently() || confirmResetLink())
                m_session->handlePasswordResetLink(QUrl(link));
        } else {
            m_router->handle(link);
        }
    }

    // Blocks until the question is answered. Only a click on Continue gives true; closing the box
    // counts as a refusal.
    bool confirmResetLink()
    {
        showMainWindow();
        OAlert box(QStringLiteral("Reset your password?"),
                   QStringLiteral("A password-reset link was opened, but no reset was asked for from this "
                                  "computer recently. Only continue if you asked for this e-mail yourself."),
                   m_window);
        QPushButton *proceed = box.addButton(QStringLiteral("Continue"), OAlert::Role::Default);
        // Makes Cancel the default button, so that pressing Enter out of habit does not accept a
        // link the user may not have asked for.
        box.setDefaultButton(box.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel));
        box.exec();
        return box.clickedButton() == proceed;
    }

    // Tells the outcome of a check the user asked for, in the order error, nothing new, update.
    // The error comes first because such a result says nothing about updates, and it leaves the
    // update-available state as it was.
    void showCheckResult(const UpdaterViewModel::UserCheckResult &result)
    {
        if (result.error) {
            OAlert box(QStringLiteral("Check for Updates"),
                       QStringLiteral("Couldn't check for updates. ") + *result.error, m_window);
            box.addButton(QStringLiteral("OK"), OAlert::Role::Cancel);
            box.exec();
            return;
        }
        if (!result.update) {
            OAlert box(QStringLiteral("Check for Updates"), QStringLiteral("You're up to date."), m_window);
            box.addButton(QStringLiteral("OK"), OAlert::Role::Cancel);
            box.exec();
            m_updater->setUpdateAvailable(false);
            return;
        }
        OAlert box(QStringLiteral("Check for Updates"),
                   QStringLiteral("Olvar Planner %1 is available. Open its download page?").arg(result.update->version),
                   m_window);
        QPushButton *open = box.addButton(QStringLiteral("Open Download Page"), OAlert::Role::Default);
        box.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
        box.exec();
        if (box.clickedButton() == open)
            m_updater->openDownloadPage();
        else
            m_updater->setUpdateAvailable(false);
    }

    // Quits at once if nothing has to wait. Any other answer returns without quitting, and the
    // protocol's answered signal may end the application later.
    void requestQuit()
    {
        if (m_quit->request() == QuitProtocol::Answer::TerminateNow)
            quitNow();
    }

    // The protocol's question when saving did not succeed. The window is shown first, since it may
    // be hidden in the tray and the box belongs to it. Only a click on Quit Anyway gives true, so
    // closing the box keeps the application running.
    bool askQuitAnyway()
    {
        showMainWindow();
        OAlert box(QStringLiteral("Some changes couldn't be saved"),
                   QStringLiteral("Your latest edits haven't reached the server yet. If you quit now, they "
                                  "will be lost."),
                   m_window);
        box.addButton(QStringLiteral("Stay"), OAlert::Role::Cancel);
        QPushButton *quit = box.addButton(QStringLiteral("Quit Anyway"), OAlert::Role::Destructive);
        box.exec();
        return box.clickedButton() == quit;
    }

    // Needs a window, which its callers have by then. The order counts: the geometry is kept
    // first, and quitting is set before quit() so that the window accepts its close.
    void quitNow()
    {
        MainWindowPlacement::remember(m_window);
        m_window->quitting = true;
        QCoreApplication::quit();
    }

    // For the end-to-end test and the start-up benchmark: a picture of the first painted main
    // window, and how long the start took. Signed out, the window's first real screen is the
    // sign-in screen; the launch screen before either does not count.
    void watchFirstPaint()
    {
        const bool signedOut = m_session->state().kind() == AuthSessionState::Kind::SignedOut;
        // Runs at each change of screen and waits for the main window or the signed-out state.
        // With neither there, it is still the launch screen, and a later change brings it back
        // here.
        if ((!m_root->mainWindow() && !signedOut) || m_firstPaintSeen)
            return;
        StartupMarks::mark(signedOut ? "sign-in screen" : "main window");
        const QString picture = qEnvironmentVariable("OLVAR_FIRST_WINDOW_PICTURE");
        const bool exitAfter = qEnvironmentVariableIsSet("OLVAR_EXIT_AFTER_FIRST_WINDOW");
        // The start-up benchmark also watches what follows the first frame.
        const bool report = exitAfter || qEnvironmentVariableIsSet("OLVAR_REPORT_FIRST_WINDOW");
        // In an ordinary start nothing was asked for, so it ends here and no frame is forced.
        if (picture.isEmpty() && !report)
            return;
        m_firstPaintSeen = true;
        // Put off to the next turn of the event loop, because this runs inside the signal that
        // reports the change of screen.
        QTimer::singleShot(0, this, [this, picture, exitAfter] { paintFirstFrame(picture, exitAfter); });
    }

    // A frame counts once the display shows the window: until then a repaint reaches no screen.
    void paintFirstFrame(const QString &picture, bool exitAfter)
    {
        if (!m_window->windowHandle() || !m_window->windowHandle()->isExposed()) {
            // Tries again after a millisecond, as often as needed, and keeps the event loop free
            // so that the window can become exposed.
            QTimer::singleShot(1, this, [this, picture, exitAfter] { paintFirstFrame(picture, exitAfter); });
            return;
        }
        StartupMarks::mark("window exposed");
        // repaint() draws at once, unlike update(), so the mark that follows is taken after the
        // drawing.
        m_window->repaint();
        StartupMarks::mark("first paint");
        qCInfo(lcShell).noquote() << "first main window painted after" << StartupMarks::elapsed() << "ms";
        if (!picture.isEmpty())
            m_window->grab().save(picture);
        // After the picture has been saved. This way out skips the save-before-quit protocol and
        // needs no answer from anyone.
        if (exitAfter)
            quitNow();
    }

    SingleInstance m_single;
    // Links received before the session exists, in order of arrival; emptied once by
    // startServices().
    QStringList m_linksWaiting;
    // Stays null when no plan for a local backend was made, which is why startServices() tests it
    // before asking whether it is starting.
    LocalBackendStart *m_backendStart = nullptr;
    LocalBackendWaitView *m_waitView = nullptr;
    // Set when the window is closed during a backend start; the finished handler reads it.
    bool m_quitAfterStart = false;
    DesktopNotifier *m_notifier = nullptr;
    LocalNotificationCenter *m_center = nullptr;
    std::unique_ptr<SearchIndex> m_index;
    GnomeSearchProvider *m_provider = nullptr;
    AuthSession *m_session = nullptr;
    DeepLinkRouter *m_router = nullptr;
    UpdaterViewModel *m_updater = nullptr;
    QuitProtocol *m_quit = nullptr;
    // Made either by the wait for the backend or by buildWindow(), whichever comes first, and kept
    // to the end.
    MainWindow *m_window = nullptr;
    RootView *m_root = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    MenuBarPanel *m_panel = nullptr;
    SettingsWindow *m_settings = nullptr;
    // Stays false until a requested report is under way, so that later changes of screen do not
    // start a second one.
    bool m_firstPaintSeen = false;
};
} // namespace

namespace OlvarPlannerApp {
// Sets up the process in an order that matters: the graphics, logging and media settings come
// before the QApplication, the names before the first QSettings, and accessibility and appearance
// before the first window. Returns the exit code of the process.
int run(int argc, char *argv[])
{
    StartupMarks::begin();
    AllocatorSettings::apply();
    EngineLogging::quiet();
    ShellLog::applyQuietRules();
    EngineGraphics::prepare();
    // Recording and playing voice notes is built and tested on GStreamer.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    TlsWarmUp::startBeside();
    StartupMarks::mark("application object");
    // QSettings and the standard data folders build their paths from these names. Reading either
    // before this point would look in another place.
    QApplication::setOrganizationName(QStringLiteral("Olvar"));
    QApplication::setApplicationName(QStringLiteral("olvar-planner"));
    QApplication::setApplicationDisplayName(QStringLiteral("Olvar Planner"));
    // Owner-only, as every other file the application keeps.
    PrivateFile::narrow(QSettings().fileName());
    AppIdentity::stamp(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("olvar-planner"));
    // Hiding the window into the tray or during a backend start would otherwise count as the last
    // window closing and could end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    ShellLook::applyAppearance(app);
    // Every window (card windows, settings, alerts) carries the brand mark, not a blank square.
    QApplication::setWindowIcon(BrandMark::icon());
    // Before the first window, so that a screen reader meets every painted control.
    Accessibility::install();
    StartupMarks::mark("appearance");

    QStringList links;
    // Skips the program's own name. Arguments that do not begin with the application's link scheme
    // are passed over without an error.
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments)
        if (argument.startsWith(DeepLinkRouter::scheme() + QLatin1Char(':'), Qt::CaseInsensitive))
            links.append(argument);

    // The desktop widgets program hears of every new snapshot and sign-in change over the bus.
    WidgetSnapshotWriter::shared().reloadTimelines = [] { broadcastWidgetReload(); };

    // Created after app and on the same stack, so it is destroyed first, while the QApplication
    // its windows need is still there.
    Application application;
    const int early = application.start(links);
    // Only a launch that found another instance running ends here, without entering the event
    // loop.
    if (early >= 0)
        return early;
    return app.exec();
}
} // namespace OlvarPlannerApp
