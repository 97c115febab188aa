// A kanban column of hundreds of cards, offscreen: tiles far below the view are only estimated
// until they near it, yet wherever the user goes (scrolling, the keyboard, the menu key) the tiles
// there sit exactly where a column that measured every tile would put them, and nothing overlaps.

#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"

#include "tests/OlvarUI/Pictures.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr int cardCount = 400;

// Titles of one to three lines and excerpts now and then, so tiles differ in height from any guess.
QList<PlannerCard> column(const CardStatus &status)
{
    QList<PlannerCard> cards;
    for (int i = 0; i < cardCount; ++i) {
        PlannerCard c;
        c.id = QStringLiteral("card-%1").arg(i);
        c.title = QStringLiteral("Card %1").arg(i)
                  + QStringLiteral(": a title that runs on and on over the width of the tile").repeated(i % 4);
        c.status = status;
        c.position = i;
        c.platform = ContentPlatform::Youtube;
        if (i % 3 == 0)
            c.script = QStringLiteral("<p>Open on the desk, then the <b>reveal</b>. Keep it under a minute.</p>");
        if (i % 7 == 0)
            c.tags = {QStringLiteral("Tutorial")};
        cards.append(c);
    }
    return cards;
}

// Plain cards in position order, their ids starting with `prefix`.
QList<PlannerCard> plainColumn(const CardStatus &status, int count, const QString &prefix)
{
    QList<PlannerCard> cards;
    cards.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlannerCard c;
        c.id = prefix + QString::number(i);
        c.title = QStringLiteral("Card ") + c.id;
        c.status = status;
        c.position = i;
        cards.append(c);
    }
    return cards;
}

QList<QString> idsOf(const QList<PlannerCard> &cards)
{
    QList<QString> ids;
    for (const PlannerCard &c : cards)
        ids.append(c.id);
    return ids;
}

QList<PipelineStage> twoStages()
{
    return {PipelineStage(CardStatus::idea(), QStringLiteral("Idea"), QColor(0x8E8E93)),
            PipelineStage(CardStatus::scripting(), QStringLiteral("Scripting"), QColor(0x5E5CE6))};
}

struct BigBoard
{
    KanbanView view;
    QList<PlannerCard> cards = column(CardStatus::idea());

    BigBoard()
    {
        QHash<CardStatus, QList<PlannerCard>> byStage;
        byStage.insert(CardStatus::idea(), cards);
        view.resize(1000, 700);
        view.setColumns({PipelineStage(CardStatus::idea(), QStringLiteral("Idea"), QColor(0x8E8E93)),
                         PipelineStage(CardStatus::scripting(), QStringLiteral("Scripting"), QColor(0x5E5CE6))},
                        byStage, {});
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the kanban never showed");
    }

    CardFlowView *list() const { return view.column(CardStatus::idea())->body(); }

    // Where a column that measured every tile puts the top of the tile at `index`, in content
    // coordinates (the scroll position added back).
    qreal measuredTop(int index) const
    {
        const QRectF first = *list()->tileRect(cards.first().id);
        const qreal scroll = list()->verticalScrollBar()->value();
        qreal top = first.top() + scroll;
        for (int i = 0; i < index; ++i)
            top += CardTile::height(cards.at(i), first.width(), CardTileContext(), true) + 12 + 3;
        return top;
    }

    qreal contentTop(int index) const
    {
        return list()->tileRect(cards.at(index).id)->top() + list()->verticalScrollBar()->value();
    }
};

} // namespace

