/*
 * Drives PlannerImageUpload against the test backend and checks both ends of the exchange: what
 * the uploader returns or throws, and what the server then stores or answers. The helpers build a
 * prepared picture in memory, download a stored one, and turn a thrown upload error into a value
 * that can be compared. One case covers repeated and reused upload keys, the other covers
 * refusals. Each case signs in its own users and makes its own card, so neither depends on the
 * other having run.
 */
#include "CardStoresBackend.h"

#include "OlvarData/ScriptImages/PlannerImageUpload.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>

namespace {

using UploadError = PlannerImageUpload::UploadError;

// Encodes a 320 by 200 picture of one colour as PNG and passes it through prepare. Another colour
// gives other bytes, which is how the tests get a different picture for the same key.
PlannerImageUpload::PreparedImage picture(QColor colour)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return PlannerImageUpload::prepare(bytes);
}

// Downloads synchronously by running a local event loop until the reply finishes. Any network
// error gives an empty array, which can't equal the picture it is compared with.
QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits for an event loop, so the reply can still be read in the return statement.
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// Gives the upload error as a value, or nullopt when the upload succeeds. Only UploadError is
// caught; any other exception leaves the helper and fails the test.
std::optional<UploadError> failure(const PlannerImageUpload &uploader, const PlannerImageUpload::PreparedImage &image,
                                   const QString &card, QUuid key)
{
    try {
        await(uploader.upload(image, card, key));
    } catch (const UploadError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestScriptImageUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The same key with the same picture gives the same stored picture, served over https.
    void theUploadIsIdempotent()
    {
        SignedInBackend backend("image-upload");
        const QString card = CardStoresBackend::newCard(backend);
        const PlannerImageUpload uploader(backend.online);
        const PlannerImageUpload::PreparedImage image = picture(Qt::darkMagenta);
        // One key serves the first upload, its repeat and the attempt with another picture, so the
        // later results depend on what the server remembers about it.
        const QUuid key = QUuid::createUuid();

        const PlannerImageUpload::UploadedImage stored = await(uploader.upload(image, card, key));
        QVERIFY(stored.url.startsWith(BackendFixture::info().mediaUrl + "/planner/"));
        QCOMPARE(stored.width, 320);
        QCOMPARE(stored.height, 200);
        QCOMPARE(stored.bytes, image.data.size());
        QCOMPARE(fetch(stored.url), image.data);

        // The repeat writes the card's ID in upper case: letter case must not turn the same
        // request into a new upload.
        QCOMPARE(await(uploader.upload(image, card.toUpper(), key)), stored);
        QCOMPARE(
            BackendFixture::sql("SELECT count(*) FROM public.planner_script_images WHERE card_id = $1", {card.toUtf8()})
                .first()
                .first(),
            "1");

        // The key of one picture does not fetch another.
        const std::optional<UploadError> reused = failure(uploader, picture(Qt::yellow), card, key);
        QVERIFY(reused);
        QCOMPARE(reused->kind(), UploadError::Kind::Rejected);
        QCOMPARE(reused->description(), QStringLiteral("This upload key was already used for another picture."));
        // The yellow picture goes through under a fresh key, so the refusal above was due to the
        // key and not to the picture.
        QVERIFY(await(uploader.upload(picture(Qt::yellow), card, QUuid::createUuid())).id != stored.id);
    }

    void refusalsBeforeAndAfterSending()
    {
        SignedInBackend owner("image-owner");
        SignedInBackend viewer("image-viewer");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const QString card = CardStoresBackend::newCard(owner, workspace);

        const PlannerImageUpload asViewer(viewer.online);
        const std::optional<UploadError> refused = failure(asViewer, picture(Qt::red), card, QUuid::createUuid());
        QVERIFY(refused);
        QCOMPARE(refused->description(),
                 QStringLiteral("Only teammates who can edit this card can add pictures to its script."));

        PlannerImageUpload::PreparedImage oversized = picture(Qt::red);
        oversized.data = QByteArray(PlannerImageUpload::uploadCeiling + 1, 'x');
        // The uploader has only an offline connection here, yet the error is about size: the check
        // has to come before anything is sent.
        QCOMPARE(failure(PlannerImageUpload(owner.offline()), oversized, card, QUuid::createUuid())->kind(),
                 UploadError::Kind::UploadTooLarge);
        QCOMPARE(failure(PlannerImageUpload(owner.online), picture(Qt::red), "not-a-card", QUuid::createUuid())->kind(),
                 UploadError::Kind::InvalidResponse);

        // The server holds the same ceiling: one byte more is refused there too.
        const QByteArray boundary = "OlvarImage-test";
        PlannerImageUpload::PreparedImage tooMuch = picture(Qt::red);
        // Pads the PNG to exactly one byte over the ceiling: a picture of 1,000 bytes gets
        // uploadCeiling - 999 zero bytes.
        tooMuch.data += QByteArray(PlannerImageUpload::uploadCeiling + 1 - tooMuch.data.size(), '\0');
        // Posts the body directly, because the uploader would stop it first. The owner's token and
        // a new key leave size as the reason to refuse, and the boundary must be the same in body
        // and header.
        const BackendFixture::Reply reply
            = BackendFixture::request("POST", BackendFixture::info().url + "/api/planner/cards/" + card + "/images",
                                      PlannerImageUpload::multipartBody(boundary, tooMuch),
                                      {{"Authorization", "Bearer " + owner.user.accessToken},
                                       {"Idempotency-Key", QUuid::createUuid().toByteArray(QUuid::WithoutBraces)},
                                       {"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(reply.status, 413);
    }
};

QTEST_GUILESS_MAIN(TestScriptImageUpload)
#include "tst_scriptimageupload.moc"
