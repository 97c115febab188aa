// The real program under Xvfb with a session bus and an accessibility bus of its own, driven only
// through that bus (pyatspi, as a screen reader sees it): it signs in, makes a board and a card,
// moves the card to another stage from the tile's menu, opens it and renames it; and no screen on
// the way has a control that takes the keyboard without a name. The server is asked afterwards
// whether the card really moved and was renamed.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramEnvironment.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The card's stage once its title is the renamed one, or nothing.
QString stageOfRenamed(const QString &userId, const QString &title)
{
    const QList<QStringList> rows
        = BackendFixture::sql("SELECT status FROM public.planner_cards WHERE user_id = $1::uuid AND title = $2",
                              {userId.toUtf8(), title.toUtf8()});
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

} // namespace

class TestRealBinaryAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing = ScriptOnScreen::missing())
            QSKIP(qPrintable(*missing));
    }

    void screenReaderWalksThroughABoard()
    {
        QTemporaryDir home;
        const BackendFixture::Info backend = BackendFixture::info();
        const QString password = QStringLiteral("read aloud");
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("a11y"), password);
        const QString newTitle = QStringLiteral("Renamed by a screen reader");
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));

        QProcessEnvironment env = signInEnvironment(home.path(), backend, user.email, password);
        env.insert(QStringLiteral("NEW_TITLE"), newTitle);
        env.insert(QStringLiteral("FLAGS"), flags);

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 1000), QStringLiteral("accessibility_walk.py")));
        QDeadlineTimer deadline(540000);
        bool saved = false;
        while (run.isRunning() && !deadline.hasExpired()) {
            run.waitForFinished(500);
            // The walk waits for the new title to reach the server before it ends the program.
            if (!saved && QFile::exists(flags + QStringLiteral("/renamed"))
                && !stageOfRenamed(user.id, newTitle).isEmpty()) {
                saved = true;
                QFile flag(flags + QStringLiteral("/saved"));
                QVERIFY(flag.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray output = run.finish();
        // The walk's own account, whole: what it did and every control it found without a name.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");
        QCOMPARE(stageOfRenamed(user.id, newTitle), QStringLiteral("scripting"));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryAccessibility)
#include "tst_realbinaryaccessibility.moc"
