// The media host and the planner's upload routes, spoken to as raw HTTP and HTTPS.
#include "BackendFixture.h"
#include "tests/Support/ClaimedPng.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

QByteArray form(const QByteArray &boundary, const QByteArray &field, const QByteArray &data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field
        + "\"; filename=\"voice.m4a\"\r\nContent-Type: audio/mp4\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
}

BackendFixture::Reply upload(const QByteArray &token, const QByteArray &body)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=b-1"}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    return BackendFixture::request("POST", BackendFixture::info().url + "/api/planner/voice/upload", body, headers);
}

// A GET over https that trusts only the media host's own authority.
QPair<int, QByteArray> fetch(const QString &url, bool trustAuthority = true)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (trustAuthority)
        tls.setCaCertificates(QSslCertificate::fromPath(BackendFixture::info().mediaCaFile));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

} // namespace

class TestMediaHost : public QObject
{
    Q_OBJECT

private slots:
    void recordingsAreStoredAndServedOverHttps()
    {
        const BackendFixture::User user = BackendFixture::signedInUser("media-host");
        QCOMPARE(upload({}, form("b-1", "file", "audio")).status, 401);
        QCOMPARE(upload(user.accessToken, form("b-1", "other", "audio")).status, 400);
        QCOMPARE(upload(user.accessToken, "--b-1\r\nbroken").status, 400);

        const BackendFixture::Reply stored
            = upload(user.accessToken, form("b-1", "file", QByteArray("a\0b\r\n--b-2", 10)));
        QCOMPARE(stored.status, 200);
        const QString url = stored.object().value("data").toObject().value("url").toString();
        QVERIFY2(url.startsWith(BackendFixture::info().mediaUrl + "/planner/"), qPrintable(url));
        QCOMPARE(fetch(url), qMakePair(200, QByteArray("a\0b\r\n--b-2", 10)));
        // Only the https host serves files; the API port over plain http does not.
        const QString name = url.mid(url.lastIndexOf(u'/') + 1);
        QCOMPARE(BackendFixture::request("GET", BackendFixture::info().url + "/media/" + name).status, 404);

        // Without the authority trusted the host's certificate is refused, as it should be.
        QCOMPARE(fetch(url, false).first, 0);
        // Only names the server made are served, and only under /planner/.
        QCOMPARE(fetch(BackendFixture::info().mediaUrl + "/planner/..%2Finfo.json").first, 404);
        QCOMPARE(fetch(BackendFixture::info().mediaUrl + "/planner/../media-key.pem").first, 404);
        QCOMPARE(fetch(BackendFixture::info().mediaUrl + "/").first, 404);
    }

    // A small file whose header claims a huge picture is refused before anything is stored.
    void picturesPastThePixelLimitAreRefused()
    {
        const BackendFixture::User user = BackendFixture::signedInUser("media-pixels");
        const QByteArray png = TestImages::claimedPng(20000, 20000);
        const QByteArray body = "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n"
            + png + "\r\n--b-1--\r\n";
        const BackendFixture::Reply refused = BackendFixture::request(
            "POST", BackendFixture::info().url + "/api/planner/cards/8a3f2c1e-4b5d-4e6f-8a9b-0c1d2e3f4a5b/images", body,
            {{"Content-Type", "multipart/form-data; boundary=b-1"},
             {"Authorization", "Bearer " + user.accessToken},
             {"Idempotency-Key", "pixels-1"}});
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.object().value("error").toString(),
                 QStringLiteral("This image is too large to upload. Choose a smaller image."));
    }

    void theMediaHostSpeaksOnlyTls()
    {
        QTcpSocket socket;
        const QUrl media(BackendFixture::info().mediaUrl);
        socket.connectToHost(media.host(), quint16(media.port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /planner/x HTTP/1.1\r\nHost: x\r\n\r\n");
        socket.waitForReadyRead(3000);
        QVERIFY(!socket.readAll().startsWith("HTTP/"));
    }
};

QTEST_GUILESS_MAIN(TestMediaHost)
#include "tst_mediahost.moc"
