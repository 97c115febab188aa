// One keystroke in the notes screen's search, as the application handles it: the store's notes
// filtered by the query so far, split into the pinned and the other group, the list's rows
// replaced and the list pane painted. Reported against a 16 ms frame and against the plain way of
// the same filtering, measured right after each keystroke: every title and body searched at each
// keystroke in lower-cased copies kept from one keystroke to the next, as the store keeps them.
// BM_NotesSearchKeystroke types on at 500, 2,000 and 10,000 notes of about 5 KB;
// BM_NotesFirstKeystroke is the first letter on a list just opened, at 1,000, 10,000 and 50,000
// notes of about 1 KB.

#include "WidgetBenchMain.h"

#include "OlvarApp/Notes/NoteList.h"
#include "OlvarApp/Notes/NotesView.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "FrameTiming.h"
#include "PlainTiles.h"

namespace {

const QSize viewport(1180, 900);
const QStringList words{"camera", "lighting", "sponsor", "edit",   "hook",  "thumbnail", "script", "b-roll",
                        "intro",  "outro",    "caption", "upload", "reel",  "short",     "studio", "lens",
                        "audio",  "render",   "color",   "grade",  "pitch", "brand",     "story",  "cut"};
// What the user types, one letter after another.
const QString typed = QStringLiteral("thumbnail grade");

std::shared_ptr<OlvarSupabase> unreachable()
{
    const SupabaseConfig config{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key"),
                                QUrl(QStringLiteral("http://127.0.0.1:9"))};
    return std::make_shared<OlvarSupabase>(config, std::make_shared<InMemoryAuthStorage>());
}

std::unique_ptr<NotesStore> storeOf(int count, int bodyChars = 5000)
{
    const QString user = QStringLiteral("bench-notes-%1-%2").arg(count).arg(bodyChars);
    QRandomGenerator random(count);
    QList<PlannerNote> notes;
    for (int i = 0; i < count; ++i) {
        PlannerNote note;
        note.id = QStringLiteral("note-%1").arg(i);
        note.userId = user;
        note.title = QStringLiteral("Note %1 about the %2").arg(i).arg(words.at(random.bounded(words.size())));
        QString body;
        while (body.size() < bodyChars) {
            body += words.at(random.bounded(words.size()));
            body += random.bounded(12) == 0 ? u'\n' : u' ';
        }
        note.body = body;
        note.isPinned = i % 25 == 0;
        note.updatedAt = QStringLiteral("2026-11-30T10:00:00Z");
        notes.append(note);
    }
    JSONDiskCache::save(notes, QStringLiteral("notes_") + user);
    JSONDiskCache::waitForPendingWrites();
    return std::make_unique<NotesStore>(unreachable(), user);
}

void BM_NotesSearchKeystroke(benchmark::State &state)
{
    const auto store = storeOf(int(state.range(0)));
    NotesView view(store.get());
    view.resize(viewport);
    view.show();
    QCoreApplication::processEvents();
    // What a keystroke repaints: the list pane (its field and the rows in view).
    QWidget *pane = view.list()->parentWidget();
    QPixmap frame(pane->size());
    pane->render(&frame);

    // The limit: the plain way, every kept lower-cased title and body searched for the same query,
    // timed right after each keystroke so that both see the same load. The copies are made once,
    // as the screen makes them once per list; the screen's narrowing to the last matches is its
    // own and the limit does without it.
    QStringList keptTitles;
    QStringList keptBodies;
    for (const PlannerNote &note : store->notes()) {
        keptTitles << note.title.toLower();
        keptBodies << note.body.toLower();
    }
    std::vector<double> plainMsList;
    qsizetype letters = 0;
    const std::vector<double> keystrokes = FrameTiming::frames(
        state,
        [&] {
            // The query grows by one letter; after the last it starts again from the first.
            letters = letters % typed.size() + 1;
            view.searchField()->setText(typed.left(letters));
            pane->render(&frame);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QString query = typed.left(letters).toLower();
            qsizetype shown = 0;
            for (qsizetype i = 0; i < keptTitles.size(); ++i)
                shown += keptTitles.at(i).contains(query) || keptBodies.at(i).contains(query);
            benchmark::DoNotOptimize(shown);
            plainMsList.push_back(double(timer.nsecsElapsed()) / 1e6);
        });
    std::nth_element(plainMsList.begin(), plainMsList.begin() + plainMsList.size() / 2, plainMsList.end());
    FrameTiming::report(state, keystrokes, plainMsList[plainMsList.size() / 2]);
}

// The places of the rows in the list's view, in the list pane's coordinates.
QList<QRect> rowsInView(NoteListView *list)
{
    QList<QRect> places;
    const QAbstractItemModel *model = list->model();
    QWidget *pane = list->parentWidget();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect r = list->visualRect(model->index(row, 0));
        if (r.top() > list->viewport()->height())
            break;
        if (r.isValid() && r.bottom() >= 0)
            places.append(QRect(list->viewport()->mapTo(pane, r.topLeft()), r.size()));
    }
    return places;
}

