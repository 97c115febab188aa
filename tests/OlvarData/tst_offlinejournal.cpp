/*
 * Tests a journal that keeps the latest text of a key on disk as a row of records: a write adds
 * one, a read gives the last whole one, and now and then the file starts again from its last
 * record. `scan` works on plain bytes, so the tests read the file themselves and check how many
 * records it holds and where the whole ones end. Each test has keys of its own, and the folder is
 * emptied once, before the first.
 */
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/OfflineJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

QString journalPath(const QString &key)
{
    return *JSONDiskCache::directory() + u'/' + OfflineJournal::fileName(key);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds bytes behind the journal's back, as a crash halfway through a write would leave them.
void appendBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestOfflineJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void theLastWriteIsReadBackAndTheFileIsTheOwnersAlone()
    {
        QVERIFY(!OfflineJournal::read("journal_fresh"));
        QVERIFY(OfflineJournal::write("journal_fresh", "[1]"));
        QVERIFY(OfflineJournal::write("journal_fresh", "[1,2]"));
        QCOMPARE(OfflineJournal::read("journal_fresh"), QByteArray("[1,2]"));
        // The owner's bits are left out of this mask, so what remains after `&` is what group and
        // others may do: nothing.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QCOMPARE(QFile::permissions(journalPath("journal_fresh")) & others, QFile::Permissions());
    }

    // A crash in the middle of an append leaves part of a record: it is ignored on read, the
    // records before it are not, and the next write replaces it.
    void aTornLastRecordIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("torn");
        const QByteArray whole = OfflineJournal::record("[\"third\"]");
        QTest::newRow("cut in the header") << whole.left(6);
        QTest::newRow("cut in the text") << whole.left(whole.size() - 3);
        QByteArray garbled = whole;
        // The length stays right, so the damage shows only in the content.
        garbled[garbled.size() - 2] = 'X';
        QTest::newRow("text not what was written") << garbled;
        // Taken for records without text, these zeros would make the read below come back empty
        // instead of with "second".
        QTest::newRow("zeros of a block never written") << QByteArray(4096, '\0');
    }

    void aTornLastRecordIsIgnored()
    {
        QFETCH(QByteArray, torn);
        // The row's name goes into the key, so each kind of damage gets a fresh file and the count
        // of 3 below holds.
        const QString key = QStringLiteral("journal_torn_") + QTest::currentDataTag();
        QVERIFY(OfflineJournal::write(key, "[\"first\"]"));
        QVERIFY(OfflineJournal::write(key, "[\"second\"]"));
        appendBytes(journalPath(key), torn);

        // Has to be set before the read that gives the warning; the test fails if no such message
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cut short"));
        QCOMPARE(OfflineJournal::read(key), QByteArray("[\"second\"]"));
        QVERIFY(OfflineJournal::write(key, "[\"fourth\"]"));
        const OfflineJournal::Scan scanned = OfflineJournal::scan(fileBytes(journalPath(key)));
        QCOMPARE(scanned.last, QByteArray("[\"fourth\"]"));
        // Whole records reach to the very end of the file, so nothing of the torn one is left; the
        // 3 are first, second and fourth.
        QCOMPARE(scanned.wholeEnd, fileBytes(journalPath(key)).size());
        QCOMPARE(scanned.records, 3);
    }

    // The file never grows without bound: it starts again from its last record once it has grown,
    // and as soon as nothing waits any more.
    void theFileIsCompactedAsItGrowsAndAsEntriesSettle()
    {
        const QString key = QStringLiteral("journal_typing");
        const QByteArray text(2000, 'a');
        for (int i = 0; i < 200; ++i)
            QVERIFY(OfflineJournal::write(key, "[\"" + text + QByteArray::number(i) + "\"]"));
        QCOMPARE(OfflineJournal::read(key), "[\"" + text + "199\"]");
        // Each text is over 2000 bytes, so 200 of them kept whole would take about 400 KB; under
        // 80 KB there is room for 40 at most.
        QVERIFY(QFileInfo(journalPath(key)).size() < 80 * 1024);

        QVERIFY(OfflineJournal::write(key, "[]"));
        // An empty list means nothing waits: the one record left is the "[]" itself.
        QCOMPARE(OfflineJournal::scan(fileBytes(journalPath(key))).records, 1);
        QCOMPARE(OfflineJournal::read(key), QByteArray("[]"));
    }

    // What an earlier version left in the caches' file still goes: it is read once, and lives in
    // the journal from then on.
    void anEarlierVersionsCacheFileIsTakenOverOnce()
    {
        const QString key = QStringLiteral("journal_earlier");
        JSONDiskCache::saveBytes(key, "[\"waiting since the upgrade\"]");
        JSONDiskCache::waitForPendingWrites();

        QCOMPARE(OfflineJournal::read(key), QByteArray("[\"waiting since the upgrade\"]"));
        QVERIFY(!JSONDiskCache::loadBytes(key));
        // The read alone moved the text: it is gone from the cache and already stands in the
        // journal, before any write.
        QCOMPARE(OfflineJournal::scan(fileBytes(journalPath(key))).last, QByteArray("[\"waiting since the upgrade\"]"));

        QVERIFY(OfflineJournal::write(key, "[]"));
        // The text taken over must not come back once the journal has a newer one.
        QCOMPARE(OfflineJournal::read(key), QByteArray("[]"));
    }
};

QTEST_GUILESS_MAIN(TestOfflineJournal)
#include "tst_offlinejournal.moc"
