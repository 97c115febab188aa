// Opening a card's "Comments" sheet over 100, 500 and 2,000 loaded comments (a thread for every
// four, each with three replies): the sheet built, shown, laid out and painted once, as the
// button opens it. The sheet makes rows only for the comments in and near its view; the limit,
// measured right after it in every repetition on the same texts, is a QVBoxLayout of plain
// word-wrapped labels for as many comments as fill the view, built, shown, laid out and painted
// the same way ("ratio" is the median of the repetitions' ratios; target 2; "sheet_ms" and
// "plain_ms" beside it). Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info
// file).

#include "RatioToLimit.h"
#include "BenchUser.h"
#include "SharedFixture.h"
#include "WidgetBenchMain.h"

#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include "tests/Support/AwaitTask.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kTarget = 2.0;
const QSize viewport(560, 640);

using BenchBackend::exec;

// One signed-in user with a card per size, its comments loaded into a store as the inspector does.
struct Fixture : BenchUser
{
    QHash<int, std::shared_ptr<CardScriptCommentsStore>> stores;

    QString setUp()
    {
        if (const QString failure = signIn(QStringLiteral("comments-bench-")); !failure.isEmpty())
            return failure;
        for (int count : {100, 500, 2000}) {
            const QString board = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString card = QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (!exec(db, "INSERT INTO public.planner_boards (id, user_id, title) VALUES ($1, $2, 'Bench')",
                      {board.toUtf8(), userId.toUtf8()})
                || !exec(db, "INSERT INTO public.planner_cards (id, board_id, user_id, title) VALUES ($1, $2, $3, 'Cut')",
                         {card.toUtf8(), board.toUtf8(), userId.toUtf8()})
                // Roots first (every fourth), then three replies to each.
                || !exec(db,
                         "INSERT INTO public.planner_script_comments (card_id, author_user_id, author_name, body, "
                         "created_at) SELECT $1, $2, 'Reviewer ' || n, 'Thread ' || n || ': the intro runs long, "
                         "could the hook land in the first five seconds and the sponsor read move after it?', "
                         "now() + n * interval '1 ms' FROM generate_series(1, $3::int / 4) AS n",
                         {card.toUtf8(), userId.toUtf8(), QByteArray::number(count)})
                || !exec(db,
                         "INSERT INTO public.planner_script_comments (card_id, author_user_id, author_name, body, "
                         "parent_id, created_at) SELECT $1, $2, 'Editor', 'Reply ' || r || ': agreed, trimmed.', "
                         "c.id, c.created_at + r * interval '1 s' FROM public.planner_script_comments c "
                         "CROSS JOIN generate_series(1, 3) AS r WHERE c.card_id = $1",
                         {card.toUtf8(), userId.toUtf8()}))
                return QStringLiteral("cannot seed the comments");
            auto store = std::make_shared<CardScriptCommentsStore>(supabase, card, std::nullopt, userId);
            await(store->load());
            if (store->comments().size() != count)
                return QStringLiteral("loaded %1 comments, not %2").arg(store->comments().size()).arg(count);
            stores.insert(count, store);
        }
        return {};
    }

    ~Fixture() { stores.clear(); }
};

// The sheet as the button opens it: made, shown, laid out, painted.
void openSheet(CardScriptCommentsStore *store, QPixmap &frame)
{
    PlannerCard card;
    card.id = store->cardID();
    CardScriptCommentsSheet sheet(store, card, CardFeatureAccess{true, false, false, false}, {});
    sheet.resize(viewport);
    sheet.show();
    QCoreApplication::sendPostedEvents();
    sheet.render(&frame);
}

// The limit: the same texts as plain word-wrapped labels in one column, in a scroll area, as many
// as fill the view: the rows a user sees, which are the rows the sheet cannot do without.
void plainColumn(const QList<ScriptComment> &comments, QPixmap &frame)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    int filled = 0;
    for (const ScriptComment &comment : comments) {
        if (filled >= viewport.height())
            break;
        auto *label = new QLabel(comment.body, content);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
        filled += label->heightForWidth(viewport.width()) + column->spacing();
    }
    area.setWidget(content);
    area.resize(viewport);
    area.show();
    QCoreApplication::sendPostedEvents();
    area.render(&frame);
}

void BM_OpenCommentsSheet(benchmark::State &state)
{
    Fixture *fixture = sharedFixture<Fixture>(state);
    if (!fixture)
        return;
    CardScriptCommentsStore *store = fixture->stores.value(int(state.range(0))).get();
    QPixmap frame(viewport);
    std::vector<double> sheet;
    std::vector<double> plain;
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        openSheet(store, frame);
        sheet.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        // The sheet's own reload on opening answers outside the measured work.
        QCoreApplication::processEvents();
        timer.start();
        plainColumn(store->comments(), frame);
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratios.push_back(sheet.back() / plain.back());
        state.ResumeTiming();
    }
    state.counters["sheet_ms"] = RatioToLimit::median(sheet);
    state.counters["plain_ms"] = RatioToLimit::median(plain);
    state.counters["ratio"] = RatioToLimit::median(ratios);
    state.counters["target"] = kTarget;
}

} // namespace

BENCHMARK(BM_OpenCommentsSheet)->Arg(100)->Arg(500)->Arg(2000)->Iterations(7)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
