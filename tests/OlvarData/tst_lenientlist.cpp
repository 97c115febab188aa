// A list answer read into rows: from its text, every row is read as from the JSON value, and a
// row that does not decode costs that row only.

#include "OlvarData/Rows/LenientList.h"

#include "OlvarCore/Model/PlannerCard.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// `number` fills the last digit of the id, so it has to be 0 to 9 for the id to keep its length.
PlannerCard card(int number)
{
    PlannerCard card;
    card.id = QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(number);
    card.boardId = QStringLiteral("10000000-0000-0000-0000-000000000000");
    card.userId = QStringLiteral("20000000-0000-0000-0000-000000000000");
    card.title = QStringLiteral("Card %1 &amp; more").arg(number);
    card.position = number;
    return card;
}

QByteArray answer(const QList<PlannerCard> &cards)
{
    return Json::encode(cards);
}

QStringList ids(const QList<PlannerCard> &cards)
{
    QStringList ids;
    for (const PlannerCard &card : cards)
        ids.append(card.id);
    return ids;
}

// The callable hands over the parsed value; text that is no JSON array, such as an error object,
// gives a null value there.
QList<PlannerCard> fromText(const QByteArray &text)
{
    return LenientList::decodeText<PlannerCard>(text, [&] {
        return QJsonDocument::fromJson(text).isArray() ? QJsonValue(QJsonDocument::fromJson(text).array()) : QJsonValue();
    });
}

} // namespace

class TestLenientList : public QObject
{
    Q_OBJECT

private slots:
    void fromTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        const QList<PlannerCard> three{card(1), card(2), card(3)};
        QTest::newRow("every row reads") << answer(three) << ids(three);
        QByteArray broken = answer(three);
        // Finding the card's id first makes the next `"status":` the one of the second row; a miss
        // gives -1 and stops at the check below.
        const qsizetype second = broken.indexOf(card(2).id.toUtf8());
        const qsizetype status = broken.indexOf("\"status\":", second);
        QVERIFY(second > 0 && status > second);
        // `"status":` is 9 characters long, so the insert lands right after the colon:
        // `"status":X` becomes `"status":12,"was":X`. The text is still valid JSON, but that row's
        // status is now a number, which does not decode.
        broken.insert(status + 9, "12,\"was\":");
        QTest::newRow("one row does not decode") << broken << QStringList{card(1).id, card(3).id};
        QTest::newRow("no rows") << QByteArray("[]") << QStringList();
        QTest::newRow("an error, not a list") << QByteArray(R"({"message":"permission denied"})") << QStringList();
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QStringList();
    }

    void fromTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(fromText(text)), expected);
    }

    void theTextReadsAsTheJsonValueDoes()
    {
        const QList<PlannerCard> cards{card(1), card(2)};
        const QByteArray text = answer(cards);
        const QList<PlannerCard> fromValue
            = LenientList::decode<PlannerCard>(QJsonValue(QJsonDocument::fromJson(text).array()));
        QCOMPARE(fromText(text), fromValue);
        // Without this the two ways of reading could agree on the same wrong rows.
        QCOMPARE(fromValue, cards);
    }
};

QTEST_GUILESS_MAIN(TestLenientList)
#include "tst_lenientlist.moc"
