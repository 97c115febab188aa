/*
 * Turns each way an upload can fail into one exception carrying a stage name, a detail and a
 * sentence for the user. The static makers pick the stage and the sentence, and http() alone also
 * passes a status. isTransient() decides from stage and status, so the stage strings are part of
 * the logic, not just labels.
 */
#include "OlvarData/CardVoiceNotes/VoiceUploadError.h"

#include <QStringDecoder>

// m_what is built from the members because the parameters have been moved from by then, which
// relies on the header declaring it after m_stage and m_detail. Storing the bytes keeps the
// pointer from what() valid as long as the object is unchanged.
VoiceUploadError::VoiceUploadError(QString stage, QString detail, QString userMessage, std::optional<int> status)
    : m_stage(std::move(stage))
    , m_detail(std::move(detail))
    , m_userMessage(std::move(userMessage))
    , m_status(status)
    , m_what((m_stage + QStringLiteral(": ") + m_detail).toUtf8())
{ }

VoiceUploadError VoiceUploadError::readFile(const QString &detail)
{
    return {QStringLiteral("read-file"), detail, QStringLiteral("Couldn't read the recording. Please try again.")};
}

VoiceUploadError VoiceUploadError::network(const QString &detail)
{
    return {QStringLiteral("network"), detail,
            QStringLiteral("Couldn't reach the server. Check your connection and try again.")};
}

VoiceUploadError VoiceUploadError::noHttp()
{
    return {QStringLiteral("no-http"), QStringLiteral("non-HTTP response"),
            QStringLiteral("Couldn't upload the recording. Please try again.")};
}

VoiceUploadError VoiceUploadError::http(int status, const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    // A body that is not valid UTF-8 is dropped whole, leaving a detail such as "HTTP 502: ".
    if (decoder.hasError())
        text.clear();
    // The body is filled in last, so a "%1" inside it is not taken for a placeholder.
    const QString detail = QStringLiteral("HTTP %1: %2").arg(status).arg(text.left(400));
    return {QStringLiteral("http"), detail, statusSentence(status), status};
}

VoiceUploadError VoiceUploadError::decode(const QString &detail)
{
    return {QStringLiteral("decode"), detail,
            QStringLiteral("The server returned an unexpected response. Please try again.")};
}

QString VoiceUploadError::statusSentence(int status)
{
    if (status == 400 || status == 413)
        return QStringLiteral("Couldn't save — the recording is too large or unsupported.");
    if (status == 401)
        return QStringLiteral("Couldn't save — your session expired. Sign out and back in, then try again.");
    if (status == 403)
        return QStringLiteral("Couldn't save — this account doesn't have edit access to Planner.");
    if (status >= 500 && status <= 599)
        return QStringLiteral("Couldn't save — the server had a problem. Please try again in a moment.");
    // Any other status shows its number: 404 gives "server error 404".
    return QStringLiteral("Couldn't save the voice note (server error %1). Please try again.").arg(status);
}

bool VoiceUploadError::isTransient() const
{
    // network() sets no status, so it is known by its stage. A 503 is transient; a 404 or a
    // non-HTTP answer is not.
    return m_stage == QLatin1String("network") || (m_status && *m_status >= 500);
}
