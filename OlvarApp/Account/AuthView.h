#pragma once

#include "Platform/HumanVerification/HumanVerifier.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AccountSession;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ForgotPasswordView;
namespace AccountForm {
class PrimaryButton;
}

// The first screen a signed-out user meets: log in or create an account with an e-mail address and
// a password (each attempt verified as human first), or start a browser sign-in with Apple or
// Google. It only asks the session; a sign-in that succeeds changes the session's state, and the
// root view replaces the screen.
class AuthView : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { SignIn, SignUp };

    AuthView(AccountSession *session, HumanVerifierFactory verifiers, QWidget *parent = nullptr);
    ~AuthView() override;

    // What an e-mail sign-in or sign-up needs of the password.
    static constexpr int minimumPasswordLength = 6;

    static QString friendlyMessage(const QString &errorDescription, Mode mode);
    // Shown in the message line as a note rather than as an error.
    static bool isNotice(const QString &message);
    static QString confirmEmailMessage();
    // A browser sign-in the user cancelled, told from one that failed.
    static bool isWebAuthCancellation(const QString &domain, int code, const QString &description);
    static inline const QString webAuthDomain
        = QStringLiteral("com.apple.AuthenticationServices.WebAuthenticationSession");

    // Said after "Please confirm your email, then log in." where the backend sends no mail: where
    // the confirmation link is instead.
    void setMailHint(QString hint) { m_mailHint = std::move(hint); }

    // View state, for the window and the tests.
    Mode mode() const { return m_mode; }
    bool canSubmit() const;
    bool isBusy() const { return m_busy || m_googleBusy || m_appleBusy; }
    std::optional<QString> errorText() const { return m_errorText; }
    ForgotPasswordView *forgotSheet() const;

    void submit();
    void switchMode();
    void startAppleSignIn();
    void startGoogleSignIn();
    void openForgotPassword();

private:
    void build();
    void refresh();
    void setErrorText(std::optional<QString> text);
    void showMessage();
    void startBrowser(bool apple);

    AccountSession *m_session;
    HumanVerifierFactory m_verifiers;
    Mode m_mode = Mode::SignIn;
    std::optional<QString> m_errorText;
    QString m_mailHint;
    bool m_busy = false;
    bool m_googleBusy = false;
    bool m_appleBusy = false;
    QPointer<ForgotPasswordView> m_forgot;

    QWidget *m_column = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QAbstractButton *m_forgotButton = nullptr;
    QLabel *m_error = nullptr;
    AccountForm::PrimaryButton *m_primary = nullptr;
    QAbstractButton *m_apple = nullptr;
    QAbstractButton *m_google = nullptr;
    QLabel *m_footerPrompt = nullptr;
    QAbstractButton *m_footerButton = nullptr;
};
