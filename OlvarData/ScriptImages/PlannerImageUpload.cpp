/*
 * Re-encodes a source picture as a PNG or JPEG small enough to send, and posts it for a card.
 * prepare() works without the network: it checks the source, then tries one rendering size after
 * another until an encoding fits the target. Its result goes to upload(), which obtains an access
 * token, sends one multipart request and returns the answer only if its fields have the right
 * types and isAcceptableAnswer() agrees. Failures detected here are thrown as UploadError, whose
 * kind selects the sentence for the user.
 */
#include "OlvarData/ScriptImages/PlannerImageUpload.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Media/MediaURL.h"
#include "OlvarData/ScriptImages/ImageContent.h"
#include "OlvarData/ScriptImages/ImageDecoding.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/HttpTransport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

using UploadError = PlannerImageUpload::UploadError;

// The platform's UUID text: 8-4-4-4-12 hexadecimal digits of either case, nothing else.
bool readsAsUuid(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The dashes follow groups of 8, 4, 4 and 4 digits: index 8, then 8 + 1 + 4 = 13, 18 and
        // 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// A decoded rendering of the first image, turned upright, its longer side at most `longest`.
QImage rendering(const QByteArray &source, const QByteArray &format, int longest)
{
    return ImageDecoding::upright(source, format, longest, PlannerImageUpload::pixelLimit);
}

std::optional<QByteArray> encode(const QImage &image, bool png)
{
    // A bare view of the pixels: no text chunks, no profile, none of the source's metadata.
    const QImage bare(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "jpeg");
    if (!png)
        writer.setQuality(PlannerImageUpload::quality);
    // The bare view borrows the pixels of `image`, which the caller keeps alive through this
    // write.
    if (!writer.write(bare))
        return std::nullopt;
    return bytes;
}

} // namespace

// description() reads the kind and the message, so both must be declared before m_what: members
// are initialised in order of declaration.
PlannerImageUpload::UploadError::UploadError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(description().toUtf8())
{ }

QString PlannerImageUpload::UploadError::description() const
{
    switch (m_kind) {
    case Kind::InvalidImage:
        return QStringLiteral("Choose a JPEG, PNG, HEIC, or WebP image.");
    case Kind::SourceTooLarge:
        return QStringLiteral("Choose an image smaller than 40 MB and 60 megapixels.");
    case Kind::UploadTooLarge:
        return QStringLiteral("This image is too large to upload. Choose a smaller image.");
    case Kind::InvalidResponse:
        return QStringLiteral("The image upload returned an invalid response. Try again.");
    // The one kind that uses the message given to the constructor.
    case Kind::Rejected:
        return m_message;
    }
    return {};
}

// Without a session, the backend client's network manager is used. It is reached through
// m_supabase because the parameter has been moved from by then, so m_supabase must be declared
// before m_session.
PlannerImageUpload::PlannerImageUpload(std::shared_ptr<OlvarSupabase> supabase, QNetworkAccessManager *session)
    : m_supabase(std::move(supabase))
    , m_session(session ? session : m_supabase->client()->network())
{ }

PlannerImageUpload::PreparedImage PlannerImageUpload::prepare(const QByteArray &source)
{
    if (source.size() > sourceByteLimit)
        throw UploadError(UploadError::Kind::SourceTooLarge);
    // The content decides, never a name: only the formats a script image may be reach a decoder.
    const std::optional<QByteArray> format = ImageContent::allowedFormat(source);
    if (!format)
        throw UploadError(UploadError::Kind::InvalidImage);
    // Measured before decoding, so an oversized picture is reported as too large; the decoder
    // would only return a null image, which reads as an invalid one.
    const QSize stored = ImageDecoding::storedSize(source, *format);
    if (stored.width() <= 0 || stored.height() <= 0)
        throw UploadError(UploadError::Kind::InvalidImage);
    // The same as width × height > limit, without the product.
    const qint64 h = stored.height();
    // At a limit of 60,000,000 and a height of 8000, q is 7500: a width of 7500 passes and 7501 is
    // too large.
    const qint64 q = h > pixelLimit ? 0 : pixelLimit / h;
    if (q < stored.width())
        throw UploadError(UploadError::Kind::SourceTooLarge);

    // Rendered ahead of the loop to tell a picture that cannot be decoded from one that merely
    // does not fit, and to settle the output format once. The loop reuses it for the first size.
    const QImage first = rendering(source, *format, ladder[0]);
    if (first.isNull())
        throw UploadError(UploadError::Kind::InvalidImage);
    // JPEG has no alpha channel, so a picture with one stays PNG at each size tried.
    const bool png = first.hasAlphaChannel();
    // The first encoding that fits wins, so the order of the ladder decides how much detail is
    // kept.
    for (const int longest : ladder) {
        // Later sizes are rendered from the source again, not from the previous rendering, so
        // scaling losses do not add up.
        const QImage image = longest == ladder[0] ? first : rendering(source, *format, longest);
        if (image.isNull())
            continue;
        const std::optional<QByteArray> encoded = encode(image, png);
        // A failed encoding is treated like one that is too big: the next size gets its chance.
        if (!encoded || encoded->size() > encodedTarget)
            continue;
        PreparedImage prepared;
        prepared.data = *encoded;
        prepared.filename = png ? QStringLiteral("image.png") : QStringLiteral("image.jpg");
        prepared.mimeType = png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
        // The size of the rendering sent, upright and scaled, not the stored size of the source.
        prepared.width = image.width();
        prepared.height = image.height();
        return prepared;
    }
    throw UploadError(UploadError::Kind::UploadTooLarge);
}

