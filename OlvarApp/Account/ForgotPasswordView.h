#pragma once

#include "Platform/HumanVerification/HumanVerifier.h"

#include <QDialog>

#include <optional>

class AccountSession;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedLayout;
namespace AccountForm {
class PrimaryButton;
}

// The sheet in which a signed-out user asks for a password-reset e-mail. Each request is verified
// as human first; on success the sheet confirms where the link went.
class ForgotPasswordView : public QDialog
{
    Q_OBJECT

public:
    ForgotPasswordView(const QString &email, AccountSession *session, HumanVerifierFactory verifiers,
                       QWidget *parent = nullptr);

    static QString friendlyMessage(const QString &errorDescription);

    bool canSend() const;
    bool isBusy() const { return m_busy; }
    bool isSent() const { return m_sent; }
    std::optional<QString> errorText() const { return m_errorText; }
    QLineEdit *emailField() const { return m_email; }

    void send();
    void sendAgain();

private:
    void refresh();
    void setErrorText(std::optional<QString> text);

    AccountSession *m_session;
    HumanVerifierFactory m_verifiers;
    bool m_busy = false;
    bool m_sent = false;
    std::optional<QString> m_errorText;

    QStackedLayout *m_body = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_sentTo = nullptr;
    AccountForm::PrimaryButton *m_send = nullptr;
    QAbstractButton *m_close = nullptr;
};
