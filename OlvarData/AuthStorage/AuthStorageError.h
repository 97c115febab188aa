#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A session storage could not keep, read or delete an item. The text names the operation and
// the file, never the item's content.
class AuthStorageError : public std::exception
{
public:
    explicit AuthStorageError(const QString &message)
        : m_what(message.toUtf8())
    { }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};
