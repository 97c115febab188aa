#include "OlvarData/AuthSession/AuthSession.h"

#include <QTest>

// A QUrl has lower-cased the scheme that the checks compare exactly, so it must not be accepted.
template<typename Url>
constexpr bool checksTake = requires(const Url &url)
{
    AuthSession::isOAuthCallback(url);
    AuthSession::isPasswordResetLink(url);
};
static_assert(checksTake<QString>);
static_assert(!checksTake<QUrl>);

class TestAuthSessionLinks : public QObject
{
    Q_OBJECT

private slots:
    void recognisesCallbacks_data();
    void recognisesCallbacks();
};

void TestAuthSessionLinks::recognisesCallbacks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("oauth");
    QTest::addColumn<bool>("reset");

    QTest::newRow("sign-in callback") << "olvarplanner://oauth-callback?code=abc" << true << false;
    QTest::newRow("host in capitals") << "olvarplanner://OAuth-Callback?code=abc" << true << false;
    QTest::newRow("reset link") << "olvarplanner://password-reset?code=abc" << false << true;
    QTest::newRow("scheme compared exactly") << "OlvarPlanner://oauth-callback?code=abc" << false << false;
    QTest::newRow("other scheme") << "https://oauth-callback/?code=abc" << false << false;
    QTest::newRow("deep link") << "olvarplanner://tasks/new" << false << false;
    QTest::newRow("no host") << "olvarplanner:oauth-callback" << false << false;
}

void TestAuthSessionLinks::recognisesCallbacks()
{
    QFETCH(QString, url);
    QFETCH(bool, oauth);
    QFETCH(bool, reset);
    QCOMPARE(AuthSession::isOAuthCallback(url), oauth);
    QCOMPARE(AuthSession::isPasswordResetLink(url), reset);
}

QTEST_GUILESS_MAIN(TestAuthSessionLinks)
#include "tst_authsessionlinks.moc"
