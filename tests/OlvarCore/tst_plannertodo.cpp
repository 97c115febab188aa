#include "OlvarCore/Json/OlvarJSON.h"
#include "OlvarCore/Model/PlannerTodo.h"
#include "OlvarCore/Rules/TodoCalendarDay.h"
#include "OlvarCore/Rules/TodoSorting.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Holds all 23 keys with non-null values: the 11 that are written for every open task and the 12
// optional ones. A new field belongs here too, or the round trip below will not cover it.
const QByteArray fullRow = R"({
    "id": "t1", "title": "Film intro", "description": "b-roll", "priority": 2,
    "recurrence": {"freq": "weekly", "interval": 1, "weekdays": [1, 4], "tz": "Europe/Berlin"},
    "user_id": "u1", "planned_for_date": "2024-03-07", "sort_order": 3,
    "completed_at": "2024-03-07T10:00:00Z", "due_date": "2024-03-09T23:30:00+00:00",
    "reminder_at": "2024-03-09T08:00:00Z", "reminder_notified_at": "2024-03-09T08:00:01Z",
    "gcal_sync_enabled": true, "gcal_event_id": "e1", "gcal_calendar_id": "c1",
    "gcal_sync_state": "synced", "gcal_synced_at": "2024-03-07T10:00:02Z", "gcal_last_error": "none",
    "recurrence_series_id": "s1", "recurrence_index": 4, "recurrence_next_id": "t2",
    "created_at": "2024-03-01T09:00:00Z", "updated_at": "2024-03-07T10:00:00Z"
})";

QJsonObject fullObject()
{
    // Qt gives an empty object when the text does not parse, so a typo in the row shows up as
    // missing keys rather than as a parse error.
    return QJsonDocument::fromJson(fullRow).object();
}

PlannerTodo decodeObject(const QJsonObject &object)
{
    return Json::decodeValue<PlannerTodo>(object);
}

PlannerTodo openTodo(const QString &id, TodoPriority priority, qint64 sortOrder, const QString &createdAt)
{
    PlannerTodo todo;
    todo.id = id;
    todo.priority = priority;
    todo.sortOrder = sortOrder;
    todo.createdAt = createdAt;
    return todo;
}

QStringList ids(const QList<PlannerTodo> &todos)
{
    QStringList result;
    for (const PlannerTodo &todo : todos)
        result.append(todo.id);
    return result;
}

} // namespace

class TestPlannerTodo : public QObject
{
    Q_OBJECT

private slots:
    void fullRowRoundTrips()
    {
        const PlannerTodo todo = OlvarJSON::decode<PlannerTodo>(fullRow);
        QCOMPARE(todo.priority, TodoPriority::Medium);
        QCOMPARE(todo.gcalSyncState, GcalSyncState::Synced);
        QCOMPARE(todo.recurrence->weekdays, QList<qint64>({1, 4}));
        QCOMPARE(todo.recurrenceIndex, 4);
        // Objects are compared by key and value, so key order and spacing in the source text do
        // not matter. A key lost in either decoding or encoding fails here.
        QCOMPARE(Json::encodeValue(todo).toObject(), fullObject());
        QCOMPARE(OlvarJSON::decode<PlannerTodo>(OlvarJSON::encode(todo)), todo);
        QCOMPARE(qHash(todo), qHash(OlvarJSON::decode<PlannerTodo>(fullRow)));
    }

    void openTaskWritesOnlyItsRequiredKeys()
    {
        QJsonObject object = fullObject();
        // Null is read as absent, and an absent optional is left out when writing instead of being
        // written as null. The 23 keys minus these 12 leave the 11 expected below, listed
        // alphabetically as keys() returns them.
        for (const char *key : {"recurrence", "completed_at", "due_date", "reminder_at", "reminder_notified_at",
                                "gcal_event_id", "gcal_calendar_id", "gcal_synced_at", "gcal_last_error",
                                "recurrence_series_id", "recurrence_index", "recurrence_next_id"})
            object.insert(QLatin1StringView(key), QJsonValue::Null);
        const QJsonObject written = Json::encodeValue(decodeObject(object)).toObject();
        QCOMPARE(written.keys(),
                 QStringList({"created_at", "description", "gcal_sync_enabled", "gcal_sync_state", "id",
                              "planned_for_date", "priority", "sort_order", "title", "updated_at", "user_id"}));
    }

