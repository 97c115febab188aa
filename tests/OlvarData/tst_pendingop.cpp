/*
 * Checks that a queued create survives being turned into JSON and back, and pins the layout of
 * that JSON. One fixed task record, with and without an organization, feeds both the round trip
 * and the layout test. A last table holds objects whose keys do not name exactly one kind and
 * expects decoding to throw.
 */
#include "OlvarData/PendingOps/PendingOp.h"

#include <QTest>

namespace {
PlannerTodo task()
{
    PlannerTodo todo;
    todo.id = "temp-1";
    todo.userId = "u1";
    todo.title = "Film intro";
    todo.plannedForDate = "2026-12-14";
    todo.dueDate = "2026-12-14T17:00:00Z";
    todo.reminderAt = "2026-12-14T16:30:00Z";
    todo.priority = TodoPriority::High;
    todo.createdAt = todo.updatedAt = "2026-12-13T10:00:00Z";
    return todo;
}
} // namespace

class TestPendingOp : public QObject
{
    Q_OBJECT

private slots:
    void everyKindSurvivesItsWireForm_data()
    {
        QTest::addColumn<PendingOp>("op");
        QTest::newRow("personal task") << PendingOp::todo(task());
        QTest::newRow("workspace task") << PendingOp::todo(task(), QString("org-1"));
        QTest::newRow("idea") << PendingOp::idea(
            PlannerIdea::temp("temp-2", "u1", "Hook", "note", ContentPlatform::Tiktok, {"t1"}, "c", "u"));
        QTest::newRow("card") << PendingOp::card(PlannerCard::temp("temp-3", "b1", "u1", std::nullopt, "Card",
                                                                   CardStatus::idea(), -1, ContentPlatform::Youtube,
                                                                   CardPriority::High, "c", "u"));
    }
    void everyKindSurvivesItsWireForm()
    {
        QFETCH(PendingOp, op);
        const QByteArray bytes = Json::encode(op);
        // The comparison uses PendingOp's own equality, so a field which that operator leaves out
        // could be lost without this test noticing.
        QCOMPARE(Json::decode<PendingOp>(bytes), op);
    }

    void theWireFormNamesTheKindAndNestsTheRecord()
    {
        const QJsonObject object = Json::encodeValue(PendingOp::todo(task(), QString("org-1"))).toObject();
        // keys() lists all keys, so a second key beside the kind fails here just as a wrong name
        // does.
        QCOMPARE(object.keys(), QStringList{"todo"});
        const QJsonObject payload = object.value("todo").toObject();
        QCOMPARE(payload.value("_0").toObject().value("title").toString(), QStringLiteral("Film intro"));
        QCOMPARE(payload.value("organization_id").toString(), QStringLiteral("org-1"));
        // Without an organization the key has to be absent altogether: a null value would still
        // make contains() true.
        QVERIFY(!Json::encodeValue(PendingOp::todo(task()))
                     .toObject()
                     .value("todo")
                     .toObject()
                     .contains("organization_id"));
    }

    void objectsWithoutExactlyOneKindAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("none") << QByteArray(R"({"other":{}})");
        // Both kinds are known ones, so the decoder must count the keys and may not settle for the
        // first it recognises.
        QTest::newRow("two") << QByteArray(R"({"idea":{"_0":{}},"card":{"_0":{}}})");
    }
    void objectsWithoutExactlyOneKindAreRefused()
    {
        QFETCH(QByteArray, json);
        try {
            Json::decode<PendingOp>(json);
            // Reached only if decode returned without throwing; without it the test would pass
            // with nothing checked.
            QFAIL("decoded");
        } catch (const Json::DecodeError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("Invalid number of keys found, expected one."),
                     error.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestPendingOp)
#include "tst_pendingop.moc"
