// A kanban column of hundreds of cards, offscreen: tiles far below the view are only estimated
// until they near it, yet wherever the user goes (scrolling, the keyboard, the menu key) the tiles
// there sit exactly where a column that measured every tile would put them, and nothing overlaps.

#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"

#include "tests/OlvarUI/Pictures.h"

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
