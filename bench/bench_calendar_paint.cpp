// The board calendar as the boards screen shows it: the month of a board of 400, 4,000 and 20,000
// cards, most due within a few months around the one on show and a tenth undated. Measured: the
// month's first show (the view made, the calendar built once, the cells and the tray laid out and
// painted) and one repaint after a card moves to another day through the store, as the calendar's
// drop does. Each is reported against a 16 ms frame and against the plain way of the same picture,
// timed right after every frame: 42 plain cells with as many plain one-line chips as the calendar
// shows, each with the title of a card it shows, cut to the chip's width.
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

#include "CachedCards.h"
#include "FrameTiming.h"
#include "RatioToLimit.h"
#include "WidgetBenchMain.h"

namespace {

const QSize viewport(1440, 900);
const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

QList<PlannerCard> cards(int count)
{
    QList<PlannerCard> out;
    out.reserve(count);
    // The month on show is the current one, as the calendar opens on it: the cards fall from the
    // start of the month two before it to about two months after it.
    const QDate today = QDate::currentDate();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-2);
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
    auto store = std::make_unique<BoardsStore>(unreachable(), me, std::nullopt);
    waitForCachedCards(*store, count);
    return store;
}

std::unique_ptr<BoardCalendarView> show(BoardsStore *store)
{
    auto view = std::make_unique<BoardCalendarView>(store, [] { return true; }, [](const PlannerCard &) {});
    view->resize(viewport);
    view->show();
    QCoreApplication::sendPostedEvents();
    return view;
}

// The titles of the chips a frame shows, in the order shown.
QStringList shownTitles(const BoardCalendarView &view)
{
    QStringList titles;
    for (const CalendarMonthGrid::Day &day : view.grid()->days())
        for (const CardCalendarEntry &entry : day.chips())
            titles.append(entry.card.title);
    const QList<CardCalendarEntry> &tray = view.tray()->chips()->entries();
    for (qsizetype i = 0; i < tray.size() && i < viewport.height() / 27; ++i)
        titles.append(tray.at(i).card.title);
    return titles;
}

// 42 plain cells with a number each, and a plain rounded chip with one line of text for each title,
// cut to the chip's width.
struct PlainTimes
{
    double wall;
    double cpu;
};

PlainTimes plainPaint(const QStringList &titles)
{
    const QFont font = OFont::caption();
    QImage target(viewport, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF cell(1150 / 7.0, 130);
    for (int i = 0; i < 42; ++i) {
        const QRectF r((i % 7) * cell.width(), 60 + (i / 7) * cell.height(), cell.width(), cell.height());
        p.setPen(QColor(0xED, 0xEB, 0xE6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(4, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(i % 31 + 1));
    }
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QRectF r((i % 7) * cell.width() + 4, 88 + ((i / 7) % 18) * 27, cell.width() - 8, 24);
        p.setPen(QColor(0xED, 0xEB, 0xE6));
        p.setBrush(QColor(0xFA, 0xF9, 0xF7));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(Qt::black);
        const QRectF text = r.adjusted(18, 0, -5, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(titles.at(i), Qt::ElideRight, text.width()));
    }
    p.end();
    return {double(timer.nsecsElapsed()) / 1e6, threadCpuMs() - cpuStart};
}

// The frames' and the limit's times, each limit taken right after its frame.
struct Timed
{
    std::vector<double> cpu;
    std::vector<double> plain;
    std::vector<double> plainCpu;

    void addPlain(const PlainTimes &times)
    {
        plain.push_back(times.wall);
        plainCpu.push_back(times.cpu);
    }
};

void report(benchmark::State &state, const std::vector<double> &frames, const Timed &timed, int chips)
{
    state.counters["chips"] = chips;
    FrameTiming::report(state, frames, RatioToLimit::median(timed.plain));
    state.counters["cpu_ms"] = RatioToLimit::median(timed.cpu);
    state.counters["cpu_worst_ms"] = timed.cpu.empty() ? 0 : *std::max_element(timed.cpu.begin(), timed.cpu.end());
    state.counters["plain_cpu_ms"] = RatioToLimit::median(timed.plainCpu);
    std::vector<double> ratios;
    for (size_t i = 0; i < timed.cpu.size() && i < timed.plainCpu.size(); ++i)
        ratios.push_back(timed.plainCpu[i] > 0 ? timed.cpu[i] / timed.plainCpu[i] : 0);
    state.counters["cpu_ratio"] = RatioToLimit::median(ratios);
}

void BM_CalendarFirstShow(benchmark::State &state)
{
    const std::unique_ptr<BoardsStore> store = storeOf(int(state.range(0)));
    const std::unique_ptr<BoardCalendarView> probe = show(store.get());
    const QStringList titles = shownTitles(*probe);
    QPixmap frame(viewport);
    Timed timed;
    std::unique_ptr<BoardCalendarView> view;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            const double cpuStart = threadCpuMs();
            view = show(store.get());
            view->render(&frame);
            timed.cpu.push_back(threadCpuMs() - cpuStart);
        },
        [&] {
            timed.addPlain(plainPaint(titles));
            // Closing the calendar is not part of showing it.
            view.reset();
        });
    report(state, frames, timed, int(titles.size()));
}

void BM_CalendarMoveRepaint(benchmark::State &state)
{
    const std::unique_ptr<BoardsStore> store = storeOf(int(state.range(0)));
    const std::unique_ptr<BoardCalendarView> view = show(store.get());
    QPixmap frame(viewport);
    view->render(&frame);
    const QStringList days = view->state()->dayKeys();
    const QStringList titles = shownTitles(*view);
    int step = 0;
    Timed timed;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            const double cpuStart = threadCpuMs();
            // A dated card to another day of the month on show; the store changes it at once.
            const PlannerCard card = store->cards().at(1 + (step * 9) % (store->cards().size() - 1));
            const QString day = days.at(7 + step % 28);
            ++step;
            view->state()->move(card, day);
            view->render(&frame);
            timed.cpu.push_back(threadCpuMs() - cpuStart);
        },
        [&] {
            timed.addPlain(plainPaint(titles));
            // The unreachable backend's answer and whatever it puts back, outside the frame.
            QCoreApplication::processEvents();
        });
    report(state, frames, timed, int(titles.size()));
}

} // namespace

BENCHMARK(BM_CalendarFirstShow)->Arg(400)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMoveRepaint)->Arg(400)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
