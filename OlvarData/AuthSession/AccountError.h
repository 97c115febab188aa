#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error of the session's own calls to the product's web API: a user-facing text.
class AccountError : public std::exception
{
public:
    explicit AccountError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    { }

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
