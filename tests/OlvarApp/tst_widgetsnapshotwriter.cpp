#include "OlvarApp/Shell/WidgetSnapshotWriter.h"
#include "tests/Support/AwaitTask.h"

#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/AppGroup/WidgetAuthStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
QList<PlannerTodo> todos(const QString &prefix, int count, bool done)
{
    QList<PlannerTodo> list;
    for (int i = 0; i < count; ++i) {
        PlannerTodo t;
        t.id = prefix + QString::number(i);
        t.title = t.id;
        t.priority = TodoPriority::Medium;
        if (done)
            t.completedAt = QStringLiteral("2026-03-10T07:00:00Z");
        list.append(t);
    }
    return list;
}

WidgetSnapshotSource source(int open, int done)
{
    WidgetSnapshotSource s;
    s.userID = QStringLiteral("u-1");
    s.hasTodosStore = true;
    s.openToday = todos(QStringLiteral("o"), open, false);
    s.completedToday = todos(QStringLiteral("d"), done, true);
    s.overdueCount = 2;
    s.hasBoardsStore = true;
    s.stageCounts = {{QStringLiteral("idea"), 3}, {QStringLiteral("review"), 1}};
    return s;
}

const QDateTime noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
} // namespace

class TestWidgetSnapshotWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_group;
    QString snapshotPath() const { return m_group.filePath(QStringLiteral("widget-snapshot.json")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("OLVAR_GROUP_DIR", m_group.path().toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void init()
    {
        WidgetSnapshotWriter::shared().clear();
        QFile::setPermissions(m_group.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void todayEntries_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("openEntries");
        QTest::addColumn<int>("doneEntries");
        QTest::newRow("15 open, 3 done") << 15 << 3 << 12 << 0;
        QTest::newRow("5 open, 10 done") << 5 << 10 << 5 << 7;
        QTest::newRow("none") << 0 << 0 << 0 << 0;
    }
    void todayEntries()
    {
        QFETCH(int, open);
        QFETCH(int, done);
        QFETCH(int, openEntries);
        QFETCH(int, doneEntries);
        const WidgetSnapshot s = WidgetSnapshotWriter::build(source(open, done), noon);
        QCOMPARE(s.openCount, open);
        QCOMPARE(s.doneCount, done);
        QCOMPARE(s.todayTodos.size(), openEntries + doneEntries);
        for (int i = 0; i < s.todayTodos.size(); ++i)
            QCOMPARE(s.todayTodos.at(i).isCompleted, i >= openEntries);
        QCOMPARE(s.todayKey, QStringLiteral("2026-03-10"));
        QCOMPARE(s.boardCounts.at(1).label, QStringLiteral("Review"));
        QCOMPARE(s.boardCounts.at(0).label, QStringLiteral("Ideas"));
    }

    void writesOnlyWhatChanged()
    {
        WidgetSnapshotWriter &writer = WidgetSnapshotWriter::shared();
        int reloads = 0;
        writer.reloadTimelines = [&] { ++reloads; };
        writer.refresh(source(2, 1), noon);
        QVERIFY2(writer.lastResult().startsWith(QStringLiteral("ok(")), qPrintable(writer.lastResult()));
        QCOMPARE(WidgetSnapshotStore::load()->openCount, 2);
        QCOMPARE(QFile::permissions(snapshotPath()) & 0x0077, QFileDevice::Permissions());
        QFile::remove(snapshotPath());
        writer.refresh(source(2, 1), noon.addSecs(60)); // only the time moved on
        QVERIFY(!QFile::exists(snapshotPath()));
        writer.refresh(source(2, 1), noon.addDays(1)); // a new day
        QVERIFY(QFile::exists(snapshotPath()));
        QCOMPARE(reloads, 2);
        writer.reloadTimelines = {};
    }

    void failedWriteIsRetried()
    {
        WidgetSnapshotWriter &writer = WidgetSnapshotWriter::shared();
        QFile::setPermissions(m_group.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFile f(m_group.filePath(QStringLiteral("probe"))); f.open(QIODevice::WriteOnly))
            QSKIP("the folder stays writable for this user (running as root)");
        writer.refresh(source(1, 0), noon);
        QVERIFY(writer.lastResult().startsWith(QStringLiteral("write-failed:")));
        QFile::setPermissions(m_group.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writer.refresh(source(1, 0), noon);
        QVERIFY(writer.lastResult().startsWith(QStringLiteral("ok(")));
    }

    void signedOutClearsAndNoStoreSkips()
    {
        WidgetSnapshotWriter &writer = WidgetSnapshotWriter::shared();
        await(SharedStore::saveAuth(SharedAuth(QStringLiteral("u"), QStringLiteral("k"), QStringLiteral("a"),
                                               QStringLiteral("r"), 1, QStringLiteral("u-1"))));
        writer.refresh(source(1, 0), noon);
        QVERIFY(await(WidgetAuthStore::load()).has_value());
        // The sign-in copy is never a plain file of the group folder.
        QVERIFY(!QFile::exists(m_group.filePath(QStringLiteral("widget-auth.json"))));

        WidgetSnapshotSource notReady = source(1, 0);
        notReady.hasTodosStore = false;
        QFile::remove(snapshotPath());
        writer.forgetDigest();
        writer.refresh(notReady, noon);
        QVERIFY(!QFile::exists(snapshotPath()));

        writer.refresh(source(1, 0), noon);
        writer.refresh(WidgetSnapshotSource{}, noon);
        QVERIFY(!QFile::exists(snapshotPath()));
        QVERIFY(!await(WidgetAuthStore::load()).has_value());
        await(SharedStore::clearAuth());
    }
};

QTEST_GUILESS_MAIN(TestWidgetSnapshotWriter)
#include "tst_widgetsnapshotwriter.moc"
