#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Json {

// Why a value could not be decoded, in the four ways a strict reader tells apart.
class DecodeError : public std::exception
{
public:
    enum class Kind {
        KeyNotFound, // a required key is missing
        ValueNotFound, // a required key holds null
        TypeMismatch, // the JSON type is wrong (a text for a number, 3.5 for an integer, ...)
        DataCorrupted, // the type is right but the value is not one the record accepts
    };

    DecodeError(Kind kind, QString path, QString description);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_description;
    QByteArray m_what;
};

// A value that JSON cannot carry, such as a non-finite number.
class EncodeError : public std::exception
{
public:
    explicit EncodeError(QString description);

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

} // namespace Json
