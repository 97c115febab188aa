/*
 * Carries the reason a verification failed as an exception that is built only through failed and
 * timeout. The text for what() is made once, in the constructor, from the kind and the reported
 * reason.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why a verification gave no token. The description is what screens map to their messages.
class TurnstileError : public std::exception
{
public:
    enum class Kind { Failed, Timeout };

    static TurnstileError failed(const QString &reported) { return TurnstileError(Kind::Failed, reported); }
    static TurnstileError timeout() { return TurnstileError(Kind::Timeout, {}); }

    Kind kind() const { return m_kind; }
    const QString &reported() const { return m_reported; }
    QString description() const
    {
        // The reported text is used only for failures: "abc" gives "Verification failed (abc).".
        return m_kind == Kind::Timeout ? QStringLiteral("Verification timed out. Check your connection and try again.")
                                       : QStringLiteral("Verification failed (") + m_reported + QStringLiteral(").");
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TurnstileError(Kind kind, QString reported)
        : m_kind(kind)
        , m_reported(std::move(reported))
        , m_what(description().toUtf8())
    { }

    Kind m_kind;
    QString m_reported;
    // Owns the bytes what() points to, so they live as long as the exception. It must stay
    // declared after the other two members, because its initializer calls description(), which
    // reads them.
    QByteArray m_what;
};
