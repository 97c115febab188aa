/*
 * Checks the JSON form of a WidgetSnapshot, the labels for board statuses, and the store that
 * keeps the snapshot in a file in the group folder. Most cases start from sample(): it is written
 * and read back, or changed through edited() to see what the reader accepts. The store tests work
 * on one temporary folder, which initTestCase announces through OLVAR_GROUP_DIR before the other
 * slots run. They share that folder, so what one slot leaves there is visible to the next.
 */
#include "OlvarCore/AppGroup/WidgetSnapshot.h"
#include "tests/Support/UnreachableGroupFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
WidgetSnapshot sample()
{
    WidgetSnapshot s;
    // The quotes and the slash in the title are there for the escaping checks; the "escaped slash"
    // row needs a slash to replace.
    s.todayTodos = {{QStringLiteral("t-1"), QStringLiteral("Cut the \"intro\" / outro"), false, 3},
                    {QStringLiteral("t-2"), QStringLiteral("Post"), true, 0}};
    s.openCount = 1;
    s.doneCount = 1;
    s.overdueCount = 2;
    s.boardTitle = QStringLiteral("Launch");
    s.boardCounts = {{QStringLiteral("idea"), QStringLiteral("Ideas"), 4}};
    // The half second shows that the fraction survives writing and reading. It has an exact binary
    // form, so comparing for equality is sound.
    s.updatedAt = 1767225600.5;
    s.userID = QStringLiteral("u-1");
    s.todayKey = QStringLiteral("2026-01-01");
    return s;
}

// The sample's JSON with one change made by hand, as another program might leave it.
QByteArray edited(const std::function<void(QJsonObject &)> &edit)
{
    // Starting from the real writer's output means that a row differs from a readable snapshot by
    // its one edit, so a refusal can be put down to that edit.
    QJsonObject root = QJsonDocument::fromJson(sample().toJson()).object();
    edit(root);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
} // namespace

class TestWidgetSnapshotFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_group;
    // This must remain the file name the store uses. A missing file also loads as nothing, so with
    // another name the refusal checks below would no longer test the file's content.
    QString filePath() const { return m_group.filePath(QStringLiteral("widget-snapshot.json")); }

