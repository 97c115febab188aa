#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

// The one error of every backend call: a refusal by the server (with its HTTP status and the
// code, message, details and hint of its body), a transport failure (keeping the network error
// so that offline rules can read it), an answer that could not be read, or a call that needs a
// session when none is stored.
//
// Texts never carry a token, a password or a URL with its query: transport messages are built
// from the error code and the request path alone.
class BackendError : public std::exception
{
public:
    enum class Kind {
        Http, // the server answered with an error status
        Transport, // no HTTP answer (offline, refused, timed out, aborted)
        Decoding, // an answer that is not what the call expects
        NoSession, // the call needs a signed-in session and none is stored
        Client, // the call cannot be made as asked (a code with no verifier, a gone client)
    };

    BackendError(Kind kind, int httpStatus, QString code, QString message, QString details = {}, QString hint = {},
                 QNetworkReply::NetworkError networkError = QNetworkReply::NoError);

    static BackendError http(int status, QString code, QString message, QString details = {}, QString hint = {});
    static BackendError transport(QNetworkReply::NetworkError error, const QString &path);
    static BackendError decoding(const QString &what);
    static BackendError noSession();
    static BackendError client(QString code, QString message);

    // A refusal of the REST interface: {"code","message","details","hint"}.
    static BackendError fromRestAnswer(int status, const QByteArray &body);
    // A refusal of the auth interface: {"code","message"}, or the older "error_code", "msg",
    // "error_description" and "error".
    static BackendError fromAuthAnswer(int status, const QByteArray &body);

    Kind kind() const { return m_kind; }
    // 0 when no HTTP answer came.
    int httpStatus() const { return m_httpStatus; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    int m_httpStatus;
    QString m_code;
    QString m_message;
    QString m_details;
    QString m_hint;
    QNetworkReply::NetworkError m_networkError;
    QByteArray m_what;
};
