#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// Why a voice recording did not reach the web API: where it failed, what the log gets, and the
// sentence the user sees.
class VoiceUploadError : public std::exception
{
public:
    VoiceUploadError(QString stage, QString detail, QString userMessage, std::optional<int> status = std::nullopt);

    static VoiceUploadError readFile(const QString &detail);
    static VoiceUploadError network(const QString &detail);
    static VoiceUploadError noHttp();
    // The detail names the status and the first 400 characters of the body.
    static VoiceUploadError http(int status, const QByteArray &body);
    static VoiceUploadError decode(const QString &detail);
    static QString statusSentence(int status);

    const QString &stage() const { return m_stage; }
    const QString &detail() const { return m_detail; }
    const QString &userMessage() const { return m_userMessage; }
    const std::optional<int> &status() const { return m_status; }
    // A failure worth one more try: no answer at all, or the server's own trouble.
    bool isTransient() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_stage;
    QString m_detail;
    QString m_userMessage;
    std::optional<int> m_status;
    QByteArray m_what;
};
