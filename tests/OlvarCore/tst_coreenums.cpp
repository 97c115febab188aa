/*
 * Checks how card status, the text enums and the to-do priority convert between JSON, raw text and
 * C++ values. Card status takes any JSON text as its key, while the other types refuse input they
 * cannot map by throwing Json::DecodeError. Qt Test runs each slot once per row of the matching
 * _data slot.
 */
#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/CoreEnums.h"

#include <QTest>

class TestCoreEnums : public QObject
{
    Q_OBJECT

private slots:
    void cardStatusIsAnOpenKey()
    {
        const auto review = Json::decode<CardStatus>("\"review\"");
        QCOMPARE(review.rawValue, QStringLiteral("review"));
        // An unknown key decodes without error and keeps its text; it just isn't one of the
        // built-ins.
        QVERIFY(!review.isBuiltin());
        QCOMPARE(Json::decode<CardStatus>("\"\"").rawValue, QString());
        QVERIFY(!CardStatus::archived().isBuiltin());
        QVERIFY(CardStatus::idea().isBuiltin());
        // Keys compare case-sensitively, so "Idea" is a different, non-built-in status.
        QVERIFY(!CardStatus(QStringLiteral("Idea")).isBuiltin());
        QVERIFY(CardStatus(QStringLiteral("Idea")) != CardStatus::idea());
        // The five built-ins plus archived, which comes last, make six.
        QCOMPARE(CardStatus::allCases().size(), 6);
        QCOMPARE(CardStatus::allCases().last(), CardStatus::archived());
        QCOMPARE(CardStatus::builtins().size(), 5);
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<CardStatus>("3"));
    }

    void textEnums_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("urgent") << QByteArray("\"urgent\"") << true;
        QTest::newRow("upper case") << QByteArray("\"URGENT\"") << false;
        QTest::newRow("unknown") << QByteArray("\"soon\"") << false;
        QTest::newRow("number") << QByteArray("1") << false;
    }
    void textEnums()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        // Decoding may throw or return, so the expectation is tested on both paths: "urgent" must
        // not throw, and "soon" must not decode.
        try {
            QCOMPARE(Json::decode<CardPriority>(json), CardPriority::Urgent);
            QVERIFY(decodes);
        } catch (const Json::DecodeError &e) {
            QVERIFY(!decodes);
        }
    }

    void rawValues()
    {
        QCOMPARE(Json::decode<IdeaSource>("\"extension\""), IdeaSource::ExtensionApp);
        QCOMPARE(Json::encode(IdeaSource::ExtensionApp), QByteArray("\"extension\""));
        QCOMPARE(toRaw(ScriptVersionField::ShootNotes), QStringLiteral("shoot_notes"));
        QCOMPARE(fromRaw<ContentType>(u"reel"), ContentType::Reel);
        // Raw text must match exactly; a capital O gives nullopt instead of falling back to Other.
        QCOMPARE(fromRaw<ContentPlatform>(u"Other"), std::nullopt);
        QCOMPARE(allCases<ContentPlatform>().size(), 7);
        QCOMPARE(allCases<ContentType>().last(), ContentType::Other);
    }

    void todoPriority_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("expected"); // -1: fails
        // Whole numbers outside the known range become None, whereas input of the wrong kind
        // throws.
        QTest::newRow("7 is none") << QByteArray("7") << 0;
        QTest::newRow("-1 is none") << QByteArray("-1") << 0;
        QTest::newRow("2 is medium") << QByteArray("2") << 2;
        QTest::newRow("text fails") << QByteArray("\"2\"") << -1;
        QTest::newRow("fraction fails") << QByteArray("1.5") << -1;
        QTest::newRow("null fails") << QByteArray("null") << -1;
    }
    void todoPriority()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        try {
            QCOMPARE(int(Json::decode<TodoPriority>(json)), expected);
        } catch (const Json::DecodeError &) {
            QCOMPARE(expected, -1);
        }
        QVERIFY(TodoPriority::High > TodoPriority::Medium);
        QCOMPARE(label(TodoPriority::None), QStringLiteral("None"));
        QCOMPARE(Json::encode(TodoPriority::High), QByteArray("3"));
    }
};

QTEST_GUILESS_MAIN(TestCoreEnums)
#include "tst_coreenums.moc"
