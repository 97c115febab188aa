/*
 * Shows one screen at a time according to the session's state: a launch view, a signed-out page or
 * the main window. Each stateChanged signal hands the old and new state to the controller and then
 * calls showState(), which swaps the content of the stack. The constructor already displays the
 * first screen, while launch() starts the bootstrap. The main window is kept while the state stays
 * signed in; the other screens are built anew each time.
 */
#include "OlvarPlannerMac/RootView.h"

#include "OlvarPlannerMac/BrandMark.h"
#include "OlvarPlannerMac/DeepLinkRouter.h"
#include "OlvarPlannerMac/LaunchView.h"
#include "OlvarPlannerMac/MainWindowView.h"
#include "OlvarPlannerMac/NotificationService.h"
#include "OlvarPlannerMac/RefreshDriver.h"
#include "OlvarPlannerMac/ShellLook.h"
#include "OlvarPlannerMac/SignOutNotice.h"
#include "OlvarPlannerMac/SoftwareUpdate.h"

#include "OlvarPlannerMac/SpotlightItems.h"
#include "OlvarPlannerMac/WidgetSnapshotWriter.h"
#include <QCoro/QCoroTask>
#include <QPointer>

#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AuthSession/AuthSession.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ShellLook;
using Kind = AuthSessionState::Kind;

namespace {
// Stands in for the sign-in and new-password screens: the brand, a line of what comes next, and
// the sentence explaining an involuntary sign-out.
QWidget *signedOutScreen(const QString &line, QWidget *parent)
{
    auto *screen = new QWidget(parent);
    screen->setAutoFillBackground(true);
    QPalette p = screen->palette();
    // The colours are resolved once, here and in dress(), so an appearance change needs a new
    // screen, which the constructor's appearanceChanged handler requests.
    p.setColor(QPalette::Window, color(Ink::Paper));
    screen->setPalette(p);
    auto *layout = new QVBoxLayout(screen);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(new BrandMark(72, screen), 0, Qt::AlignHCenter);
    auto *name = new QLabel(QStringLiteral("Olvar Planner"), screen);
    dress(name, Type::Title, Ink::Ink);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(line, screen);
    hint->setTextFormat(Qt::PlainText);
    dress(hint, Type::Callout, Ink::InkSecondary);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    // Read only while the screen is built, so a notice set later appears at the next showState().
    if (const std::optional<QString> notice = SignOutNotice::message()) {
        auto *text = new QLabel(*notice, screen);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFixedWidth(420);
        text->setAlignment(Qt::AlignHCenter);
        dress(text, Type::Caption, Ink::InkSecondary);
        // Centred through stretches: an aligned item would keep a wrapped label to one line.
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(text);
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addStretch();
    return screen;
}

SignOutNotice::AppVersion appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    const QVariant build = qApp->property("olvarBuild");
    // An empty version or an unset olvarBuild property becomes nullopt rather than an empty
    // string.
    return {version.isEmpty() ? std::nullopt : std::optional(version),
            build.isValid() ? std::optional(build.toString()) : std::nullopt};
}
} // namespace

// The controller receives its clean-up steps as callbacks, for the widget snapshot, the Spotlight
// items and the notifications. m_shown starts at the present state, so the first stateChanged has
// a correct predecessor.
RootView::RootView(AuthSession *session, DeepLinkRouter *router, UpdaterViewModel *updater, QWidget *parent)
    : QStackedWidget(parent)
    , m_session(session)
    , m_router(router)
    , m_updater(updater)
    , m_controller({[] { clearWidgetSnapshot(); }, [] { SpotlightItems::deleteAll(); },
                    [] {
                        if (NotificationService *service = NotificationService::shared()) {
                            service->center()->removeAllPending();
                            service->center()->removeAllDelivered();
                        }
                    }},
                   appVersion())
    , m_shown(session->state())
{
    setMinimumSize(960, 640);
    connect(session, &AuthSession::stateChanged, this, [this] {
        const AuthSessionState now = m_session->state();
        const AuthSessionState before = m_shown;
        // Stored before the controller runs, so a further state change raised inside that call
        // would see this state as its predecessor.
        m_shown = now;
        m_controller.stateChanged(before, now);
        showState();
    });
    if (NotificationService *service = NotificationService::shared()) {
        // The callback has no context object to disconnect it, so guarded pointers cover a router
        // or view destroyed before a notification is clicked.
        QPointer<DeepLinkRouter> r(router);
        QPointer<RootView> self(this);
        service->setOnDeepLink([r, self](const QUrl &url) {
            if (r)
                r->handle(url);
            // A clicked notification brings the window forward, also from the tray.
            if (self && self->window()) {
                self->window()->show();
                self->window()->raise();
                self->window()->activateWindow();
            }
        });
    }
    // Screens other than the main window are rebuilt in the new appearance; the main window
    // restyles itself and keeps its section.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        if (!m_session->state().isSignedIn())
            showState();
    });
    showState();
    updater->start();
}

void RootView::launch()
{
    // Bootstrapping belongs to the Loading state; in any other state the call does nothing.
    if (m_session->state().kind() != Kind::Loading)
        return;
    // The widget's copy is imported before the bootstrap looks for the group's sign-in record.
    [](QPointer<RootView> view) -> QCoro::Task<void> {
        // A lambda coroutine keeps its parameters in its frame but not its captures, so the view
        // comes in as an argument. It is tested after the await because it may be gone by then.
        const QString group = SharedAppGroup::directory();
        co_await RootController::importWidgetAuthFile(group);
        if (view)
            co_await view->m_session->bootstrap();
    }(this);
}

void RootView::showState()
{
    QWidget *screen = nullptr;
    switch (m_session->state().kind()) {
    case Kind::Loading:
        screen = new LaunchView(this);
        break;
    case Kind::SignedOut:
        screen = signedOutScreen(QStringLiteral("Sign in to plan, script and ship your content."), this);
        break;
    case Kind::ResettingPassword:
        screen = signedOutScreen(QStringLiteral("Choose a new password for your account."), this);
        break;
    case Kind::SignedIn:
        // A change from signed in to signed in keeps the existing window; returning here also
        // skips the removal loop and screenChanged.
        if (m_main) {
            setCurrentWidget(m_main);
            return;
        }
        m_main = new MainWindowView(m_session, m_router, m_updater, this);
        connect(m_main, &MainWindowView::openSettings, this, &RootView::openSettings);
        screen = m_main;
        break;
    }
    if (m_main)
        m_main->refreshDriver()->stop();
    while (count() > 0) {
        // removeWidget() does not delete, and deleteLater() leaves the destruction to the event
        // loop, as a signal from the old screen may still be on the call stack.
        QWidget *old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    addWidget(screen);
    setCurrentWidget(screen);
    emit screenChanged();
}
