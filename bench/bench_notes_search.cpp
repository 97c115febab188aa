// One keystroke in the notes screen's search, as the application handles it: the store's notes
// filtered by the query so far, split into the pinned and the other group, the list's rows
// replaced and the list pane painted. Reported at 500, 2,000 and 10,000 notes of about 5 KB
// each against a 16 ms frame, and against the plain way of the same filtering (every title and
// body lower-cased and searched at each keystroke), measured in the same run.
#include "OlvarApp/Notes/NoteList.h"
#include "OlvarApp/Notes/NotesView.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Notes/NotesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include "RatioToLimit.h"

namespace {

constexpr double frameMs = 16.0;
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

std::unique_ptr<NotesStore> storeOf(int count)
{
    const QString user = QStringLiteral("bench-notes-%1").arg(count);
    QRandomGenerator random(count);
    QList<PlannerNote> notes;
    for (int i = 0; i < count; ++i) {
        PlannerNote note;
        note.id = QStringLiteral("note-%1").arg(i);
        note.userId = user;
        note.title = QStringLiteral("Note %1 about the %2").arg(i).arg(words.at(random.bounded(words.size())));
        QString body;
        while (body.size() < 5000) {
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

    std::vector<double> keystrokes;
    qsizetype letters = 0;
    for (auto _ : state) {
        // The query grows by one letter; after the last it starts again from the first.
        letters = letters % typed.size() + 1;
        const QString query = typed.left(letters);
        QElapsedTimer timer;
        timer.start();
        view.searchField()->setText(query);
        pane->render(&frame);
        keystrokes.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    const double ms = keystrokes[keystrokes.size() / 2];
    const double worstMs = keystrokes.back();

    // The limit: the plain way, every text lower-cased and searched for the same queries.
    const QList<PlannerNote> notes = store->notes();
    const double plainMs = RatioToLimit::medianSeconds([&] {
                               for (qsizetype n = 1; n <= typed.size(); ++n) {
                                   const QString query = typed.left(n).toLower();
                                   qsizetype shown = 0;
                                   for (const PlannerNote &note : notes)
                                       shown += note.title.toLower().contains(query) || note.body.toLower().contains(query);
                                   benchmark::DoNotOptimize(shown);
                               }
                           }, 3)
        * 1000 / double(typed.size());
    state.counters["ms"] = ms;
    state.counters["worst_ms"] = worstMs;
    state.counters["frame_ratio"] = ms / frameMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["plain_ratio"] = ms / plainMs;
}

} // namespace

BENCHMARK(BM_NotesSearchKeystroke)->Arg(500)->Arg(2000)->Arg(10000)->Iterations(45)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