private slots:
    void initTestCase() { qputenv("OLVAR_GROUP_DIR", m_group.path().toUtf8()); }

    void roundTrip()
    {
        QCOMPARE(WidgetSnapshot::fromJson(sample().toJson()), sample());
        WidgetSnapshot empty = sample();
        empty.todayTodos.clear();
        empty.boardCounts.clear();
        empty.boardTitle.reset();
        const QJsonObject root = QJsonDocument::fromJson(empty.toJson()).object();
        // An unset title leaves its key out, whereas empty lists are still written as arrays. The
        // reader refuses a snapshot without the list keys, so the writer may not drop them.
        QVERIFY(!root.contains(QStringLiteral("boardTitle")));
        QVERIFY(root.value(QStringLiteral("todayTodos")).isArray());
        QVERIFY(root.value(QStringLiteral("boardCounts")).isArray());
        QVERIFY(!empty.toJson().contains('\n'));
        QCOMPARE(WidgetSnapshot::fromJson(empty.toJson()), empty);
    }

    void strictReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // These helpers return functions that keep the bare key pointer, so they must be given
        // string literals or other text that outlives the call.
        const auto remove = [](const char *key) { return [key](QJsonObject &o) { o.remove(QLatin1String(key)); }; };
        const auto set = [](const char *key, QJsonValue v) {
            return [key, v](QJsonObject &o) { o.insert(QLatin1String(key), v); };
        };
        const auto todo = [](const char *key, QJsonValue v) {
            return [key, v](QJsonObject &o) {
                QJsonArray todos = o.value(QStringLiteral("todayTodos")).toArray();
                QJsonObject first = todos.at(0).toObject();
                // An undefined value stands for "remove this field", which lets one helper cover
                // both a wrong type and a missing field.
                if (v.isUndefined())
                    first.remove(QLatin1String(key));
                else
                    first.insert(QLatin1String(key), v);
                todos[0] = first;
                o.insert(QStringLiteral("todayTodos"), todos);
            };
        };
        QTest::newRow("null board title") << edited(set("boardTitle", QJsonValue::Null)) << true;
        QTest::newRow("unknown key") << edited(set("theme", QStringLiteral("dark"))) << true;
        // JSON allows a slash to be written with a backslash before it, and both forms mean the
        // same title. The copy is needed because replace() changes the array in place.
        QTest::newRow("escaped slash") << QByteArray(sample().toJson()).replace("/", "\\/") << true;
        QTest::newRow("no todayKey") << edited(remove("todayKey")) << false;
        QTest::newRow("no todayTodos") << edited(remove("todayTodos")) << false;
        QTest::newRow("no boardCounts") << edited(remove("boardCounts")) << false;
        QTest::newRow("no updatedAt") << edited(remove("updatedAt")) << false;
        QTest::newRow("openCount as a string") << edited(set("openCount", QStringLiteral("3"))) << false;
        // A count with a fraction is refused rather than rounded or cut to 3.
        QTest::newRow("openCount with a fraction") << edited(set("openCount", 3.5)) << false;
        QTest::newRow("userID as a number") << edited(set("userID", 7)) << false;
        QTest::newRow("todayTodos an object") << edited(set("todayTodos", QJsonObject())) << false;
        QTest::newRow("boardTitle as a number") << edited(set("boardTitle", 1)) << false;
        QTest::newRow("isCompleted as a number") << edited(todo("isCompleted", 1)) << false;
        QTest::newRow("todo without title") << edited(todo("title", QJsonValue::Undefined)) << false;
        QTest::newRow("todo a string") << edited([](QJsonObject &o) {
            o.insert(QStringLiteral("todayTodos"), QJsonArray{QStringLiteral("t-1")});
        }) << false;
        // The status and label are valid, so the refusal comes from the count being text. One bad
        // entry makes the whole snapshot unreadable; it is not just skipped.
        QTest::newRow("count as a string") << edited([](QJsonObject &o) {
            o.insert(QStringLiteral("boardCounts"),
                     QJsonArray{QJsonObject{{"status", "idea"}, {"label", "Ideas"}, {"count", "4"}}});
        }) << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("{\"todayTodos\":") << false;
    }
    void strictReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const std::optional<WidgetSnapshot> read = WidgetSnapshot::fromJson(json);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(read->todayTodos, sample().todayTodos);
    }

    void statusLabels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("idea") << "idea" << "Ideas";
        QTest::newRow("scripting") << "scripting" << "Scripting";
        QTest::newRow("script_done") << "script_done" << "Scripted";
        QTest::newRow("in_production") << "in_production" << "Filming";
        QTest::newRow("in_editing") << "in_editing" << "Editing";
        QTest::newRow("archived") << "archived" << "Published";
        QTest::newRow("custom") << "review" << "Review";
        QTest::newRow("upper case") << "REVIEW" << "Review";
        QTest::newRow("underscores are no break") << "in_review" << "In_review";
        // The fixed labels are looked up with the key as written. IDEA is not found there, so it
        // is capitalised like a custom status and gives "Idea", not "Ideas".
        QTest::newRow("table is case-sensitive") << "IDEA" << "Idea";
        // A space, tab or line break starts a new word and is itself kept; the rest of each word
        // becomes lower case, so CUT turns into Cut.
        QTest::newRow("words") << "final CUT\tnow\nok" << "Final Cut\tNow\nOk";
        QTest::newRow("empty") << "" << "";
    }
    void statusLabels()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(widgetStatusLabel(key), label);
    }

    void storeSavesLoadsAndClears()
    {
        const QString word = WidgetSnapshotStore::save(sample());
        // On success the returned word carries the size of the JSON in bytes.
        QCOMPARE(word, QStringLiteral("ok(%1b)").arg(sample().toJson().size()));
        QCOMPARE(WidgetSnapshotStore::load(), sample());
        // The mask leaves the read bits for group and others, and neither may be set on the folder
        // that holds the snapshot.
        QCOMPARE(QFile::permissions(m_group.path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        WidgetSnapshotStore::clear();
        QVERIFY(!WidgetSnapshotStore::load());
        // Clearing a second time, with no file left, has to be harmless.
        WidgetSnapshotStore::clear();
    }

    void storeRefusesDamagedAndOversizedFiles()
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(edited([](QJsonObject &o) { o.remove(QStringLiteral("todayKey")); }));
        // Closing writes out what QFile still holds in its buffer, so that load() finds the
        // complete file.
        file.close();
        QVERIFY(!WidgetSnapshotStore::load());

        // A valid snapshot padded past 1 MiB with a key the reader would ignore.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(edited([](QJsonObject &o) {
            o.insert(QStringLiteral("padding"), QString(WidgetSnapshotStore::maxFileBytes, QLatin1Char('x')));
        }));
        file.close();
        QVERIFY(!WidgetSnapshotStore::load());
        // Leaves the folder without a snapshot for the slots that follow.
        QVERIFY(file.remove());
    }

    void noContainer()
    {
        // Stays in force until the end of this slot. The next one saves to the group folder again,
        // so the folder must be reachable by then.
        const UnreachableGroupFolder noFolder(m_group.path().toUtf8());
        QCOMPARE(WidgetSnapshotStore::save(sample()), QStringLiteral("no-container"));
        QVERIFY(!WidgetSnapshotStore::load());
        WidgetSnapshotStore::clear();
    }

    void failedWriteKeepsTheOldFile()
    {
        QCOMPARE(WidgetSnapshotStore::save(sample()).left(3), QStringLiteral("ok("));
        // Without write permission on the folder no file can be created in it or renamed into
        // place, which makes the second save fail while the first file stays readable.
        QFile::setPermissions(m_group.path(), QFile::ReadOwner | QFile::ExeOwner);
        // A failed check or a skip returns early, so the permissions are restored by a guard.
        // QTemporaryDir also needs a writable folder to delete its contents.
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(m_group.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        // Permission bits do not bind root. If a file can still be created, the failure this test
        // needs cannot be brought about, so it is skipped.
        if (QFile probe(m_group.filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("the folder stays writable for this user (running as root)");
        }
        WidgetSnapshot other = sample();
        // Differs from the sample's 1, so the final load shows which of the two snapshots is in
        // the file.
        other.openCount = 9;
        const QString word = WidgetSnapshotStore::save(other);
        // The prefix is 13 characters long, so a longer word means that some reason follows it.
        QVERIFY2(word.startsWith(QStringLiteral("write-failed:")) && word.size() > 13, qPrintable(word));
        QCOMPARE(WidgetSnapshotStore::load(), sample());
    }
};

QTEST_GUILESS_MAIN(TestWidgetSnapshotFile)
#include "tst_widgetsnapshotfile.moc"