QByteArray PlannerImageUpload::multipartBody(const QByteArray &boundary, const PreparedImage &image)
{
    // Anything but "image/png" goes out labelled as JPEG; the filename in the prepared image is
    // not read here.
    const bool png = image.mimeType == QLatin1String("image/png");
    QByteArray body;
    body.reserve(image.data.size() + 256);
    body.append("--").append(boundary).append("\r\n");
    body.append(png ? "Content-Disposition: form-data; name=\"file\"; filename=\"image.png\"\r\n"
                    : "Content-Disposition: form-data; name=\"file\"; filename=\"image.jpg\"\r\n");
    body.append(png ? "Content-Type: image/png\r\n" : "Content-Type: image/jpeg\r\n");
    body.append("\r\n");
    body.append(image.data);
    // The line break before the closing delimiter belongs to the delimiter, not to the picture's
    // bytes. The two trailing dashes end the body.
    body.append("\r\n--").append(boundary).append("--\r\n");
    return body;
}

bool PlannerImageUpload::isAcceptableAnswer(const UploadedImage &image)
{
    if (!readsAsUuid(image.id) || image.width < 1 || image.height < 1)
        return false;
    const QUrl url(image.url, QUrl::StrictMode);
    // The path is compared in encoded form, so an escaped slash (%2F) does not pass for a real
    // one.
    return MediaURL::isTrusted(image.url) && url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/planner/"));
}

// The parameters are taken by value so that they survive each suspension; the object itself is not
// copied and must live until the task ends. The caller supplies the idempotency key, so a repeated
// attempt can carry the same one.
QCoro::Task<PlannerImageUpload::UploadedImage> PlannerImageUpload::upload(PreparedImage image, QString cardID,
                                                                          QUuid idempotencyKey) const
{
    // The id is joined into the path unescaped. A UUID has only hexadecimal digits and dashes, so
    // it cannot add a segment or a query.
    if (!readsAsUuid(cardID))
        throw UploadError(UploadError::Kind::InvalidResponse);
    if (image.data.size() > uploadCeiling)
        throw UploadError(UploadError::Kind::UploadTooLarge);
    const QString token = co_await WebApiCall::accessToken(m_supabase->client());
    const QUrl url = WebApiCall::url(m_supabase->config().apiBaseURL,
                                     QStringLiteral("api/planner/cards/") + cardID + QStringLiteral("/images"));
    // Fresh for each request, so a match inside the picture's bytes is very improbable. The header
    // and the body must use the same value.
    const QByteArray boundary = "OlvarImage-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Idempotency-Key", idempotencyKey.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const HttpAnswer answer = co_await sendHttp(m_session, request, QByteArrayLiteral("POST"),
                                                multipartBody(boundary, image), url.path(), std::chrono::seconds(90));
    // Tested before the success check, which would otherwise report status 0 as a rejection.
    if (answer.status == 0)
        throw UploadError(UploadError::Kind::InvalidResponse);
    if (!WebApiCall::isSuccess(answer.status)) {
        const std::optional<QString> message = WebApiCall::errorText(answer.body);
        throw UploadError(
            UploadError::Kind::Rejected,
            message.value_or(QStringLiteral("Couldn't upload the image. Check your connection and try again.")));
    }
    // A body that is not a JSON object, or lacks "data", ends up as an undefined value here and is
    // refused by the isObject() test below.
    const QJsonValue data = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("data"));
    const QJsonObject object = data.toObject();
    // toInteger() answers 0 for a number with a fraction: 3.5 is compared with 0 and refused,
    // while 800.0 equals 800 and passes.
    const auto isWhole
        = [](const QJsonValue &value) { return value.isDouble() && value.toDouble() == double(value.toInteger()); };
    if (!data.isObject() || !object.value(QStringLiteral("id")).isString()
        || !object.value(QStringLiteral("url")).isString() || !isWhole(object.value(QStringLiteral("width")))
        || !isWhole(object.value(QStringLiteral("height"))) || !isWhole(object.value(QStringLiteral("bytes"))))
        throw UploadError(UploadError::Kind::InvalidResponse);
    UploadedImage uploaded;
    uploaded.id = object.value(QStringLiteral("id")).toString();
    uploaded.url = object.value(QStringLiteral("url")).toString();
    uploaded.width = object.value(QStringLiteral("width")).toInteger();
    uploaded.height = object.value(QStringLiteral("height")).toInteger();
    uploaded.bytes = object.value(QStringLiteral("bytes")).toInteger();
    if (!isAcceptableAnswer(uploaded))
        throw UploadError(UploadError::Kind::InvalidResponse);
    co_return uploaded;
}
