/*
 * Talks to the web API over HTTP to store a recording and to delete a note. upload() reads the
 * whole file, posts it and returns an address only after checking the answer; uploadWithRetry()
 * wraps it with one more try. Failed uploads are reported as VoiceUploadError, while
 * deleteViaServer() turns a missing token or failed request into false, so that its caller can try
 * another way. The shared pointer is taken by value, which keeps the backend alive across each
 * await.
 */
#include "OlvarData/CardVoiceNotes/VoiceUpload.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardVoiceNotes/VoiceUploadError.h"
#include "OlvarData/Media/MediaURL.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

Q_LOGGING_CATEGORY(lcVoiceNotes, "com.olvar.planner.voice-notes")

namespace VoiceUpload {

namespace {

QString leadingText(const QByteArray &body, qsizetype characters)
{
    // The whole body is decoded before it is cut, so the cut cannot split a multi-byte character.
    // Bytes that are not valid UTF-8 give an empty text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The type must be spelled out: decode() returns a proxy that does its work when converted to
    // QString, and hasError() means nothing before that.
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text.left(characters);
}

QUrl endpoint(const OlvarSupabase &supabase, const QString &path)
{
    return WebApiCall::url(supabase.config().apiBaseURL, path);
}

// The web API says it has no such note; a 404 from anything else (an older web API without the
// route, a proxy's page) says nothing about the note.
bool meansNoSuchNote(const QByteArray &body)
{
    return WebApiCall::errorText(body) == QStringLiteral("voice_note_not_found");
}

} // namespace

QByteArray multipartBody(const QByteArray &boundary, const QByteArray &file)
{
    QByteArray body;
    // Room for everything around the file, so the buffer need not grow: with the 45-character
    // boundary made in upload(), the delimiters and headers take 196 bytes.
    body.reserve(file.size() + 256);
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"file\"; filename=\"voice.m4a\"\r\n");
    body.append("Content-Type: audio/mp4\r\n\r\n");
    body.append(file);
    // The line break before the closing delimiter belongs to the delimiter, not to the file, and
    // the two dashes at its end mark the last part.
    body.append("\r\n--").append(boundary).append("--\r\n");
    return body;
}

QCoro::Task<QString> upload(std::shared_ptr<OlvarSupabase> supabase, QString filePath, QString accessToken, Owner owner)
{
    // A fresh UUID each time makes it practically impossible for the recording to contain the
    // boundary, which would end the part early.
    const QByteArray boundary = "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw VoiceUploadError::readFile(file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();

    QUrl url = endpoint(*supabase, QStringLiteral("api/planner/voice/upload"));
    url.setQuery(QUrlQuery{{owner.queryItem, owner.id}});
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    std::optional<HttpAnswer> answer;
    try {
        HttpAnswer received = co_await sendHttp(supabase->client()->network(), request, QByteArrayLiteral("POST"),
                                                multipartBody(boundary, bytes), url.path(), std::chrono::seconds(60));
        answer = std::move(received);
    } catch (const BackendError &error) {
        throw VoiceUploadError::network(QString::fromUtf8(error.what()));
    }
    // The status is checked before the body is parsed, so an error answer keeps its status and
    // body for the caller's log and retry decision.
    if (!WebApiCall::isSuccess(answer->status))
        throw VoiceUploadError::http(answer->status, answer->body);
    // A body that is not JSON yields an empty object here, so it ends in the same decode error as
    // an answer without an address.
    const QJsonValue data = QJsonDocument::fromJson(answer->body).object().value(QStringLiteral("data"));
    const QJsonValue address = data.toObject().value(QStringLiteral("url"));
    if (!data.isObject() || !address.isString())
        throw VoiceUploadError::decode(QStringLiteral("the answer holds no data.url"));
    // Only an address on the media host is ever stored in a row or played.
    if (!MediaURL::isTrusted(address.toString()))
        throw VoiceUploadError::decode(QStringLiteral("the stored file is not on the media host"));
    co_return address.toString();
}

QCoro::Task<QString> uploadWithRetry(std::shared_ptr<OlvarSupabase> supabase, QString filePath, QString accessToken,
                                     Owner owner)
{
    try {
        const QString url = co_await upload(supabase, filePath, accessToken, owner);
        co_return url;
    } catch (const VoiceUploadError &error) {
        if (!error.isTransient())
            throw;
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("upload transient failure [%1] — retrying once").arg(error.stage());
    }
    // The wait and the second try stand outside the handler because C++ does not allow co_await
    // inside a catch block.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1200));
    // This try reads the file again under a new boundary, and its failure goes to the caller,
    // transient or not.
    const QString url = co_await upload(supabase, filePath, accessToken, owner);
    co_return url;
}

QCoro::Task<bool> deleteViaServer(std::shared_ptr<OlvarSupabase> supabase, CardVoiceNote note)
{
    QString token;
    try {
        token = co_await WebApiCall::accessToken(supabase->client());
    } catch (const std::exception &) {
        co_return false;
    }
    const QUrl url = endpoint(
        *supabase, QStringLiteral("api/planner/cards/") + note.cardId + QStringLiteral("/voice-notes/") + note.id);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::optional<HttpAnswer> answer;
    try {
        HttpAnswer received = co_await sendHttp(supabase->client()->network(), request, QByteArrayLiteral("DELETE"),
                                                QByteArray(), url.path(), std::chrono::seconds(30));
        answer = std::move(received);
    } catch (const BackendError &error) {
        qCCritical(lcVoiceNotes).noquote()
            << QStringLiteral("delete via server unreachable: %1 — falling back").arg(QString::fromUtf8(error.what()));
        co_return false;
    }
    // A note the web API does not know counts as deleted, so repeating a delete gives the same
    // result. The status 404 alone is not enough.
    if (WebApiCall::isSuccess(answer->status) || (answer->status == 404 && meansNoSuchNote(answer->body)))
        co_return true;
    // The body is filled in last, so a "%1" inside it is not taken for a placeholder.
    qCCritical(lcVoiceNotes).noquote() << QStringLiteral("delete via server failed HTTP %1: %2 — falling back")
                                              .arg(answer->status)
                                              .arg(leadingText(answer->body, 200));
    co_return false;
}

} // namespace VoiceUpload
