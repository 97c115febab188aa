/*
 * Puts the disk cache through real files in Qt's test folders: moving in what an earlier version
 * left, owner-only modes, the order of saves, loads and removals, and leaving unchanged content
 * alone; the last slot checks `FieldUpdate` patches apart from the disk. The slots run in the
 * order they are declared and share one folder, so `firstUseMovesEarlierCaches` has to come right
 * after `initTestCase` lays out the old files. Slots that save and then look at the file itself
 * call `waitForPendingWrites` in between, while `load` has to give the newest list without it.
 */
#include "OlvarData/Cache/FieldUpdate.h"
#include "OlvarData/Cache/JSONDiskCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {
struct Row
{
    QString id;
    qint64 n = 0;

    static Row fromJson(const Json::ObjectReader &r) { return {r.required<QString>("id"), r.required<qint64>("n")}; }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("id", id);
        w.write("n", n);
    }
    friend bool operator==(const Row &, const Row &) = default;
};

// A failed `QVERIFY` in here leaves this helper, not the test that called it, which goes on though
// it is marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestJsonDiskCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before any path is asked for: without it the two removals below would empty
        // the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QDir(data).removeRecursively();
        QDir(caches).removeRecursively();
        // Caches of an earlier version: an old folder whose boards file the new folder already has,
        // and a task snapshot lying in the cache folder itself.
        QVERIFY(QDir().mkpath(caches + "/OlvarCache"));
        QVERIFY(QDir().mkpath(data + "/OlvarCache"));
        writeFile(caches + "/OlvarCache/boards_u.json", "old");
        writeFile(caches + "/OlvarCache/ideas_u.json", R"([{"id":"i","n":1}])");
        writeFile(data + "/OlvarCache/boards_u.json", "new");
        writeFile(caches + "/olvar_todos_u.json", "[]");
    }

    void firstUseMovesEarlierCaches()
    {
        const std::optional<QString> folder = JSONDiskCache::directory();
        QVERIFY(folder);
        const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QFile kept(*folder + "/boards_u.json");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Both folders had this file; the one already in place is kept, and the old one goes with
        // its folder.
        QCOMPARE(kept.readAll(), QByteArray("new"));
        QVERIFY(QFile::exists(*folder + "/ideas_u.json"));
        QVERIFY(QFile::exists(*folder + "/olvar_todos_u.json"));
        QVERIFY(!QDir(caches + "/OlvarCache").exists());
        QVERIFY(!QFile::exists(caches + "/olvar_todos_u.json"));
    }

    void cachesAreTheUsersAlone()
    {
        // The folder existed before (made by an earlier version with the usual mode), and is narrowed.
        const std::optional<QString> folder = JSONDiskCache::directory();
        QVERIFY(folder);
        JSONDiskCache::save(QList<Row>{{"a", 1}}, QStringLiteral("private_u"));
        JSONDiskCache::waitForPendingWrites();
        const auto mode = [](const QString &path) {
            return QFile::permissions(path)
                & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser); // the owner's bits, twice over
        };
        // Compared whole, so one bit for the group or for others fails the test.
        QCOMPARE(mode(*folder + "/private_u.json"), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mode(*folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void saveThenLoadSeesTheLatestList()
    {
        for (int i = 0; i < 50; ++i)
            JSONDiskCache::save(QList<Row>{{"a", i}}, "rows_1");
        const auto rows = JSONDiskCache::load<Row>("rows_1");
        QVERIFY(rows);
        QCOMPARE(*rows, (QList<Row>{{"a", 49}}));
    }

    void keysWithSlashesShareAFile()
    {
        // "a/b" and "a_b" name the same file, so two different lists must not be kept under such a
        // pair.
        QCOMPARE(JSONDiskCache::fileName("a/b"), QStringLiteral("a_b.json"));
        JSONDiskCache::save(QList<Row>{{"x", 1}}, "a/b");
        QCOMPARE(JSONDiskCache::load<Row>("a_b"), std::optional<QList<Row>>(QList<Row>{{"x", 1}}));
    }

    void loadIsAllOrNothing()
    {
        QCOMPARE(JSONDiskCache::load<Row>("never_saved"), std::nullopt);
        // The second row's `n` is text, and that costs the whole list, the good first row too.
        JSONDiskCache::saveBytes("bad_tail", R"([{"id":"a","n":1},{"id":"b","n":"2"}])");
        QCOMPARE(JSONDiskCache::load<Row>("bad_tail"), std::nullopt);
    }

    // A start-up that saves what it just loaded writes nothing (nor waits for the disk); a change
    // is written.
    void onlyChangedContentIsWritten()
    {
        JSONDiskCache::save(QList<Row>{{"a", 1}}, "same");
        // A write still waiting would land after the time is set back and undo it.
        JSONDiskCache::waitForPendingWrites();
        const QString path = *JSONDiskCache::directory() + "/same.json";
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-30);
        const auto writtenAt = [&] { return QFileInfo(path).lastModified().toUTC(); };
        {
            // `ReadWrite` keeps the content, where `WriteOnly` would empty the file; the block
            // closes it before its time is read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        // The file system has to give the time back exactly, or the same check after the next save
        // would mean nothing.
        QCOMPARE(writtenAt(), longAgo);

        JSONDiskCache::save(QList<Row>{{"a", 1}}, "same");
        JSONDiskCache::waitForPendingWrites();
        QCOMPARE(writtenAt(), longAgo);

        JSONDiskCache::save(QList<Row>{{"a", 2}}, "same");
        JSONDiskCache::waitForPendingWrites();
        QVERIFY(writtenAt() > longAgo);
        QCOMPARE(JSONDiskCache::load<Row>("same"), std::optional<QList<Row>>(QList<Row>{{"a", 2}}));
    }

    void removeWinsOverEarlierWrites()
    {
        JSONDiskCache::save(QList<Row>{{"a", 1}}, "gone");
        JSONDiskCache::remove("gone");
        // No waiting in between: a save still on its way must not bring the list back.
        QCOMPARE(JSONDiskCache::load<Row>("gone"), std::nullopt);
        JSONDiskCache::remove("gone"); // removing twice is quiet
    }

    void fieldUpdatePatches()
    {
        QJsonObject patch;
        FieldUpdate<QString>::unchanged().writeTo(patch, "caption");
        QVERIFY(patch.isEmpty());
        FieldUpdate<QString>::clear().writeTo(patch, "caption");
        // A cleared field is an explicit null; a missing key would read as undefined, for which
        // `isNull` is false.
        QVERIFY(patch.value("caption").isNull());
        FieldUpdate<qint64>::set(3).writeTo(patch, "position");
        QCOMPARE(patch.value("position").toInteger(), 3);
    }
};

QTEST_GUILESS_MAIN(TestJsonDiskCache)
#include "tst_jsondiskcache.moc"
