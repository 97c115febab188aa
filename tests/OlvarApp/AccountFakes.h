#pragma once

// Stand-ins for the session and the human-verification step, so that the sign-in and account
// screens can be driven offscreen: every call waits at a gate that the test opens, with a result
// or with an error text.

#include "OlvarApp/Account/AccountSession.h"

#include "tests/OlvarUI/Pictures.h"

#include "Platform/HumanVerification/HumanVerifier.h"
#include "Platform/HumanVerification/TurnstileError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <stdexcept>

// One waiting call at a time: the test opens the gate with a value or fails it with a text.
class Gate
{
public:
    bool isWaiting() const { return m_promise != nullptr; }
    void open(QString result = {}) { settle(std::move(result), std::nullopt); }
    void fail(QString message) { settle({}, std::move(message)); }

    // The value the gate was opened with; throws the text it failed with.
    QCoro::Task<QString> pass()
    {
        auto promise = std::make_shared<QPromise<void>>();
        m_promise = promise;
        promise->start();
        QFuture<void> future = promise->future();
        co_await future;
        if (m_error)
            throw std::runtime_error(m_error->toStdString());
        co_return m_value;
    }

private:
    void settle(QString value, std::optional<QString> error)
    {
        std::shared_ptr<QPromise<void>> promise = std::move(m_promise);
        m_promise.reset();
        m_value = std::move(value);
        m_error = std::move(error);
        if (promise)
            promise->finish();
    }

    std::shared_ptr<QPromise<void>> m_promise;
    QString m_value;
    std::optional<QString> m_error;
};

class FakeVerifier : public HumanVerifier
{
public:
    explicit FakeVerifier(Gate *gate)
        : m_gate(gate)
    { }
    QCoro::Task<QString> solve(double) override
    {
        QString token;
        try {
            token = co_await m_gate->pass();
        } catch (const std::runtime_error &error) {
            throw TurnstileError::failed(QString::fromUtf8(error.what()));
        }
        co_return token;
    }

private:
    Gate *m_gate;
};

// No meta-object of its own: it only emits the signal of its base.
class FakeAccountSession : public AccountSession
{
public:
    Gate gate;
    QStringList calls;

    QCoro::Task<void> signIn(QString email, QString password, QString token) override
    {
        calls << QStringLiteral("signIn %1 %2 %3").arg(email, password, token);
        co_await gate.pass();
    }
    QCoro::Task<void> signUp(QString email, QString password, QString token) override
    {
        calls << QStringLiteral("signUp %1 %2 %3").arg(email, password, token);
        co_await gate.pass();
    }
    QCoro::Task<void> signInWithApple() override
    {
        calls << QStringLiteral("apple");
        co_await gate.pass();
    }
    QCoro::Task<void> signInWithGoogle() override
    {
        calls << QStringLiteral("google");
        co_await gate.pass();
    }
    QCoro::Task<void> sendPasswordReset(QString email, QString token) override
    {
        calls << QStringLiteral("reset [%1] %2").arg(email, token);
        co_await gate.pass();
    }
    QCoro::Task<void> updatePassword(QString password) override
    {
        calls << QStringLiteral("update %1").arg(password);
        co_await gate.pass();
    }
    QCoro::Task<void> signOut() override
    {
        calls << QStringLiteral("signOut");
        co_return;
    }
    void reportBrowserError(std::optional<QString> message) { emit browserOAuthErrorChanged(std::move(message)); }
};

// The two appearances every screen is pictured in.
inline void appearanceRows()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

// Saves what a screen looks like under the build folder's pictures/, and gives it back to check.
inline QImage savePicture(QWidget *widget, const QString &name)
{
    const QImage picture = widget->grab().toImage();
#ifdef OLVAR_PICTURES_DIR
    Pictures::expectNamedControls(*widget, name);
    QDir().mkpath(QStringLiteral(OLVAR_PICTURES_DIR));
    picture.save(QStringLiteral(OLVAR_PICTURES_DIR "/") + name + QStringLiteral(".png"));
#else
    Q_UNUSED(name);
#endif
    return picture;
}
