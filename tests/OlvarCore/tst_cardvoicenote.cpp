/*
 * Checks that a voice note record reads from a JSON row, writes back only the keys it has values
 * for, and equals the same note built in code. All tests start from one complete row and change
 * single columns of it, so each failure points at one column.
 */
#include "OlvarCore/Model/CardVoiceNote.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// The row is built once and shared as a constant, so tests work on the values returned by edited()
// and cannot disturb each other.
const QJsonObject &voiceNoteRow()
{
    static const QJsonObject row = object(
        "{'id': 'vn1', 'url': 'https://x/a.m4a', 'position': 2, 'card_id': 'c1', 'board_id': 'b1', 'user_id': 'u1',"
        "'organization_id': 'o1', 'duration_seconds': 14, 'created_by': 'u2', 'created_at': 't0', 'updated_at': 't1'}");
    return row;
}
} // namespace

class TestCardVoiceNote : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data()
    {
        addEditColumns();
        // Sets id to the value it already has, which makes this the unchanged row.
        QTest::newRow("complete") << "id" << QJsonValue("vn1") << true;
        QTest::newRow("extra column") << "mime_type" << QJsonValue("audio/mp4") << true;
        QTest::newRow("missing position") << "position" << missing << false;
        // Numbers are not read from text, neither for the required position nor for the optional
        // duration.
        QTest::newRow("position as text") << "position" << QJsonValue("2") << false;
        QTest::newRow("null url") << "url" << QJsonValue() << false;
        // Null is accepted here because the duration is optional; the same null in url fails the
        // whole record.
        QTest::newRow("null duration") << "duration_seconds" << QJsonValue() << true;
        QTest::newRow("duration as text") << "duration_seconds" << QJsonValue("14") << false;
        QTest::newRow("missing updated_at") << "updated_at" << missing << false;
    }
    void decoding() { verifyEdit<CardVoiceNote>(voiceNoteRow()); }

    void encodingWritesOnlyPresentKeys()
    {
        // The unknown mime_type column is accepted when reading but not carried along, so the
        // written keys equal those of the original row.
        const CardVoiceNote full = Json::decodeValue<CardVoiceNote>(edited(voiceNoteRow(), "mime_type", "audio/mp4"));
        QCOMPARE(keys(encoded(full)), keys(voiceNoteRow()));
        QCOMPARE(Json::decodeValue<CardVoiceNote>(encoded(full)), full);

        // Absent optional values are left out when writing, not written as null.
        QJsonObject row = edited(voiceNoteRow(), "created_by", missing);
        row = edited(row, "organization_id", missing);
        const CardVoiceNote partial = Json::decodeValue<CardVoiceNote>(row);
        QCOMPARE(partial.durationSeconds, 14);
        QCOMPARE(keys(encoded(partial)),
                 keySet({"id", "url", "position", "card_id", "board_id", "user_id", "duration_seconds", "created_at",
                         "updated_at"}));

        const CardVoiceNote noDuration
            = Json::decodeValue<CardVoiceNote>(edited(voiceNoteRow(), "duration_seconds", QJsonValue()));
        QCOMPARE(noDuration.durationSeconds, std::nullopt);
        QVERIFY(!encoded(noDuration).contains("duration_seconds"));
    }

    void localConstructionMatchesDecoding()
    {
        // Many arguments are neighbouring strings, so a swapped pair would still compile; the
        // comparison with the decoded row catches it. Note that 14 is the duration and 2 the
        // position.
        const CardVoiceNote local("vn1", "c1", "b1", "u1", QString("o1"), "https://x/a.m4a", 14, 2, QString("u2"), "t0",
                                  "t1");
        QCOMPARE(local, Json::decodeValue<CardVoiceNote>(voiceNoteRow()));
        QCOMPARE(qHash(local), qHash(Json::decodeValue<CardVoiceNote>(voiceNoteRow())));
    }
};

QTEST_GUILESS_MAIN(TestCardVoiceNote)
#include "tst_cardvoicenote.moc"
