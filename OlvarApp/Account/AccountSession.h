#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class AuthSession;

// What the sign-in and account screens ask of the session, so that a screen can be shown and
// driven without a backend. Every call throws the session's error unchanged.
class AccountSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<void> signIn(QString email, QString password, QString captchaToken) = 0;
    virtual QCoro::Task<void> signUp(QString email, QString password, QString captchaToken) = 0;
    virtual QCoro::Task<void> signInWithApple() = 0;
    virtual QCoro::Task<void> signInWithGoogle() = 0;
    virtual QCoro::Task<void> sendPasswordReset(QString email, QString captchaToken) = 0;
    virtual QCoro::Task<void> updatePassword(QString newPassword) = 0;
    virtual QCoro::Task<void> signOut() = 0;

signals:
    // A browser sign-in failed after the browser came back; none when the message is cleared.
    void browserOAuthErrorChanged(std::optional<QString> message);
};

// The application's session behind that surface.
class SessionAccount : public AccountSession
{
    Q_OBJECT

public:
    explicit SessionAccount(AuthSession *session, QObject *parent = nullptr);

    QCoro::Task<void> signIn(QString email, QString password, QString captchaToken) override;
    QCoro::Task<void> signUp(QString email, QString password, QString captchaToken) override;
    QCoro::Task<void> signInWithApple() override;
    QCoro::Task<void> signInWithGoogle() override;
    QCoro::Task<void> sendPasswordReset(QString email, QString captchaToken) override;
    QCoro::Task<void> updatePassword(QString newPassword) override;
    QCoro::Task<void> signOut() override;

private:
    QPointer<AuthSession> m_session;
};

// The text that the screens' keyword tables read: the error's own description.
QString errorDescription(const std::exception &error);
