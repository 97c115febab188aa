/*
 * Runs the update-gate checker against rows in the fixture's database and looks at its verdict,
 * its snooze and the time of its last check. A test inserts a gate under a fresh platform name and
 * builds a checker for that platform and a build number. Changing the row by SQL between two
 * checks tells a new fetch from a kept verdict: if the old verdict stands, nothing was fetched.
 */
#include "SignedInBackend.h"

#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"

#include <QTest>

namespace {
// A gate row of a platform of its own, so the suites never share one.
QString gatePlatform(bool force, int minimum, int recommended)
{
    // The clock keeps separate runs apart, and the counter keeps apart rows made within the same
    // millisecond.
    static int counter = 0;
    const QString platform = QStringLiteral("test-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++counter);
    BackendFixture::sql(
        "INSERT INTO public.app_version_gates (platform, minimum_build, force_enabled, "
        "recommended_build, latest_version, store_url, update_message, force_message) "
        "VALUES ($1, $2, $3, $4, '2.0', 'https://olvar.app/download', 'Update ready.', 'Update now.')",
        {platform.toUtf8(), QByteArray::number(minimum), force ? "true" : "false", QByteArray::number(recommended)});
    return platform;
}

void setForced(const QString &platform, bool force)
{
    BackendFixture::sql("UPDATE public.app_version_gates SET force_enabled = $2 WHERE platform = $1",
                        {platform.toUtf8(), force ? "true" : "false"});
}

const QUrl store("https://olvar.app/download");
} // namespace

class TestAppUpdateGateBackend : public QObject
{
    Q_OBJECT

private slots:
    void aForcedGateIsReadAndCheckedAgainEveryTime()
    {
        const QString platform = gatePlatform(true, 120, 130);
        // Build 119 is below both 120 and 130. While the gate is forced that makes the update
        // required; once it is lifted, the same build is still offered the recommended one.
        AppUpdateGateChecker checker(SignedInBackend::fixtureConfig(), platform, 119);
        QCoro::waitFor(checker.check(600));
        QCOMPARE(checker.verdict(), AppUpdateVerdict::updateRequired("2.0", "Update now.", store));
        QVERIFY(checker.lastCheck().isValid());
        // A snooze does not silence a required update, but it stays set and hides the optional one
        // further down.
        checker.setSnoozedThisLaunch(true);
        QVERIFY(checker.requiresUpdate());

        // Lifting the requirement shows at the next check, however soon.
        setForced(platform, false);
        QCoro::waitFor(checker.check(600));
        QCOMPARE(checker.verdict(), AppUpdateVerdict::updateAvailable("2.0", "Update ready.", store));
        QVERIFY(!checker.offersUpdate()); // snoozed for this launch
    }

    void anAvailableUpdateIsNotFetchedAgainWithinTheInterval()
    {
        const QString platform = gatePlatform(false, 120, 130);
        // Build 100 is below the minimum too, yet the verdict is only an available update: the
        // force flag decides, not the minimum alone.
        AppUpdateGateChecker checker(SignedInBackend::fixtureConfig(), platform, 100);
        QCoro::waitFor(checker.check(600));
        QCOMPARE(checker.verdict(), AppUpdateVerdict::updateAvailable("2.0", "Update ready.", store));
        QVERIFY(checker.offersUpdate());

        setForced(platform, true);
        // The row is forced by now, so an unchanged verdict proves that the interval of 600 held
        // the fetch back. An interval of 0 lets the next check through.
        QCoro::waitFor(checker.check(600));
        QCOMPARE(checker.verdict().kind, AppUpdateVerdict::Kind::UpdateAvailable);
        QCoro::waitFor(checker.check(0));
        QCOMPARE(checker.verdict().kind, AppUpdateVerdict::Kind::UpdateRequired);
    }

    void nothingChangesWithoutABuildNumberOrARow()
    {
        const QString platform = gatePlatform(true, 120, 130);
        // The platform has a forced row, so the up-to-date verdict comes from the build number 0
        // alone.
        AppUpdateGateChecker noBuild(SignedInBackend::fixtureConfig(), platform, qint64(0));
        QCoro::waitFor(noBuild.check(0));
        QVERIFY(!noBuild.lastCheck().isValid());
        QCOMPARE(noBuild.verdict(), AppUpdateVerdict::upToDate());

        AppUpdateGateChecker noRow(SignedInBackend::fixtureConfig(), "no-such-platform", 1);
        QCoro::waitFor(noRow.check(0));
        QVERIFY(!noRow.lastCheck().isValid());
        QCOMPARE(noRow.verdict(), AppUpdateVerdict::upToDate());
    }
};

QTEST_GUILESS_MAIN(TestAppUpdateGateBackend)
#include "tst_appupdategatebackend.moc"
