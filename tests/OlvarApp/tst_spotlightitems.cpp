/*
 * Checks how cards and ideas become entries in the desktop search index, when a list is indexed
 * again and which link an entry opens. The index functions compare a digest of the list with the
 * one from the last call, and the card function returns false when nothing it covers has changed.
 * That digest is kept outside the SearchIndex object, so init() has to install a new index and
 * then call deleteAll() before each test.
 */
#include "OlvarApp/Services/SpotlightItems.h"

#include "Platform/DesktopSearch/SearchIndex.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
PlannerCard card(int n, const QString &status = QStringLiteral("idea"))
{
    PlannerCard c;
    c.id = QStringLiteral("c%1").arg(n);
    c.boardId = QStringLiteral("b1");
    c.title = QStringLiteral("Card %1").arg(n);
    c.status = CardStatus(status);
    c.platform = ContentPlatform::Youtube;
    return c;
}

// With archivedEvery at 0 no card is archived, and testing it first avoids a remainder by zero.
// Otherwise card 0 and every multiple are archived.
QList<PlannerCard> board(int count, int archivedEvery = 0)
{
    QList<PlannerCard> cards;
    for (int i = 0; i < count; ++i)
        cards.append(
            card(i, archivedEvery && i % archivedEvery == 0 ? QStringLiteral("archived") : QStringLiteral("idea")));
    return cards;
}
} // namespace

class TestSpotlightItems : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owned here; SpotlightItems gets only the raw pointer.
    std::unique_ptr<SearchIndex> m_index;
    int m_run = 0;

private slots:
    void init()
    {
        // The running number gives each test its own file, so no entries saved by an earlier test
        // are loaded.
        m_index = std::make_unique<SearchIndex>(m_dir.filePath(QStringLiteral("index-%1.json").arg(++m_run)));
        SpotlightItems::setIndex(m_index.get());
        // Also drops the digest from the test before. Otherwise a list equal to an earlier one
        // would be skipped and the new index would stay empty.
        SpotlightItems::deleteAll();
    }
    // Detaches the index before init() replaces it or the test object destroys it, so no dangling
    // pointer stays behind.
    void cleanup() { SpotlightItems::setIndex(nullptr); }

    void capAndArchived()
    {
        // Cards 0, 12, … 588 are archived, which is 50 of 600. The other 550 are then capped at
        // 500.
        QVERIFY(indexCardsForSpotlight(board(600, 12)));
        QCOMPARE(m_index->size(), 500);
        QVERIFY(!m_index->item(QStringLiteral("card-c0")));
        QVERIFY(m_index->item(QStringLiteral("card-c1")));
    }

    void digestCoversTitleStatusAndScriptLength()
    {
        QList<PlannerCard> cards = board(3);
        QVERIFY(indexCardsForSpotlight(cards));
        QVERIFY(!indexCardsForSpotlight(cards));
        cards[1].script = QStringLiteral("<p>abc</p>");
        QVERIFY(indexCardsForSpotlight(cards));
        cards[1].script = QStringLiteral("<p>xyz</p>"); // same length: same digest
        // Platform and tags are not in the digest either, so these edits alone don't cause a new
        // indexing.
        cards[1].platform = ContentPlatform::Tiktok;
        cards[1].tags = {QStringLiteral("t")};
        QVERIFY(!indexCardsForSpotlight(cards));
        cards[1].title = QStringLiteral("Renamed");
        QVERIFY(indexCardsForSpotlight(cards));
        QCOMPARE(m_index->item(QStringLiteral("card-c1"))->title, QStringLiteral("Renamed"));
    }

    void descriptions()
    {
        QList<PlannerCard> cards = board(2);
        // The markup is stripped and the 200 letters are cut to 180. A card without a script shows
        // its platform alone.
        cards[1].script = QStringLiteral("<p>") + QString(200, QLatin1Char('w')) + QStringLiteral("</p>");
        indexCardsForSpotlight(cards);
        QCOMPARE(m_index->item(QStringLiteral("card-c0"))->description, QStringLiteral("YouTube"));
        QCOMPARE(m_index->item(QStringLiteral("card-c1"))->description,
                 QStringLiteral("YouTube \u00B7 ") + QString(180, QLatin1Char('w')));

        PlannerIdea idea;
        idea.id = QStringLiteral("i1");
        // A title of blanks counts as none and gets the placeholder.
        idea.title = QStringLiteral("   ");
        idea.note = QStringLiteral("note");
        indexIdeasForSpotlight({idea});
        QCOMPARE(m_index->item(QStringLiteral("idea-i1"))->title, QStringLiteral("Untitled idea"));
    }

    void deletedOrArchivedLeaveTheIndex()
    {
        QList<PlannerCard> cards = board(3);
        indexCardsForSpotlight(cards);
        // Two ways out of the index in one update: c0 is archived and c2 is missing from the list,
        // so c1 alone remains.
        cards[0].status = CardStatus::archived();
        cards.removeAt(2);
        indexCardsForSpotlight(cards);
        QCOMPARE(m_index->identifiers(QLatin1String(SpotlightItems::cardDomain)),
                 QStringList{QStringLiteral("card-c1")});
        // An empty list has no card to tell its board, so the board id is passed to clear that
        // board's entries.
        indexCardsForSpotlight({}, QStringLiteral("b1"));
        QCOMPARE(m_index->size(), 0);

        PlannerIdea idea;
        idea.id = QStringLiteral("i1");
        indexIdeasForSpotlight({idea});
        idea.isArchived = true;
        indexIdeasForSpotlight({idea});
        QCOMPARE(m_index->size(), 0);
    }

    void signOutResetsDigests()
    {
        const QList<PlannerCard> cards = board(2);
        indexCardsForSpotlight(cards);
        SpotlightItems::deleteAll();
        QCOMPARE(m_index->size(), 0);
        QVERIFY(indexCardsForSpotlight(cards)); // the next user's identical list is indexed again
        QCOMPARE(m_index->size(), 2);
    }

    void deepLinks_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("link");
        QTest::newRow("card") << "card-AbC"
                              << "olvarplanner://boards/card/AbC";
        QTest::newRow("idea") << "idea-42"
                              << "olvarplanner://saved/idea/42";
        QTest::newRow("other") << "note-1"
                               << "";
    }
    // The prefix picks the path and the rest is carried over with its case intact. An unknown
    // prefix gives no link, shown here as an empty string.
    void deepLinks()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, link);
        QCOMPARE(spotlightDeepLink(identifier).value_or(QString()), link);
    }
};

QTEST_GUILESS_MAIN(TestSpotlightItems)
#include "tst_spotlightitems.moc"
