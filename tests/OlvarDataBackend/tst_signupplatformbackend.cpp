/*
 * Checks that a user's platform claim reaches their profile, is not repeated once accepted, and is
 * tried again after a failure. Each case awaits claimIfNeeded and then compares its traces: the
 * captured log, the profile row and the per-user flag in QSettings. Every case signs in users of
 * its own, because a flag set for one user stays set for the rest of the run.
 */
#include "LogCapture.h"
#include "SignedInBackend.h"

#include "OlvarData/SignupPlatform/SignupPlatform.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList claimOf(const QString &userID)
{
    return BackendFixture::sql("SELECT coalesce(signup_platform, ''), coalesce(signup_version, '<none>') "
                               "FROM public.profiles WHERE id = $1",
                               {userID.toUtf8()})
        .value(0);
}
} // namespace

class TestSignupPlatformBackend : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        // The application's settings, kept away from the real ones.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // Must run before the first QSettings object is made, since a path set later does not
        // affect existing objects.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    // The platform claimed is the one the program runs on.
    void aClaimIsSentOncePerUser()
    {
        SignedInBackend first("claim-a");
        SignedInBackend second("claim-b");
        LogCapture log("com.olvar.planner.SignupPlatform");

        QCoro::waitFor(SignupPlatform::claimIfNeeded(first.online, first.user.id));
        QCOMPARE(log.lines(), QStringList{"signup platform claim sent (linux)"});
        QCOMPARE(claimOf(first.user.id), (QStringList{"linux", "<none>"})); // no version: none sent
        QVERIFY(QSettings().value(SignupPlatform::claimedKey(first.user.id)).toBool());
        QVERIFY(!QSettings().contains(SignupPlatform::claimedKey(second.user.id)));

        // Claimed already: nothing is sent, so even an unreachable backend leaves no trace.
        log.clear();
        QCoro::waitFor(SignupPlatform::claimIfNeeded(first.offline(), first.user.id));
        QVERIFY(log.lines().isEmpty());
    }

    void anOfflineClaimIsTriedAgainLater()
    {
        SignedInBackend backend("claim-offline");
        LogCapture log("com.olvar.planner.SignupPlatform");

        QCoro::waitFor(SignupPlatform::claimIfNeeded(backend.offline(), backend.user.id));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("signup platform claim deferred: "));
        // No flag after a failure: this is what lets the next call send the claim.
        QVERIFY(!QSettings().contains(SignupPlatform::claimedKey(backend.user.id)));
        QCOMPARE(claimOf(backend.user.id).value(0), QString());

        QCoro::waitFor(SignupPlatform::claimIfNeeded(backend.online, backend.user.id));
        QCOMPARE(claimOf(backend.user.id).value(0), QStringLiteral("linux"));
    }

    void theVersionIsSentWhenTheApplicationHasOne()
    {
        SignedInBackend backend("claim-version");
        QCoreApplication::setApplicationVersion("3.1.4");
        QCoro::waitFor(SignupPlatform::claimIfNeeded(backend.online, backend.user.id));
        // The version is global to the process. It is cleared before the comparison, because a
        // failing QCOMPARE returns at once and would leave it set.
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(claimOf(backend.user.id), (QStringList{"linux", "3.1.4"}));
    }
};

QTEST_GUILESS_MAIN(TestSignupPlatformBackend)
#include "tst_signupplatformbackend.moc"