class TestKanbanBigBoard : public QObject
{
    Q_OBJECT

private slots:
    // Wherever the view goes, the tiles in it stand where measuring every tile puts them.
    void tilesInViewStandWhereMeasuringAllPutsThem_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("scrolled a page at a time") << "scroll";
        QTest::newRow("the keyboard to the last card") << "keys";
        QTest::newRow("the current card set far down") << "current";
    }
    void tilesInViewStandWhereMeasuringAllPutsThem()
    {
        QFETCH(QString, how);
        BigBoard board;
        CardFlowView *list = board.list();
        QScrollBar *bar = list->verticalScrollBar();
        int target = cardCount - 1;
        if (how == QLatin1String("scroll")) {
            // Each page brings the next within reach; the range grows as tiles are measured.
            for (int page = 0; page < 400 && bar->value() < bar->maximum(); ++page)
                bar->setValue(bar->value() + list->viewport()->height());
            QCOMPARE(bar->value(), bar->maximum());
        } else if (how == QLatin1String("keys")) {
            list->setCurrentID(board.cards.first().id);
            list->setFocus();
            for (int i = 0; i < cardCount; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentID().value_or(QString()), board.cards.last().id);
        } else {
            target = cardCount * 3 / 4;
            list->setCurrentID(board.cards.at(target).id);
            list->revealCurrent();
        }
        const QRectF shown = *list->tileRect(board.cards.at(target).id);
        QVERIFY2(QRectF(list->viewport()->rect()).contains(shown), "the card is not in view");
        QCOMPARE(board.contentTop(target), board.measuredTop(target));
        // Its neighbours above stand exactly too, one spacing apart, never overlapping.
        for (int i = target - 5; i < target; ++i) {
            const QRectF upper = *list->tileRect(board.cards.at(i).id);
            const QRectF lower = *list->tileRect(board.cards.at(i + 1).id);
            QCOMPARE(lower.top() - upper.bottom(), 12.0 + 3.0);
        }
    }

    // Deep in a long column, in both appearances: whole tiles, evenly spaced, nothing clipped or
    // stacked where estimates met measured tiles.
    void deepInALongColumnInBothAppearances_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }
    void deepInALongColumnInBothAppearances()
    {
        QFETCH(Appearance, appearance);
        BigBoard board;
        CardFlowView *list = board.list();
        for (int page = 0; page < 20; ++page)
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
        Pictures::render(board.view, appearance, QStringLiteral("kanban-deep-in-a-long-column"));
        Pictures::setAppearance(Appearance::Light);
    }

    // A long column that arrives while it shows no cards takes its first cards at once and the
    // rest over the next turns; a short one, or one already shown, goes in whole. Either way the
    // count is whole from the start and the column ends with every card in order, the add button
    // last, one accessible part per card.
    void aColumnEndsWithEveryCardInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("filledLater");
        QTest::newRow("a long column arriving") << 3000 << false << true;
        QTest::newRow("a short column arriving") << 400 << false << false;
        QTest::newRow("a long column already shown") << 3000 << true << false;
    }
    void aColumnEndsWithEveryCardInOrder()
    {
        QFETCH(int, count);
        QFETCH(bool, shownBefore);
        QFETCH(bool, filledLater);
        KanbanView view;
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (shownBefore) {
            view.setColumns(twoStages(), {{CardStatus::idea(), plainColumn(CardStatus::idea(), count, "old-")}}, {});
            QTRY_VERIFY(!view.column(CardStatus::idea())->isFilling());
        }
        const QList<PlannerCard> cards = plainColumn(CardStatus::idea(), count, "c-");
        view.setColumns(twoStages(), {{CardStatus::idea(), cards}}, {});
        KanbanColumn *column = view.column(CardStatus::idea());
        CardFlowView *body = column->body();
        QCOMPARE(column->count(), count);
        const QList<QString> atOnce = body->tileIDs();
        QCOMPARE(atOnce, idsOf(cards).first(atOnce.size()));
        QCOMPARE(atOnce.size() < count, filledLater);
        QCOMPARE(column->isFilling(), filledLater);
        if (filledLater) {
            QVERIFY(!atOnce.isEmpty());
            QVERIFY(!body->tileRect(atOnce.first())->isEmpty());
        }
        QTRY_VERIFY(!column->isFilling());
        QCOMPARE(body->tileIDs(), idsOf(cards));
        QCOMPARE(body->items().last().kind, CardFlowView::Item::Kind::AddButton);
        QCOMPARE(body->accessiblePartCount(), count + 1);
        QCOMPARE(body->accessiblePartIndex(QStringLiteral("card:") + cards.last().id), count - 1);
        // The last card is reached from the keyboard, and stands below the one before it.
        body->setCurrentID(cards.last().id);
        body->revealCurrent();
        QCOMPARE_GT(body->tileRect(cards.last().id)->top(), body->tileRect(cards.at(count - 2).id)->bottom());
    }

    // The board changes while a long column is still filling: the column ends with the newest
    // cards only, in their order and as edited, and no turn in between shows a card that is no
    // longer there or one out of order.
    void aChangeWhileFillingEndsInTheNewestCards_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("turnsBetween");
        for (const char *change : {"edited deep down", "moved away", "moved to the top", "another board", "shortened"}) {
            QTest::addRow("%s at once", change) << QString::fromLatin1(change) << 0;
            QTest::addRow("%s after a few slices", change) << QString::fromLatin1(change) << 3;
        }
    }
    void aChangeWhileFillingEndsInTheNewestCards()
    {
        QFETCH(QString, change);
        QFETCH(int, turnsBetween);
        constexpr int count = 3000;
        KanbanView view;
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<PlannerCard> before = plainColumn(CardStatus::idea(), count, "c-");
        view.setColumns(twoStages(), {{CardStatus::idea(), before}}, {});
        for (int i = 0; i < turnsBetween; ++i)
            QCoreApplication::processEvents();
        QList<PlannerCard> after = before;
        QList<PlannerCard> scripting;
        if (change == QLatin1String("edited deep down")) {
            after[2500].title = QStringLiteral("Edited while the column filled");
        } else if (change == QLatin1String("moved away")) {
            PlannerCard moved = after.takeAt(2);
            moved.status = CardStatus::scripting();
            scripting.append(moved);
        } else if (change == QLatin1String("moved to the top")) {
            after.prepend(after.takeLast());
        } else if (change == QLatin1String("another board")) {
            after = plainColumn(CardStatus::idea(), 2000, "other-");
        } else {
            after = before.first(40);
        }
        view.setColumns(twoStages(), {{CardStatus::idea(), after}, {CardStatus::scripting(), scripting}}, {});
        KanbanColumn *column = view.column(CardStatus::idea());
        QCOMPARE(column->count(), int(after.size()));
        QCOMPARE(view.column(CardStatus::scripting())->body()->tileIDs(), idsOf(scripting));
        const QList<QString> expected = idsOf(after);
        QElapsedTimer waited;
        waited.start();
        while (column->isFilling() && waited.elapsed() < 30000) {
            const QList<QString> shown = column->body()->tileIDs();
            QCOMPARE(shown, expected.first(shown.size()));
            QCoreApplication::processEvents();
        }
        QVERIFY(!column->isFilling());
        QCOMPARE(column->body()->tileIDs(), expected);
        const QList<CardFlowView::Item> &items = column->body()->items();
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(items.at(i).card.title, after.at(i).title);
        QCOMPARE(items.size(), after.size() + 1);
    }

    // A moved card, a new width and a drop target all lay the column out anew; the tiles near the
    // view stay exact and the board keeps every card.
    void relayingOutKeepsTheTilesInViewExact()
    {
        BigBoard board;
        CardFlowView *list = board.list();
        list->verticalScrollBar()->setValue(list->viewport()->height() * 3);
        // The first card moves to the next stage, as the store's optimistic move leaves the board.
        PlannerCard moved = board.cards.takeFirst();
        moved.status = CardStatus::scripting();
        QHash<CardStatus, QList<PlannerCard>> byStage;
        byStage.insert(CardStatus::idea(), board.cards);
        byStage.insert(CardStatus::scripting(), {moved});
        board.view.setColumns({PipelineStage(CardStatus::idea(), QStringLiteral("Idea"), QColor(0x8E8E93)),
                               PipelineStage(CardStatus::scripting(), QStringLiteral("Scripting"), QColor(0x5E5CE6))},
                              byStage, {});
        board.view.resize(1300, 760);
        QCoreApplication::sendPostedEvents();
        list->setDropTarget(board.cards.at(2).id, true, Qt::red);
        list->setDropTarget(std::nullopt, false, Qt::red);
        QCOMPARE(list->tileIDs().size(), cardCount - 1);
        std::optional<QString> id;
        for (int y = list->viewport()->height() / 2; !id && y < list->viewport()->height(); y += 4)
            id = list->tileAt(QPointF(list->viewport()->width() / 2.0, y));
        QVERIFY(id);
        const int inView = int(list->tileIDs().indexOf(*id));
        QCOMPARE(board.contentTop(inView), board.measuredTop(inView));
    }
};

QTEST_MAIN(TestKanbanBigBoard)
#include "tst_kanbanbigboard.moc"
