/*
 * Checks the arithmetic behind popover placement, flow layout and the masonry columns with fixed
 * numbers. The calculations are plain functions of sizes, rectangles and ideas, so apart from
 * OFlowLayout no widget is needed; that test puts real boxes in a host and checks that the layout
 * agrees with the arithmetic. A function ending in _data fills a table, and Qt Test runs its
 * partner once per row. The split cache keeps state between calls, so its test depends on their
 * order.
 */
#include "OlvarUI/Components/PopoverPlacement.h"
#include "OlvarUI/Layout/FlowArithmetic.h"
#include "OlvarUI/Layout/IdeaMasonry.h"
#include "OlvarUI/Layout/OFlowLayout.h"

#include <QTest>
#include <QWidget>

#include <limits>

namespace {

QList<QSizeF> chips(int count, qreal width = 40, qreal height = 20)
{
    return QList<QSizeF>(count, QSizeF(width, height));
}

// An unset field differs from an empty one: an empty thumbnail text still counts as a thumbnail in
// the estimates below.
PlannerIdea idea(const QString &id, std::optional<QString> thumbnail = std::nullopt,
                 std::optional<QString> image = std::nullopt, std::optional<qint64> w = std::nullopt,
                 std::optional<qint64> h = std::nullopt)
{
    PlannerIdea i;
    i.id = id;
    i.thumbnailUrl = std::move(thumbnail);
    i.imageUrl = std::move(image);
    i.thumbnailWidth = w;
    i.thumbnailHeight = h;
    return i;
}

// A widget of a fixed ideal size.
class Box : public QWidget
{
public:
    explicit Box(QSize size)
        : m_size(size)
    { }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestLayouts : public QObject
{
    Q_OBJECT

private slots:
    void flowMeasure_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<double>("width"); // negative: left open
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("nothing, open") << QList<QSizeF>{} << -1.0 << QSizeF(0, 0);
        QTest::newRow("nothing, bounded") << QList<QSizeF>{} << 120.0 << QSizeF(120, 0);
        // Each chip moves the next one on by its width and the spacing, so three make 3 * (40 + 6)
        // = 138.
        QTest::newRow("open width counts the last spacing") << chips(3) << -1.0 << QSizeF(138, 20);
        // The third chip would start at 92 and end at 132, past 100, so it opens a second line: 20
        // + 6 + 20 = 46.
        QTest::newRow("third wraps at 100") << chips(3) << 100.0 << QSizeF(100, 46);
        QTest::newRow("ending exactly on the edge stays") << chips(3) << 86.0 << QSizeF(86, 46);
        // Two chips end at 40 + 6 + 40 = 86, so 85 is too narrow by one.
        QTest::newRow("one short of the edge wraps") << chips(2) << 85.0 << QSizeF(85, 46);
        // No chip fits, yet a line takes at least one: 3 * 20 + 2 * 6 = 72.
        QTest::newRow("zero width stacks a column") << chips(3) << 0.0 << QSizeF(0, 72);
        QTest::newRow("wider than the proposal") << chips(1, 500) << 100.0 << QSizeF(100, 20);
        QTest::newRow("claims the whole width") << chips(1) << 300.0 << QSizeF(300, 20);
        QTest::newRow("line as tall as its tallest")
            << QList<QSizeF>{{40, 20}, {40, 32}, {40, 20}} << 100.0 << QSizeF(100, 58);
    }

