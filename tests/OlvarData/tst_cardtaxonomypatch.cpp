/*
 * Checks two pure functions with tables of rows: one turns changed tag lists into the JSON patch
 * for a card, the other turns a backend error into the message of a script lock. The patch is
 * compared as compact JSON text, so a missing key and an empty list are told apart. The lock
 * message is looked up by error code first and then cleaned of its prefix. The tests share no
 * state and can run in any order.
 */
#include "OlvarData/Boards/ScriptLinkLock.h"
#include "OlvarData/CardTaxonomy/CardTaxonomyPatch.h"

#include "Platform/BackendClient/BackendError.h"

#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

using Names = std::optional<QList<QString>>;
// No value means the list is left alone, while an empty list means it is cleared.
Q_DECLARE_METATYPE(Names)

class TestCardTaxonomyPatch : public QObject
{
    Q_OBJECT

private slots:
    void patch_data()
    {
        QTest::addColumn<Names>("tags");
        QTest::addColumn<Names>("savedTagIDs");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("neither") << Names() << Names() << QByteArray("{}");
        // Keys come out in alphabetical order, as QJsonObject sorts them, so saved_tag_ids stands
        // before tags.
        QTest::newRow("empty lists clear")
            << Names(QList<QString>{}) << Names(QList<QString>{}) << QByteArray(R"({"saved_tag_ids":[],"tags":[]})");
        QTest::newRow("ids trimmed, blank and repeated dropped")
            << Names() << Names(QList<QString>{" a ", "a", "", "b"}) << QByteArray(R"({"saved_tag_ids":["a","b"]})");
        QTest::newRow("names kept as typed")
            << Names(QList<QString>{" x", "x", "x"}) << Names() << QByteArray(R"({"tags":[" x","x","x"]})");
        // Holds 17 entries but 15 distinct ids, t0 to t14. Cleaning must come before the cut to
        // twelve: cutting first would end at t9 instead of t11.
        QList<QString> fifteen{"", "t0", "t0"};
        for (int i = 1; i < 15; ++i)
            fifteen << QStringLiteral("t%1").arg(i);
        QTest::newRow("twelve ids at most") << Names() << Names(fifteen)
                                            << QByteArray(R"({"saved_tag_ids":["t0","t1","t2","t3","t4","t5","t6",)"
                                                          R"("t7","t8","t9","t10","t11"]})");
    }

    void patch()
    {
        QFETCH(Names, tags);
        QFETCH(Names, savedTagIDs);
        QFETCH(QByteArray, expected);
        QCOMPARE(QJsonDocument(cardTaxonomyPatch(tags, savedTagIDs)).toJson(QJsonDocument::Compact), expected);
    }

    void lockMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // empty: not the lock
        const QString fallback = QStringLiteral("Someone is editing this script through its share link");
        QTest::newRow("prefix dropped") << "55P03"
                                        << "planner: Ana is editing"
                                        << "Ana is editing";
        QTest::newRow("only the prefix") << "55P03"
                                         << "planner: " << fallback;
        QTest::newRow("empty") << "55P03"
                               << "" << fallback;
        QTest::newRow("prefix in other case kept whole") << "55P03"
                                                         << "Planner: Ana"
                                                         << "Planner: Ana";
        QTest::newRow("other code") << "42501"
                                    << "planner: x"
                                    << "";
        QTest::newRow("no code") << ""
                                 << "planner: x"
                                 << "";
    }

    void lockMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // The HTTP status is the same in each row, so only the code can decide whether this is the
        // lock.
        const std::optional<QString> text = ScriptLinkLock::lockMessage(BackendError::http(409, code, message));
        QCOMPARE(text.value_or(QString()), expected);
        // The right code in the text of another exception type is not enough.
        QVERIFY(!ScriptLinkLock::lockMessage(std::runtime_error("55P03")));
    }
};

QTEST_GUILESS_MAIN(TestCardTaxonomyPatch)
#include "tst_cardtaxonomypatch.moc"
