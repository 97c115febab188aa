// Loading a board's chat through the chat store (messages, reactions in batches, grouping, the
// store's bookkeeping) at 200/500, 1,000/2,500 and 2,000/5,000 messages/reactions, against the same
// rows read through the backend client without decoding or grouping (the limit; "ratio" is store
// time over limit time, both measured in the same run; target 2). Needs a running local backend
// (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "RatioToLimit.h"
#include "BenchUser.h"
#include "SharedFixture.h"

#include "OlvarData/AuthStorage/InMemoryAuthStorage.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/BoardChat/ChatRepository.h"
#include "OlvarData/BoardChat/ChatStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include "tests/Support/AwaitTask.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr double kTarget = 2.0;

using BenchBackend::exec;

// One signed-in user with one board per size, each holding its messages and reactions.
struct Fixture : BenchUser
{
    QHash<int, QString> boards; // message count → board id

    static Fixture *instance(benchmark::State &state) { return sharedFixture<Fixture>(state); }

    QString setUp()
    {
        if (const QString failure = signIn(QStringLiteral("chat-bench-")); !failure.isEmpty())
            return failure;
        for (int messages : {200, 1000, 2000}) {
            const QString board = QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (!exec(db, "INSERT INTO public.planner_boards (id, user_id, title) VALUES ($1, $2, 'Chat')",
                      {board.toUtf8(), userId.toUtf8()})
                || !exec(db,
                         "INSERT INTO public.planner_board_chat (board_id, user_id, body_text, body, created_at) "
                         "SELECT $1, $2, 'Message ' || n || ' about the next cut', "
                         "jsonb_build_array(jsonb_build_object('type', 'paragraph', 'children', "
                         "jsonb_build_array(jsonb_build_object('text', 'Message ' || n)))), "
                         "now() + n * interval '1 ms' FROM generate_series(1, $3::int) AS n",
                         {board.toUtf8(), userId.toUtf8(), QByteArray::number(messages)})
                // Two and a half reactions a message: every message gets two emoji, every other a third.
                || !exec(db,
                         "INSERT INTO public.planner_board_chat_reactions (message_id, user_id, emoji) "
                         "SELECT m.id, $2, e.emoji FROM (SELECT id, row_number() OVER (ORDER BY created_at) AS n "
                         "FROM public.planner_board_chat WHERE board_id = $1) m "
                         "CROSS JOIN (VALUES ('a', 0), ('b', 0), ('c', 1)) AS e(emoji, odd) "
                         "WHERE e.odd = 0 OR m.n % 2 = 1",
                         {board.toUtf8(), userId.toUtf8()}))
                return QStringLiteral("cannot seed the chat");
            boards.insert(messages, board);
        }
        return {};
    }
};

// The limit: the same two reads as the store makes, answered and left undecoded.
void readRows(const Fixture &f, const QString &board, const QStringList &ids)
{
    BackendClient *client = f.supabase->client();
    PostgrestQuery messages = client->from(QStringLiteral("planner_board_chat"));
    messages.select()
        .eq(QStringLiteral("board_id"), board)
        .is(QStringLiteral("deleted_at"), IsValue::Null)
        .order(QStringLiteral("created_at"), SortDirection::Ascending, NullsOrder::Last);
    await(messages.execute());
    for (qsizetype start = 0; start < ids.size(); start += ChatRepository::reactionBatchSize) {
        QList<FilterValue> batch;
        for (const QString &id : ids.mid(start, ChatRepository::reactionBatchSize))
            batch.append(id);
        PostgrestQuery reactions = client->from(QStringLiteral("planner_board_chat_reactions"));
        reactions.select(QStringLiteral("message_id,user_id,emoji")).in(QStringLiteral("message_id"), batch);
        await(reactions.execute());
    }
}

void BM_ChatLoad(benchmark::State &state)
{
    Fixture *f = Fixture::instance(state);
    if (!f)
        return;
    const QString board = f->boards.value(int(state.range(0)));
    ChatStore store(f->supabase, board, std::nullopt, f->userId);
    await(store.load());
    if (store.lastError() || store.messages().size() != state.range(0)) {
        state.SkipWithError("the chat did not load");
        return;
    }
    QStringList ids;
    for (const PlannerBoardChatMessage &message : store.messages())
        ids.append(message.id);
    RatioToLimit::measure(
        state, [&] { await(store.load()); }, [&] { readRows(*f, board, ids); }, kTarget);
    qsizetype reactions = 0;
    for (const QList<ChatReactionGroup> &groups : store.reactionsByMessage())
        reactions += groups.size();
    state.counters["reactions"] = double(reactions);
}

} // namespace

BENCHMARK(BM_ChatLoad)->Arg(200)->Arg(1000)->Arg(2000)->Iterations(9)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
