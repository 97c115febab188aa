/*
 * Checks which texts count as a calendar day key: ten UTF-16 units in the form year-month-day that
 * name a real date. Most rows vary one valid key by a single fault, and each goes through the same
 * one-line comparison.
 */
#include "OlvarCore/Rules/CardCalendarDateKey.h"

#include <QTest>

class TestCardCalendarDateKey : public QObject
{
    Q_OBJECT

private slots:
    void isDateKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "2024-03-07" << true;
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("29 February of a common year") << "2023-02-29" << false;
        QTest::newRow("31 April") << "2024-04-31" << false;
        // The calendar goes from 1 BC to AD 1 with no year 0, so year 1 is the earliest accepted.
        QTest::newRow("year 0") << "0000-01-01" << false;
        QTest::newRow("year 1") << "0001-01-01" << true;
        QTest::newRow("short month piece") << "2024-1-05" << false;
        // A plus sign may take the place of a leading digit as long as the piece keeps its width:
        // "+1" reads as month 1.
        QTest::newRow("plus in month") << "2024-+1-05" << true;
        QTest::newRow("plus in year") << "+999-01-05" << true;
        // Ten characters as well, but the month is a bare plus and the second dash comes one place
        // early.
        QTest::newRow("lone plus") << "2024-+-050" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
        QTest::newRow("day 00") << "2024-01-00" << false;
        QTest::newRow("slashes") << "2024/03/07" << false;
        QTest::newRow("time attached") << "2024-03-07T10:00" << false;
        QTest::newRow("trailing space") << "2024-03-07 " << false;
        QTest::newRow("minus in year") << "-024-03-07" << false;
        // Still ten units long, so the length does not rule it out; digits outside ASCII are
        // refused.
        QTest::newRow("full-width digit") << QString::fromUtf8("2024-03-0\uFF17") << false;
        // Ten characters as users count them, but more UTF-16 units: not a key either way.
        QTest::newRow("combining mark") << QString::fromUtf8("2024-03-07\u0301") << false;
        QTest::newRow("empty") << "" << false;
    }
    void isDateKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(CardCalendarRules::isDateKey(text), valid);
    }
};

QTEST_GUILESS_MAIN(TestCardCalendarDateKey)
#include "tst_cardcalendardatekey.moc"