const PlainTile &plainRow()
{
    static const PlainTile tile{QSizeF(280, 60), 8, OFont::system(13, QFont::Medium), OFont::system(11),
                                QStringLiteral("Note %1 about the thumbnail"),
                                QStringLiteral("camera lighting sponsor edit hook thumbnail"), 24, 8};
    return tile;
}

// The first keystroke on a list just opened: the screen opened anew over the store's notes (each
// opening is a new list to search), then, after the given pause in milliseconds, the first letter
// typed and the list pane painted. A pause of 0 is a keystroke at once; a person needs longer to
// reach the field. The limit is the plain search of the same letter in lower-cased copies of every
// title and body made once before the run, as the store keeps its notes' lowered texts from one
// change of the notes to the next, plus a plain tile painted at the place of every row in view into
// a pixmap of the pane's size: the same matches found and the same rows painted, timed right after
// each keystroke. The opening itself is timed
// too ("open_ms", the median), so that work moved out of the keystroke into the opening shows.
void BM_NotesFirstKeystroke(benchmark::State &state)
{
    const auto store = storeOf(int(state.range(0)), 1000);
    const int pauseMs = int(state.range(1));
    // The store has had its notes for a while when the user opens the list.
    QElapsedTimer settled;
    settled.start();
    while (settled.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QStringList keptTitles;
    QStringList keptBodies;
    for (const PlannerNote &note : store->notes()) {
        keptTitles << note.title.toLower();
        keptBodies << note.body.toLower();
    }
    std::unique_ptr<NotesView> view;
    QPixmap frame;
    std::vector<double> openMs;
    const auto open = [&] {
        view.reset();
        QElapsedTimer timer;
        timer.start();
        view = std::make_unique<NotesView>(store.get());
        view->resize(viewport);
        view->show();
        QCoreApplication::processEvents();
        openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        frame = QPixmap(view->list()->parentWidget()->size());
        if (pauseMs > 0) {
            QElapsedTimer paused;
            paused.start();
            while (paused.elapsed() < pauseMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    open();
    std::vector<double> plainMsList;
    // Processor time beside wall time: on a loaded machine the wall time of a few milliseconds is
    // mostly waiting for a processor, on both sides alike.
    std::vector<double> cpuMs;
    std::vector<double> plainCpuMs;
    const auto plain = [&] {
        // Where the rows are is read from the view before the plain way's own time starts.
        QWidget *pane = view->list()->parentWidget();
        const QList<QRect> places = rowsInView(view->list());
        const double cpuStart = RatioToLimit::processCpuMs();
        QElapsedTimer timer;
        timer.start();
        const QString query = typed.left(1).toLower();
        qsizetype shown = 0;
        for (qsizetype i = 0; i < keptTitles.size(); ++i)
            shown += keptTitles.at(i).contains(query) || keptBodies.at(i).contains(query);
        benchmark::DoNotOptimize(shown);
        const double searchMs = double(timer.nsecsElapsed()) / 1e6;
        plainMsList.push_back(searchMs + plainPaintMs(pane->size(), places, plainRow()));
        plainCpuMs.push_back(RatioToLimit::processCpuMs() - cpuStart);
    };
    // The plain way runs right after one keystroke, then right before the next one, and so on: a
    // loaded machine takes the processor away from whatever has run longest, and neither side
    // should always be the one running second.
    bool plainBefore = false;
    const std::vector<double> keystrokes = FrameTiming::frames(
        state,
        [&] {
            const double cpuStart = RatioToLimit::processCpuMs();
            view->searchField()->setText(typed.left(1));
            view->list()->parentWidget()->render(&frame);
            cpuMs.push_back(RatioToLimit::processCpuMs() - cpuStart);
        },
        [&] {
            if (!plainBefore)
                plain();
            open();
            if (plainBefore)
                plain();
            plainBefore = !plainBefore;
        });
    view.reset();
    std::vector<double> cpuRatios;
    for (size_t i = 0; i < std::min(cpuMs.size(), plainCpuMs.size()); ++i)
        cpuRatios.push_back(plainCpuMs[i] > 0 ? cpuMs[i] / plainCpuMs[i] : 0);
    FrameTiming::report(state, keystrokes, RatioToLimit::median(plainMsList));
    state.counters["cpu_ms"] = RatioToLimit::median(cpuMs);
    state.counters["plain_cpu_ms"] = RatioToLimit::median(plainCpuMs);
    state.counters["cpu_ratio"] = RatioToLimit::median(cpuRatios);
    state.counters["open_ms"] = RatioToLimit::median(openMs);
}

} // namespace

BENCHMARK(BM_NotesSearchKeystroke)->Arg(500)->Arg(2000)->Arg(10000)->Iterations(45)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesFirstKeystroke)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 300}})
    ->ArgNames({"notes", "pause"})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
