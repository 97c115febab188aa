/*
 * Checks the three steps of the update check separately: reading the app's own build number,
 * turning a server answer into an AppVersionGate, and weighing that gate against the build to
 * reach a verdict. The cases that cannot be understood all end on the quiet side: a bad answer
 * gives no gate, an unusable store address gives "up to date", and an unreadable build number
 * gives 0. No network is involved, as status and body are passed in directly.
 */
#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
AppVersionGate gate(bool force, qint64 minimum, qint64 recommended,
                    const QString &storeURL = "https://olvar.app/download")
{
    AppVersionGate g;
    g.platform = "macos";
    g.forceEnabled = force;
    g.minimumBuild = minimum;
    g.recommendedBuild = recommended;
    g.latestVersion = "2.0";
    g.storeURL = storeURL;
    // The two messages differ so that a verdict shows which one it took: the forced text goes with
    // a required update, this one with an available update.
    g.updateMessage = "A new version is ready.";
    g.forceMessage = "Please update to keep going.";
    return g;
}

// Built rather than written out: moc reads "//" inside a raw string as a comment.
QByteArray rows(QJsonObject row)
{
    // Fills in the fields common to the answer rows, so the caller decides just whether store_url
    // is there. The row is then wrapped in an array, the shape in which the answer is expected.
    row.insert("platform", "macos");
    row.insert("minimum_build", 120);
    row.insert("force_enabled", true);
    row.insert("recommended_build", 130);
    return QJsonDocument(QJsonArray{row}).toJson();
}
const QJsonObject store{{"store_url", "https://olvar.app/download"}};
} // namespace

class TestAppUpdateGate : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<AppVersionGate>("row");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<AppUpdateVerdict>("expected");
        // Hides the JSON object of the same name above; within this function, store is the parsed
        // address that the verdicts carry.
        const QUrl store("https://olvar.app/download");
        const auto required = AppUpdateVerdict::updateRequired("2.0", "Please update to keep going.", store);
        const auto available = AppUpdateVerdict::updateAvailable("2.0", "A new version is ready.", store);
        // Both limits are exclusive. With force on, 119 is below 120 and must update; 120 is not,
        // but is still below 130, so an update is merely offered; 130 is up to date.
        QTest::newRow("forced below minimum") << gate(true, 120, 130) << qint64(119) << required;
        QTest::newRow("forced at minimum, below recommended") << gate(true, 120, 130) << qint64(120) << available;
        // With force off, falling below the minimum has no effect of its own: 100 gets the same
        // offer as any build below 130.
        QTest::newRow("not forced below minimum") << gate(false, 120, 130) << qint64(100) << available;
        QTest::newRow("at recommended") << gate(false, 120, 130) << qint64(130) << AppUpdateVerdict::upToDate();
        // Build 1 with force on would otherwise have to update. Without a usable web address there
        // is nowhere to send the user, so the verdict is "up to date" instead of a demand that
        // cannot be met.
        QTest::newRow("store scheme not a web address")
            << gate(true, 120, 130, "itms-apps://apps.apple.com/app/1") << qint64(1) << AppUpdateVerdict::upToDate();
        QTest::newRow("store URL does not parse")
            << gate(true, 120, 130, "http://exa mple.com") << qint64(1) << AppUpdateVerdict::upToDate();
        // QUrl turns the scheme into lower case when it parses, so this result depends on looking
        // at the address as it was written.
        QTest::newRow("scheme written in capitals")
            << gate(true, 120, 130, "HTTPS://olvar.app") << qint64(1) << AppUpdateVerdict::upToDate();
    }
    void verdicts()
    {
        QFETCH(AppVersionGate, row);
        QFETCH(qint64, build);
        QFETCH(AppUpdateVerdict, expected);
        QCOMPARE(AppUpdateGateChecker::verdict(row, build), expected);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasRow");
        QTest::newRow("200 with a row") << 200 << rows(store) << true;
        // The body is the same as in the accepted row, so the status alone decides: other success
        // codes do not count as 200.
        QTest::newRow("206") << 206 << rows(store) << false;
        QTest::newRow("304") << 304 << rows(store) << false;
        QTest::newRow("empty array") << 200 << QByteArray("[]") << false;
        QTest::newRow("row without store_url") << 200 << rows({}) << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasRow);
        QCOMPARE(AppUpdateGateChecker::gateFromAnswer(status, body).has_value(), hasRow);
    }

    void optionalTextsMayBeMissing()
    {
        const auto row = AppUpdateGateChecker::gateFromAnswer(200, rows(store));
        QVERIFY(row);
        // A missing text stays unset and does not become an empty string, so a caller can tell the
        // two apart.
        QCOMPARE(row->latestVersion, std::nullopt);
        QCOMPARE(row->updateMessage, std::nullopt);
        QCOMPARE(row->forceMessage, std::nullopt);
    }

    void buildNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("build");
        QTest::newRow("plain") << "142" << qint64(142);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        QTest::newRow("minus sign") << "-3" << qint64(-3);
        // The whole text must be a number. Reading stops at nothing halfway: the result is 0, not
        // the leading 1.
        QTest::newRow("dotted") << "1.2.3" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("two signs") << "+-3" << qint64(0);
        QTest::newRow("space") << " 42" << qint64(0);
        // This is 2 to the power 63, one more than a qint64 can hold. It gives 0 rather than
        // wrapping round or stopping at the largest value.
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(0);
    }
    void buildNumbers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, build);
        QCOMPARE(AppUpdateGateChecker::parseBuildNumber(text), build);
    }
};

QTEST_GUILESS_MAIN(TestAppUpdateGate)
#include "tst_appupdategate.moc"