    void popoverStaysOnScreen_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("topLeft");
        // A 340 x 500 popover on a 1280 x 800 screen.
        QTest::newRow("room below") << QRect(400, 100, 100, 20) << QPoint(280, 126);
        // Below would end at 700 + 20 + 6 + 500 = 1226, off the screen, so it goes above: 700 - 6
        // - 500 = 194. Across, it is centred on the anchor: 450 - 170 = 280.
        QTest::newRow("near the bottom: above") << QRect(400, 700, 100, 20) << QPoint(280, 194);
        // 380 is free above and 400 below, so it goes below at 406 and is then moved up to 800 -
        // 500 = 300.
        QTest::newRow("room on neither side: the larger, kept on screen")
            << QRect(400, 380, 100, 20) << QPoint(280, 300);
        // Centred it would start at 1265 - 170 = 1095; the last place that fits is 1280 - 340 =
        // 940.
        QTest::newRow("at the right edge") << QRect(1250, 100, 30, 20) << QPoint(940, 126);
        QTest::newRow("at the left edge") << QRect(0, 100, 30, 20) << QPoint(0, 126);
    }
    void popoverStaysOnScreen()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, topLeft);
        const QRect screen(0, 0, 1280, 800);
        const QPoint at = PopoverPlacement::topLeft(anchor, QSize(340, 500), screen);
        QCOMPARE(at, topLeft);
        QVERIFY(screen.contains(QRect(at, QSize(340, 500))));
    }

    void flowMeasure()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(double, width);
        QFETCH(QSizeF, expected);
        QCOMPARE(FlowArithmetic::measure(sizes, width < 0 ? std::nullopt : std::optional<qreal>(width), 6), expected);
    }

    void flowPlace()
    {
        // Frames start at the corner of the bounds, (10, 5), so the right edge lies at 110. The
        // third chip would end at 142 and drops to 5 + 20 + 6 = 31.
        const auto frames = FlowArithmetic::place(chips(3), QRectF(10, 5, 100, 200), 6);
        QCOMPARE(frames.at(0), QRectF(10, 5, 40, 20));
        QCOMPARE(frames.at(1), QRectF(56, 5, 40, 20));
        QCOMPARE(frames.at(2), QRectF(10, 31, 40, 20));
        // An item wider than the bounds gets a line to itself and overflows.
        const auto wide = FlowArithmetic::place({{40, 20}, {300, 20}, {40, 20}}, QRectF(0, 0, 100, 100), 6);
        QCOMPARE(wide.at(1).topLeft(), QPointF(0, 26));
        QCOMPARE(wide.at(2).topLeft(), QPointF(0, 52));
        // Shorter items hang from the top of their line.
        const auto mixed = FlowArithmetic::place({{40, 10}, {40, 30}}, QRectF(0, 0, 200, 100), 6);
        QCOMPARE(mixed.at(0).top(), 0.0);
    }

    // The new-idea sheet's tag chips: 8 apart, chips 50 by 20.
    void flowWithTheSheetsSpacing()
    {
        const QList<QSizeF> three{{50, 20}, {50, 20}, {50, 20}};
        QCOMPARE(FlowArithmetic::measure(three, 120.0, 8), QSizeF(120, 48));
        QCOMPARE(FlowArithmetic::place(three, QRectF(0, 0, 120, 100), 8).at(2).topLeft(), QPointF(0, 28));
        // The spacing after the last chip does not count when testing for a fit: 3 * 50 + 2 * 8 =
        // 166. It does count in the open width below, 50 + 8 = 58.
        QCOMPARE(FlowArithmetic::measure(three, 166.0, 8), QSizeF(166, 20)); // 166 is not past 166
        QCOMPARE(FlowArithmetic::measure({{50, 20}}, std::nullopt, 8), QSizeF(58, 20));
        QCOMPARE(FlowArithmetic::measure({{50, 20}}, 120.0, 8), QSizeF(120, 20));
        const QList<QRectF> wide = FlowArithmetic::place({{200, 20}, {50, 20}}, QRectF(0, 0, 120, 100), 8);
        QCOMPARE(wide.at(0), QRectF(0, 0, 200, 20));
        QCOMPARE(wide.at(1).topLeft(), QPointF(0, 28));
    }

    void flowLayoutPlacesWidgets()
    {
        QWidget host;
        auto *flow = new OFlowLayout(6, &host);
        QList<Box *> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes << new Box(QSize(40, 20));
            flow->addWidget(boxes.last());
        }
        auto *hidden = new Box(QSize(40, 20));
        flow->addWidget(hidden);
        hidden->hide();
        QCOMPARE(flow->heightForWidth(100), 46);
        // Shows that the hidden box is left out: with it the width would be 4 * 46 = 184, while
        // the height at 100 would be 46 either way.
        QCOMPARE(flow->sizeHint(), QSize(138, 20));
        host.resize(100, 46);
        host.show();
        QCoreApplication::processEvents();
        flow->setGeometry(QRect(0, 0, 100, 46));
        QCOMPARE(boxes.at(2)->geometry(), QRect(0, 26, 40, 20));
    }

    void masonryColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("zero") << 0.0 << 2;
        QTest::newRow("negative") << -50.0 << 2;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2;
        QTest::newRow("narrow") << 300.0 << 2;
        QTest::newRow("713") << 713.0 << 2;
        // Three columns of 230 with two gaps of 12 need 714. Four need 956 and six 1440; below
        // 714, and for widths that are not finite, there are two.
        QTest::newRow("714") << 714.0 << 3;
        QTest::newRow("956") << 956.0 << 4;
        QTest::newRow("1440") << 1440.0 << 6;
    }

    void masonryColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(IdeaMasonry::columns(width, 12), columns);
    }

    void heightEstimates_data()
    {
        QTest::addColumn<PlannerIdea>("idea");
        QTest::addColumn<double>("estimate");
        QTest::newRow("text only") << idea("a") << 0.94;
        QTest::newRow("image only") << idea("b", std::nullopt, "https://x/i.jpg", 100, 100) << 1.57;
        // A thumbnail with a usable size counts height over width plus 0.32: 1080 / 1920 + 0.32 =
        // 0.8825. Otherwise a picture counts 1.57, and an idea without one 0.94.
        QTest::newRow("thumbnail with size") << idea("c", "https://x/t.jpg", std::nullopt, 1920, 1080) << 0.8825;
        QTest::newRow("thumbnail width 0") << idea("d", "https://x/t.jpg", std::nullopt, 0, 100) << 1.57;
        QTest::newRow("thumbnail height missing") << idea("e", "https://x/t.jpg", std::nullopt, 100) << 1.57;
        QTest::newRow("negative size") << idea("f", "https://x/t.jpg", std::nullopt, -4, -3) << 1.57;
        QTest::newRow("empty thumbnail text still counts") << idea("g", "", std::nullopt, 100, 50) << 0.82;
    }

    void heightEstimates()
    {
        QFETCH(PlannerIdea, idea);
        QFETCH(double, estimate);
        QVERIFY(qAbs(IdeaMasonry::heightEstimate(idea) - estimate) < 1e-9);
    }

    void masonrySplit()
    {
        // A text, B image, C 16:9 thumbnail, D anything: A left, B right, C left, D right.
        const QList<PlannerIdea> ideas{idea("A"), idea("B", std::nullopt, "https://x/b.jpg"),
                                       idea("C", "https://x/c.jpg", std::nullopt, 1920, 1080), idea("D")};
        // A at 0.94 and B at 1.57 open the columns. C joins the shorter A, making 1.8225, so D
        // goes to B.
        QCOMPARE(IdeaMasonry::split(ideas, 2), (QList<QStringList>{{"A", "C"}, {"B", "D"}}));
        // Equal heights: the leftmost wins.
        QCOMPARE(IdeaMasonry::split({idea("1"), idea("2"), idea("3")}, 2), (QList<QStringList>{{"1", "3"}, {"2"}}));
        // A column count of 0 is treated as 1, and an empty list still gives the asked number of
        // empty columns.
        QCOMPARE(IdeaMasonry::split({idea("1"), idea("2")}, 0), (QList<QStringList>{{"1", "2"}}));
        QCOMPARE(IdeaMasonry::split({}, 3), (QList<QStringList>{{}, {}, {}}));
    }

    void splitCacheKeepsCardsInPlace()
    {
        IdeaMasonry::SplitCache cache;
        QList<PlannerIdea> ideas{idea("A"), idea("B"), idea("C")};
        const auto first = cache.columnsFor(ideas, 2);
        // A thumbnail size that arrives later changes no column.
        ideas[0].thumbnailUrl = QStringLiteral("https://x/a.jpg");
        ideas[0].thumbnailWidth = 100;
        ideas[0].thumbnailHeight = 400;
        // A fresh split would now count A as 400 / 100 + 0.32 = 4.32 and put C under B. With the
        // same ids in the same order the cache keeps C under A.
        QCOMPARE(cache.columnsFor(ideas, 2), first);
        // A new idea at the top splits anew.
        ideas.prepend(idea("Z"));
        QCOMPARE(cache.columnsFor(ideas, 2), IdeaMasonry::split(ideas, 2));
        QCOMPARE(cache.columnsFor(ideas, 3).size(), 3);
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
