#include "OlvarData/BrandedWebAuth/BrandedWebAuth.h"

#include <QTest>
#include <QUrlQuery>

class TestBrandedWebAuth : public QObject
{
    Q_OBJECT

private slots:
    void brandedURL_data();
    void brandedURL();
    void preflightReplacesTheWholeQuery();
};

void TestBrandedWebAuth::brandedURL_data()
{
    QTest::addColumn<QString>("authorize");
    QTest::addColumn<QString>("branded");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("expected"); // empty: not moved

    const QString query
        = QStringLiteral("?provider=google&redirect_to=olvarplanner%3A%2F%2Foauth-callback&code_challenge=abc");
    QTest::newRow("sign-in moves, query kept")
        << QStringLiteral("https://proj.backend.example/auth/v1/authorize") + query << "https://olvar.example"
        << "https://proj.backend.example" << QStringLiteral("https://olvar.example/auth/v1/authorize") + query;
    QTest::newRow("identity linking moves")
        << "https://proj.backend.example/auth/v1/user/identities/authorize?provider=google"
        << "https://olvar.example"
        << "https://proj.backend.example"
        << "https://olvar.example/auth/v1/user/identities/authorize?provider=google";
    QTest::newRow("other path stays") << "https://proj.backend.example/auth/v1/token?provider=google"
                                      << "https://olvar.example"
                                      << "https://proj.backend.example"
                                      << "";
    QTest::newRow("path compared exactly") << "https://proj.backend.example/auth/v1/Authorize"
                                           << "https://olvar.example"
                                           << "https://proj.backend.example"
                                           << "";
    QTest::newRow("host differs only in case") << "https://PROJ.backend.example/auth/v1/authorize"
                                               << "https://olvar.example"
                                               << "https://proj.Backend.example"
                                               << "https://olvar.example/auth/v1/authorize";
    QTest::newRow("another host stays") << "https://evil.example/auth/v1/authorize"
                                        << "https://olvar.example"
                                        << "https://proj.backend.example"
                                        << "";
    QTest::newRow("branded port replaces, credentials dropped, fragment kept")
        << "http://user:secret@127.0.0.1:5000/auth/v1/authorize?provider=apple#frag"
        << "http://localhost:8080/web"
        << "http://127.0.0.1:9999"
        << "http://localhost:8080/auth/v1/authorize?provider=apple#frag";
    QTest::newRow("branded base without port drops the port") << "http://127.0.0.1:5000/auth/v1/authorize"
                                                              << "https://olvar.example"
                                                              << "http://127.0.0.1"
                                                              << "https://olvar.example/auth/v1/authorize";
    QTest::newRow("branded base without host") << "https://proj.backend.example/auth/v1/authorize"
                                               << "/relative"
                                               << "https://proj.backend.example"
                                               << "";
}

void TestBrandedWebAuth::brandedURL()
{
    QFETCH(QString, authorize);
    QFETCH(QString, branded);
    QFETCH(QString, backend);
    QFETCH(QString, expected);
    const std::optional<QUrl> result = BrandedWebAuth::brandedURL(QUrl(authorize), QUrl(branded), QUrl(backend));
    if (expected.isEmpty()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->toString(QUrl::FullyEncoded), QUrl(expected).toString(QUrl::FullyEncoded));
}

void TestBrandedWebAuth::preflightReplacesTheWholeQuery()
{
    const std::optional<QUrl> probe = BrandedWebAuth::preflightURL(
        QUrl(QStringLiteral("https://olvar.example:8443/auth/v1/authorize?provider=apple&code_challenge=x")));
    QVERIFY(probe);
    QCOMPARE(probe->path(), QStringLiteral("/auth/v1/authorize"));
    QCOMPARE(probe->port(), 8443);
    const QList<QPair<QString, QString>> items = QUrlQuery(*probe).queryItems();
    const QList<QPair<QString, QString>> expected{{QStringLiteral("provider"), QStringLiteral("google")},
                                                  {QStringLiteral("preflight"), QStringLiteral("1")}};
    QCOMPARE(items, expected);
}

QTEST_GUILESS_MAIN(TestBrandedWebAuth)
#include "tst_brandedwebauth.moc"
