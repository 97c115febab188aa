#pragma once

#include "OlvarApp/Shell/RootController.h"

#include "OlvarData/AuthSession/AuthSessionState.h"

#include "Platform/HumanVerification/HumanVerifier.h"

#include <QPointer>
#include <QStackedWidget>

class AuthSession;
class DeepLinkRouter;
class MainWindowView;
class UpdaterViewModel;

// The main window's content: the one screen that fits the session state, and the clean-up and
// record of a sign-out when the state changes.
class RootView : public QStackedWidget
{
    Q_OBJECT

public:
    RootView(AuthSession *session, DeepLinkRouter *router, UpdaterViewModel *updater, QWidget *parent = nullptr);

    MainWindowView *mainWindow() const { return m_main; }
    // Restores the session: the launch step of the window.
    void launch();
    // How the sign-in screen verifies that a person is signing in; the web widget by default.
    void setVerifierFactory(HumanVerifierFactory verifiers) { m_verifiers = std::move(verifiers); }
    // Where the sign-up's confirmation mail is, for a backend that sends none (the local one).
    void setMailHint(QString hint) { m_mailHint = std::move(hint); }

signals:
    void openSettings();
    void screenChanged();

private:
    void showState();

    AuthSession *m_session;
    DeepLinkRouter *m_router;
    UpdaterViewModel *m_updater;
    RootController m_controller;
    AuthSessionState m_shown;
    QPointer<MainWindowView> m_main;
    HumanVerifierFactory m_verifiers;
    QString m_mailHint;
};