    void strictReading_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        QTest::newRow("description missing") << "description" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("description null") << "description" << QJsonValue(QJsonValue::Null);
        QTest::newRow("sort order as text") << "sort_order" << QJsonValue("3");
        // Whole numbers are required: 3.5 is refused, not rounded to 3 or 4.
        QTest::newRow("sort order fraction") << "sort_order" << QJsonValue(3.5);
        QTest::newRow("sync flag as number") << "gcal_sync_enabled" << QJsonValue(1);
        // An unknown sync state is an error, unlike an unknown priority number, which lenientParts
        // expects to become None.
        QTest::newRow("unknown sync state") << "gcal_sync_state" << QJsonValue("paused");
        // Optional means absent or null is fine. A value that is there must still have the right
        // type.
        QTest::newRow("optional of wrong type") << "due_date" << QJsonValue(5);
        QTest::newRow("recurrence not an object") << "recurrence" << QJsonValue("daily");
        QTest::newRow("priority as text") << "priority" << QJsonValue("2");
    }
    void strictReading()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = fullObject();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        // The untouched row decodes, as fullRowRoundTrips shows, so an exception here comes from
        // the single key that was changed.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, decodeObject(object));
    }

    void lenientParts()
    {
        QJsonObject object = fullObject();
        object.insert("recurrence", QJsonValue::Null);
        // A number outside the known priorities falls back to None, so such a record stays
        // readable. Text in the same place still fails in strictReading.
        object.insert("priority", 9);
        object.insert("extra", "ignored");
        const PlannerTodo todo = decodeObject(object);
        QCOMPARE(todo.recurrence, std::nullopt);
        QCOMPARE(todo.priority, TodoPriority::None);

        // The top of the 64-bit range is an unknown priority, not a malformed record.
        const QByteArray largest
            = QJsonDocument(fullObject())
                  .toJson()
                  .replace(QByteArray("\"priority\""), QByteArray("\"priority\": 9223372036854775807, \"unused\""));
        // The number is spliced in as text. Replacing the key turns "priority": 2 into "priority":
        // 9223372036854775807, "unused": 2, so the old value lands under a key the decoder ignores
        // and the JSON stays valid.
        QCOMPARE(OlvarJSON::decode<PlannerTodo>(largest).priority, TodoPriority::None);
    }

    void overdue_data()
    {
        QTest::addColumn<QString>("planned");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("overdue");
        QTest::newRow("yesterday") << "2025-01-09" << false << true;
        // The planned day itself is not overdue; that starts the day after.
        QTest::newRow("today") << "2025-01-10" << false << false;
        QTest::newRow("tomorrow") << "2025-01-11" << false << false;
        // Completion wins over any past date.
        QTest::newRow("completed long ago") << "2024-12-01" << true << false;
        QTest::newRow("empty planned day") << "" << false << true;
    }
    void overdue()
    {
        QFETCH(QString, planned);
        QFETCH(bool, completed);
        QFETCH(bool, overdue);
        PlannerTodo todo;
        todo.plannedForDate = planned;
        if (completed)
            todo.completedAt = QString(); // presence alone counts
        QCOMPARE(todo.isCompleted(), completed);
        QCOMPARE(todo.isOverdue(QStringLiteral("2025-01-10")), overdue);
    }

    void decodingEntitiesTouchesTitleAndDescriptionOnly()
    {
        PlannerTodo todo = OlvarJSON::decode<PlannerTodo>(fullRow);
        todo.title = QStringLiteral("salt &amp; pepper");
        todo.description = QStringLiteral("5 &lt; 6");
        // Holds an entity as well, to prove that this field comes through undecoded.
        todo.gcalLastError = QStringLiteral("a &amp; b");
        const PlannerTodo decoded = todo.decodingHTMLEntities();
        QCOMPARE(decoded.title, QStringLiteral("salt & pepper"));
        QCOMPARE(decoded.description, QStringLiteral("5 < 6"));
        QCOMPARE(decoded.gcalLastError, QStringLiteral("a &amp; b"));
        QCOMPARE(decoded.createdAt, todo.createdAt);
    }

    void calendarSlot_data()
    {
        QTest::addColumn<std::optional<QString>>("dueDate");
        QTest::addColumn<QString>("planned");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("slot");
        const std::optional<QString> lateDue(QStringLiteral("2024-03-09T23:30:00+00:00"));
        QTest::newRow("due time, zone ahead") << lateDue << "2024-03-07" << QByteArray("Europe/Paris") << "2024-03-10";
        QTest::newRow("due time, UTC") << lateDue << "2024-03-07" << QByteArray("UTC") << "2024-03-09";
        QTest::newRow("no due time") << std::optional<QString>() << "2024-03-07" << QByteArray("UTC") << "2024-03-07";
        // A due date without a time is not used for placing; the planned day decides, here the 7th
        // and not the 9th.
        QTest::newRow("due time is a bare day")
            << std::optional<QString>("2024-03-09") << "2024-03-07" << QByteArray("UTC") << "2024-03-07";
        // The planned day is passed through unparsed, so even text that is no date comes back as
        // it was.
        QTest::newRow("malformed planned day kept")
            << std::optional<QString>() << "someday" << QByteArray("UTC") << "someday";
    }
    void calendarSlot()
    {
        QFETCH(std::optional<QString>, dueDate);
        QFETCH(QString, planned);
        QFETCH(QByteArray, zone);
        QFETCH(QString, slot);
        PlannerTodo todo;
        todo.plannedForDate = planned;
        todo.dueDate = dueDate;
        QCOMPARE(DateKey::calendarSlotDateKey(todo, Calendar::inZone(zone)), slot);
    }

    void defaultOrder()
    {
        PlannerTodo openLow = openTodo("open-none", TodoPriority::None, 9, "2024-03-09");
        PlannerTodo doneHigh = openTodo("done-high", TodoPriority::High, 0, "2024-01-01");
        doneHigh.completedAt = QStringLiteral("2024-03-01T00:00:00Z");
        PlannerTodo doneLow = openTodo("done-low", TodoPriority::Low, 0, "2024-01-01");
        doneLow.completedAt = QString();
        // Created later than manual-2 but with the smaller sort order, so sort order must outrank
        // the creation date.
        const PlannerTodo firstManual = openTodo("manual-1", TodoPriority::Medium, 1, "2024-03-09");
        const PlannerTodo secondManual = openTodo("manual-2", TodoPriority::Medium, 2, "2024-01-01");
        const PlannerTodo older = openTodo("older", TodoPriority::Medium, 2, "2024-01-01T00:00:00Z");
        const PlannerTodo newer = openTodo("newer", TodoPriority::Medium, 2, "2024-02-01T00:00:00Z");
        const PlannerTodo twin = openTodo("twin", TodoPriority::Medium, 2, "2024-02-01T00:00:00Z");

        QVERIFY(TodoSorting::defaultOrder(openLow, doneHigh));
        QVERIFY(!TodoSorting::defaultOrder(doneHigh, openLow));
        QVERIFY(TodoSorting::defaultOrder(doneHigh, doneLow));
        QVERIFY(TodoSorting::defaultOrder(firstManual, secondManual));
        QVERIFY(TodoSorting::defaultOrder(older, newer));
        // Equal keys give false in both directions, and an item is never before itself. Sort
        // algorithms need this strict ordering; a comparison that returned true for ties would
        // break them.
        QVERIFY(!TodoSorting::defaultOrder(newer, twin));
        QVERIFY(!TodoSorting::defaultOrder(twin, newer));
        QVERIFY(!TodoSorting::defaultOrder(twin, twin));

        // twin precedes newer here and, since they tie, also in the result: the sort is stable.
        // The order applied is open before done, then higher priority, smaller sort order and
        // older creation date.
        const QList<PlannerTodo> input{doneLow, twin, newer, openLow, doneHigh, older, secondManual, firstManual};
        QCOMPARE(ids(TodoSorting::sorted(input)),
                 QStringList({"manual-1", "manual-2", "older", "twin", "newer", "open-none", "done-high", "done-low"}));
        QCOMPARE(ids(input).first(), QStringLiteral("done-low")); // the argument is left alone
        QVERIFY(TodoSorting::sorted({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlannerTodo)
#include "tst_plannertodo.moc"
