#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/RawConnection.h"

#include <QTest>

using namespace BackendFixture;

namespace {

QUrl serverUrl()
{
    return QUrl(info().url);
}

const QByteArray slowFunction = R"SQL(
CREATE OR REPLACE FUNCTION public.limits_sleep(seconds double precision) RETURNS integer LANGUAGE sql AS $$
  SELECT 1 FROM pg_sleep(seconds)
$$;
GRANT EXECUTE ON FUNCTION public.limits_sleep(double precision) TO anon, authenticated;
)SQL";

} // namespace

class ServerLimitsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { sql("SELECT pg_advisory_xact_lock(7345014);" + slowFunction); }

    // The header names the size; nothing of the body is ever sent, so only a refusal taken from the
    // header can answer. (Without the key, the refusal is for that, as early.)
    void oversizedBodiesAreRefusedFromTheirHeader_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("rows") << QByteArray("/rest/v1/planner_boards") << QByteArray("1073741824")
                              << QByteArray("PGRST413");
        QTest::newRow("sign-up") << QByteArray("/auth/v1/signup") << QByteArray("1048576")
                                 << QByteArray("request_too_large");
        QTest::newRow("no key, unknown path")
            << QByteArray("/nowhere") << QByteArray("1048576") << QByteArray("request_too_large");
    }

    void oversizedBodiesAreRefusedFromTheirHeader()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, length);
        QFETCH(QByteArray, code);
        RawConnection raw(serverUrl());
        raw.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + info().key.toUtf8()
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + length + "\r\n\r\n{");
        const QByteArray answer = raw.readToClose();
        QCOMPARE(statusOf(answer), 413);
        QVERIFY2(answer.contains(code), answer.constData());
    }

    // A chunked body says no size up front: it is counted as it arrives and refused once past the
    // limit, without waiting for its end.
    void chunkedBodiesAreCountedAsTheyArrive()
    {
        RawConnection raw(serverUrl());
        raw.write("POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + info().key.toUtf8()
                  + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk(16 * 1024, 'x');
        for (int i = 0; i < 8; ++i)
            raw.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        const QByteArray answer = raw.readToClose();
        QCOMPARE(statusOf(answer), 413);
    }

    void bodiesWithinTheLimitAreServed()
    {
        RawConnection raw(serverUrl());
        const QByteArray body = R"({"seconds":0})";
        raw.write("POST /rest/v1/rpc/limits_sleep HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: "
                  + info().key.toUtf8() + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                  + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
        const QByteArray answer = raw.readToClose();
        QCOMPARE(statusOf(answer), 200);
        QVERIFY2(answer.endsWith("\r\n\r\n1"), answer.constData());
    }

    void peersThatNeverFinishTheirHeaderAreDropped()
    {
        RawConnection raw(serverUrl());
        raw.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        const QByteArray answer = raw.readToClose();
        QVERIFY(answer.isEmpty() || statusOf(answer) >= 400);
        QCOMPARE(raw.socket.state(), QAbstractSocket::UnconnectedState);
    }

    // Requests that run for long hold their own connections and nobody else's, and are cancelled
    // at the statement time-out with the hosted service's SQLSTATE. Two of them, so that one may
    // be served on a network thread and the other by a worker.
    void slowRequestsStallOnlyThemselves()
    {
        QNetworkAccessManager manager;
        QNetworkRequest slowRequest(QUrl(info().url + QStringLiteral("/rest/v1/rpc/limits_sleep")));
        slowRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        slowRequest.setRawHeader("apikey", info().key.toUtf8());
        const std::unique_ptr<QNetworkReply> first(manager.post(slowRequest, QByteArrayLiteral(R"({"seconds":600})")));
        const std::unique_ptr<QNetworkReply> second(manager.post(slowRequest, QByteArrayLiteral(R"({"seconds":601})")));
        // The slow statements are running once PostgreSQL lists them.
        QTRY_COMPARE_WITH_TIMEOUT(sql("SELECT count(*)::text FROM pg_stat_activity WHERE query LIKE '%limits_sleep%' "
                                      "AND state = 'active' AND pid <> pg_backend_pid()")
                                      .value(0)
                                      .value(0),
                                  QStringLiteral("2"), 30000);
        for (int i = 0; i < 5; ++i) {
            const Reply quick = request("POST", info().url + QStringLiteral("/rest/v1/rpc/limits_sleep"),
                                        R"({"seconds":0})", keyHeaders());
            QCOMPARE(quick.status, 200);
            QVERIFY(!first->isFinished());
            QVERIFY(!second->isFinished());
        }
        for (QNetworkReply *slow : {first.get(), second.get()}) {
            QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 120000);
            const QJsonObject error = QJsonDocument::fromJson(slow->readAll()).object();
            QCOMPARE(error.value("code").toString(), QStringLiteral("57014"));
            QVERIFY(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 500);
        }
    }
};

QTEST_GUILESS_MAIN(ServerLimitsTest)
#include "tst_serverlimits.moc"
