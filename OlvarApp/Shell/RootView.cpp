/*
 * Keeps one screen of a stacked widget in step with the session state. The session's change signal
 * drives it: the handler passes the previous and the new state to the controller, then showState()
 * picks the screen. The launch, sign-in and password screens are built afresh on each pass, while
 * an existing main window is reused when a signed-in state is reported again. The constructor
 * already shows a first screen, and launch() then starts restoring the session.
 */
#include "OlvarApp/Shell/RootView.h"

#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/AuthView.h"
#include "OlvarApp/Account/HumanVerificationSettings.h"
#include "OlvarApp/Account/SetNewPasswordView.h"
#include "OlvarApp/Shell/AppIdentity.h"
#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/LaunchView.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Shell/RefreshDriver.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/StartupMarks.h"
#include "OlvarApp/Services/SignOutNotice.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"

#include "OlvarApp/Services/SpotlightItems.h"
#include "OlvarApp/Shell/WidgetSnapshotWriter.h"
#include <QCoro/QCoroTask>
#include <QPointer>

#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"
#include "OlvarData/AuthSession/AuthSession.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ShellLook;
using RootViewSessionKind = AuthSessionState::Kind;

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
                   AppIdentity::current())
    , m_shown(session->state())
{
    setMinimumSize(960, 640);
    connect(session, &AuthSession::stateChanged, this, [this] {
        const AuthSessionState now = m_session->state();
        const AuthSessionState before = m_shown;
        // m_shown moves on before the controller runs, so a state change raised from inside it
        // would be compared with this state and not with an older one.
        m_shown = now;
        m_controller.stateChanged(before, now);
        showState();
    });
    if (NotificationService *service = NotificationService::shared()) {
        // The callback can be called after the router or this view is gone; the guarded pointers
        // then read as null and that half is skipped.
        QPointer<DeepLinkRouter> r(router);
        QPointer<RootView> self(this);
        service->setOnDeepLink([r, self](const QString &link) {
            if (r)
                r->handle(link);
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
    // This first screen is built before setVerifierFactory() or setMailHint() can be called, so a
    // sign-in form made here has the default verifier and an empty hint.
    showState();
    updater->start();
}

void RootView::launch()
{
    if (m_session->state().kind() != RootViewSessionKind::Loading)
        return;
    // The widget's copy is imported before the bootstrap looks for the group's sign-in record.
    [](QPointer<RootView> view) -> QCoro::Task<void> {
        // The view comes in as a parameter and not as a capture: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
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
    case RootViewSessionKind::Loading:
        screen = new LaunchView(this);
        break;
    case RootViewSessionKind::SignedOut: {
        auto *account = new SessionAccount(m_session);
        // The form needs the account in its constructor, so the account gets its parent only
        // afterwards; from then on it is deleted with the form.
        auto *form = new AuthView(account, m_verifiers ? m_verifiers : HumanVerificationSettings::factory(), this);
        form->setMailHint(m_mailHint);
        account->setParent(form);
        screen = form;
        break;
    }
    case RootViewSessionKind::ResettingPassword: {
        auto *account = new SessionAccount(m_session);
        screen = new SetNewPasswordView(account, this);
        account->setParent(screen);
        break;
    }
    case RootViewSessionKind::SignedIn:
        // Returning here skips the teardown below, so the window and what the user has open in it
        // survive a repeated signed-in state, and screenChanged is not emitted.
        if (m_main) {
            setCurrentWidget(m_main);
            return;
        }
        StartupMarks::mark("signed in");
        m_main = new MainWindowView(m_session, m_router, m_updater, this);
        connect(m_main, &MainWindowView::openSettings, this, &RootView::openSettings);
        screen = m_main;
        break;
    }
    if (m_main)
        m_main->refreshDriver()->stop();
    // The new screen is a child of this widget but not yet in the stack, so the loop takes out old
    // ones only. removeWidget() does not delete, and deleteLater() lets a screen whose own signal
    // led here finish its handler first.
    while (count() > 0) {
        QWidget *old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    addWidget(screen);
    setCurrentWidget(screen);
    emit screenChanged();
}
