// The board calendar as the boards screen shows it: the month of a board of 100, 1,000 and 5,000
// cards, most due within a few months around the one on show and a tenth undated. Measured: the
// month's first show (the view made, the calendar built once, the cells and the tray laid out and
// painted) and one repaint after a card moves to another day through the store, as the calendar's
// drop does. Each is reported against a 16 ms frame and against painting 42 plain cells with as
// many plain one-line chips as the calendar shows, measured in the same run.
#include "OlvarApp/Calendar/BoardCalendarView.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarMonthGrid.h"
#include "OlvarApp/Calendar/CalendarTray.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarUI/Theme/Fonts.h"

#include "tests/Support/UnreachableBackend.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPainter>
#include <QSettings>

#include <benchmark/benchmark.h>

#include "FrameTiming.h"
#include "WidgetBenchMain.h"

namespace {

const QSize viewport(1440, 900);
const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");
// 12 March 2025; the cards fall between January and May.
const QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::utc());

QList<PlannerCard> cards(int count)
{
    QList<PlannerCard> out;
    out.reserve(count);
    const QDate first(2025, 1, 1);
    for (int i = 0; i < count; ++i) {
        PlannerCard c;
        c.id = QStringLiteral("card-%1").arg(i);
        c.boardId = QStringLiteral("b1");
        c.userId = me;
        c.title = QStringLiteral("Card %1: a title for the calendar").arg(i);
        c.status = CardStatus::builtins().at(i % 5);
        c.platform = ContentPlatform(i % 7);
        c.priority = CardPriority(i % 4);
        c.position = i;
        if (i % 10 != 0)
            c.dueDate = first.addDays((i * 7) % 150).toString(Qt::ISODate);
        out << c;
    }
    return out;
}

// A store whose caches hold the board and its cards; its backend cannot be reached.
std::unique_ptr<BoardsStore> storeOf(int count)
{
    PlannerBoard board;
    board.id = QStringLiteral("b1");
    board.userId = me;
    board.title = QStringLiteral("Main");
    BoardsStore probe(unreachable(), me, std::nullopt);
    JSONDiskCache::save(QList<PlannerBoard>{board}, probe.boardsCacheKey());
    JSONDiskCache::save(cards(count), BoardsStore::cardsCacheKey(board.id));
    QSettings().setValue(probe.activeBoardDefaultsKey(), board.id);
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
}

std::unique_ptr<BoardCalendarView> show(BoardsStore *store)
{
    auto view = std::make_unique<BoardCalendarView>(store, [] { return true; }, [](const PlannerCard &) {});
    view->state()->setClock([] { return now; });
    view->resize(viewport);
    view->show();
    QCoreApplication::sendPostedEvents();
    return view;
}

// The chips a frame shows: those of the cells and the tray's rows in view.
int shownChips(const BoardCalendarView &view)
{
    int count = 0;
    for (const CalendarMonthGrid::Day &day : view.grid()->days())
        count += int(day.chips().size());
    return count + std::min<int>(int(view.tray()->chips()->entries().size()), viewport.height() / 27);
}

// 42 plain cells with a number each, and `chips` plain rounded chips with one line of text.
double plainPaintMs(int chips)
{
    std::vector<double> ms;
    const QFont font = OFont::caption();
    for (int run = 0; run < 7; ++run) {
        QImage target(viewport, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        const QSizeF cell(1150 / 7.0, 130);
        for (int i = 0; i < 42; ++i) {
            const QRectF r((i % 7) * cell.width(), 60 + (i / 7) * cell.height(), cell.width(), cell.height());
            p.setPen(QColor(0xED, 0xEB, 0xE6));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(i % 31 + 1));
        }
        for (int i = 0; i < chips; ++i) {
            const QRectF r((i % 7) * cell.width() + 4, 88 + ((i / 7) % 18) * 27, cell.width() - 8, 24);
            p.setPen(QColor(0xED, 0xEB, 0xE6));
            p.setBrush(QColor(0xFA, 0xF9, 0xF7));
            p.drawRoundedRect(r, 6, 6);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(18, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Card %1").arg(i));
        }
        p.end();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(ms.begin(), ms.begin() + 3, ms.end());
    return ms[3];
}

void BM_CalendarFirstShow(benchmark::State &state)
{
    const std::unique_ptr<BoardsStore> store = storeOf(int(state.range(0)));
    QPixmap frame(viewport);
    const std::vector<double> frames = FrameTiming::frames(state, [&] {
        const std::unique_ptr<BoardCalendarView> view = show(store.get());
        view->render(&frame);
    });
    const std::unique_ptr<BoardCalendarView> probe = show(store.get());
    const int chips = shownChips(*probe);
    state.counters["chips"] = chips;
    FrameTiming::report(state, frames, plainPaintMs(chips));
}

void BM_CalendarMoveRepaint(benchmark::State &state)
{
    const std::unique_ptr<BoardsStore> store = storeOf(int(state.range(0)));
    const std::unique_ptr<BoardCalendarView> view = show(store.get());
    QPixmap frame(viewport);
    view->render(&frame);
    const QStringList days = view->state()->dayKeys();
    int step = 0;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            // A dated card to another day of the month on show; the store changes it at once.
            const PlannerCard card = store->cards().at(1 + (step * 9) % (store->cards().size() - 1));
            const QString day = days.at(7 + step % 28);
            ++step;
            view->state()->move(card, day);
            view->render(&frame);
        },
        [] {
            // The unreachable backend's answer and whatever it puts back, outside the frame.
            QCoreApplication::processEvents();
        });
    const int chips = shownChips(*view);
    state.counters["chips"] = chips;
    FrameTiming::report(state, frames, plainPaintMs(chips));
}

} // namespace

BENCHMARK(BM_CalendarFirstShow)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMoveRepaint)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
