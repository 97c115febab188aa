// Random sequences of what a user does to tasks, ideas, cards, checklist lines and notes while
// the connection drops and comes back and answers are held back. At the end of every sequence
// the stores, their caches and the server agree, and every row the user made is there once, as
// the user left it, unless the user deleted it. Each seed is one sequence; a failing seed prints
// the steps it took.

#include "FlakyLink.h"
#include "SignedInBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <random>
#include <vector>

using BackendFixture::sql;

namespace {

constexpr int stepsPerSequence = 16;
constexpr int sequences = 40;

enum class Kind { Task, Idea, Card, Line, Note };

const char *kindName(Kind kind)
{
    static const char *const names[] = {"task", "idea", "card", "line", "note"};
    return names[int(kind)];
}

// One row as the user left it. A write that failed because the connection broke may still have
// reached the server before the answer was lost (a create the store could not tell from a
// refusal, a line, which has no offline queue, an edit, a delete): the row may then hold what
// that write sent, and shows so after the next load.
struct Made
{
    Kind kind;
    QString title; // unique per sequence, so rows are matched by it
    QString id; // as the store last showed it
    bool alive = true;
    bool maybe = false; // a create or delete whose answer was lost: there once, or not at all
    bool deleted = false; // the user deleted it (perhaps before its create answered)
    QStringList otherTitles; // titles of renames whose answer was lost
    QString text; // a note's last typed text
    bool busy = false; // an edit of it is on its way: the next waits
};

QStringList sortedTitles(QStringList titles)
{
    titles.sort();
    return titles;
}

template<typename Row>
QStringList titlesOf(const QList<Row> &rows)
{
    QStringList titles;
    for (const Row &row : rows)
        titles << row.title;
    return sortedTitles(titles);
}

QStringList column(const QByteArray &statement, const QString &param)
{
    QStringList values;
    for (const QStringList &row : sql(statement, {param.toUtf8()}))
        values << row.first();
    return sortedTitles(values);
}

// The user's world for one sequence: stores over a link that drops, and what the user expects.
struct Sequence
{
    std::mt19937 random;
    SignedInBackend &backend;
    FlakyLink link;
    std::shared_ptr<OlvarSupabase> handle;
    QString board;
    QString host; // the card the checklist hangs on
    QString today = TodosStore::currentDayKey();
    std::unique_ptr<TodosStore> todos;
    std::unique_ptr<IdeasStore> ideas;
    std::unique_ptr<BoardsStore> boards;
    std::unique_ptr<CardChecklistStore> checklist;
    std::unique_ptr<NotesStore> notes;
    QList<std::shared_ptr<Made>> made;
    std::vector<QCoro::Task<void>> running;
    QStringList steps;
    int counter = 0;

    Sequence(unsigned seed, SignedInBackend &signedIn)
        : random(seed)
        , backend(signedIn)
        , link(quint16(QUrl(BackendFixture::info().url).port()))
    {
        link.setDelay([this] { return int(random() % 12); });
        SupabaseConfig config = SignedInBackend::fixtureConfig();
        config.url = link.url();
        handle = std::make_shared<OlvarSupabase>(config, backend.storage);
        const QByteArray user = backend.user.id.toUtf8();
        board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Soak') RETURNING id", {user})
                    .first()
                    .first();
        host = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position) "
                   "VALUES ($1::uuid, $2::uuid, 'host', 100) RETURNING id",
                   {board.toUtf8(), user})
                   .first()
                   .first();
        for (const char *title : {"note-a", "note-b"}) {
            const QString id = sql("INSERT INTO public.planner_notes (user_id, title, body) VALUES ($1::uuid, $2, '') "
                                   "RETURNING id",
                                   {user, QByteArray(title)})
                                   .first()
                                   .first();
            made.append(
                std::make_shared<Made>(Made{Kind::Note, QString::fromLatin1(title), id, true, false, false, {}, {}}));
        }
        PendingOps::shared().bind(handle, backend.user.id);
        todos = std::make_unique<TodosStore>(handle, backend.user.id, std::nullopt, today);
        ideas = std::make_unique<IdeasStore>(handle, backend.user.id, std::nullopt);
        boards = std::make_unique<BoardsStore>(handle, backend.user.id, std::nullopt);
        checklist = std::make_unique<CardChecklistStore>(handle, backend.user.id, host, std::nullopt);
        notes = std::make_unique<NotesStore>(handle, backend.user.id);
        await(boards->listBoards());
        await(notes->load());
    }

    QString fresh(Kind kind) { return QStringLiteral("%1-%2").arg(QLatin1String(kindName(kind))).arg(++counter); }

    std::shared_ptr<Made> pick(Kind kind, bool idle)
    {
        QList<std::shared_ptr<Made>> candidates;
        for (const auto &item : std::as_const(made)) {
            if (item->kind == kind && item->alive && !item->id.isEmpty() && (!idle || !item->busy))
                candidates.append(item);
        }
        if (candidates.isEmpty())
            return nullptr;
        return candidates.at(int(random() % candidates.size()));
    }

    template<typename Row>
    static std::optional<Row> shown(const QList<Row> &rows, const QString &title)
    {
        for (const Row &row : rows) {
            if (row.title == title)
                return row;
        }
        return std::nullopt;
    }

    // Runs a step now or lets it run on while the next ones start.
    void run(QCoro::Task<void> task)
    {
        if (random() % 3 == 0)
            running.push_back(std::move(task));
        else
            await(std::move(task));
    }

    void step()
    {
        const int what = int(random() % 20);
        if (what == 0) {
            link.setUp(!link.isUp());
            steps << (link.isUp() ? QStringLiteral("link up") : QStringLiteral("link down"));
            return;
        }
        if (what == 1) {
            steps << QStringLiteral("drain");
            run(PendingOps::shared().drain());
            return;
        }
        const Kind kind = Kind(random() % 5);
        const int action = int(random() % 4); // create, rename, reorder or tick, delete
        if (kind == Kind::Note) {
            noteStep();
            return;
        }
        if (action == 0 || !pick(kind, false)) {
            create(kind);
            return;
        }
        const std::shared_ptr<Made> item = pick(kind, true);
        if (!item)
            return;
        if (action == 3)
            remove(item);
        else if (action == 2)
            reorderOrTick(item);
        else
            rename(item);
    }

    void create(Kind kind)
    {
        const QString title = fresh(kind);
        auto item = std::make_shared<Made>(Made{kind, title, QString(), false, false, false, {}, {}});
        made.append(item);
        steps << QStringLiteral("create %1").arg(title);
        switch (kind) {
        case Kind::Task:
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                const auto added = co_await s->todos->add(item->title, TodoPriority::None);
                item->alive = added.has_value() && !item->deleted;
                item->maybe = item->maybe || !added;
            }(this, item));
            break;
        case Kind::Idea:
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                const auto added = co_await s->ideas->create(item->title, QString(), std::nullopt, {});
                item->alive = added.has_value() && !item->deleted;
                item->maybe = item->maybe || !added;
            }(this, item));
            break;
        case Kind::Card:
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                co_await s->boards->addCard(item->title, CardStatus::idea(), std::nullopt, CardPriority::Normal);
                const bool added = shown(s->boards->cards(), item->title).has_value();
                item->alive = added && !item->deleted;
                item->maybe = item->maybe || !added;
            }(this, item));
            break;
        case Kind::Line:
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                const bool added = co_await s->checklist->add(item->title);
                item->alive = added && !item->deleted;
                item->maybe = item->maybe || !added;
            }(this, item));
            break;
        case Kind::Note:
            break;
        }
        // Shown at once (tasks and lines), or once the create answered.
        refreshIDs();
    }

    // The ids the stores show for the rows the user made, as they change from temporary to real.
    void refreshIDs()
    {
        for (const auto &item : std::as_const(made)) {
            std::optional<QString> id;
            switch (item->kind) {
            case Kind::Task:
                if (auto row = shown(todos->today(), item->title))
                    id = row->id;
                break;
            case Kind::Idea:
                if (auto row = shown(ideas->ideas(), item->title))
                    id = row->id;
                break;
            case Kind::Card:
                if (auto row = shown(boards->cards(), item->title))
                    id = row->id;
                break;
            case Kind::Line:
                if (auto row = shown(checklist->items(), item->title))
                    id = row->id;
                break;
            case Kind::Note:
                break;
            }
            if (id) {
                item->id = *id;
                item->alive = !item->deleted; // shown, so made (or on its way)
            }
        }
    }

    void rename(const std::shared_ptr<Made> &item)
    {
        const QString title = item->title + QStringLiteral("'");
        steps << QStringLiteral("rename %1 -> %2").arg(item->title, title);
        item->busy = true;
        run([](Sequence *s, std::shared_ptr<Made> item, QString title) -> QCoro::Task<void> {
            bool done = false;
            switch (item->kind) {
            case Kind::Task:
                if (auto row = shown(s->todos->today(), item->title))
                    done = (co_await s->todos->update(*row, title, std::nullopt, std::nullopt,
                                                      FieldUpdate<QString>::unchanged(),
                                                      FieldUpdate<QString>::unchanged(),
                                                      FieldUpdate<TodoRecurrence>::unchanged()))
                               .isDone();
                break;
            case Kind::Idea:
                if (auto row = shown(s->ideas->ideas(), item->title))
                    done = (co_await s->ideas->update(*row, title, row->note, row->platform, std::nullopt)).isDone();
                break;
            case Kind::Card:
                if (auto row = shown(s->boards->cards(), item->title)) {
                    BoardsStore::CardEdit edit;
                    edit.title = title;
                    done = (co_await s->boards->updateCard(*row, edit)).isDone();
                }
                break;
            case Kind::Line:
                if (auto row = shown(s->checklist->items(), item->title))
                    done = (co_await s->checklist->rename(*row, title)).isDone();
                break;
            case Kind::Note:
                break;
            }
            if (done)
                item->title = title;
            else
                item->otherTitles << title;
            s->steps << QStringLiteral("  renamed %1: %2").arg(title, done ? "done" : "refused");
            item->busy = false;
        }(this, item, title));
    }

    void reorderOrTick(const std::shared_ptr<Made> &item)
    {
        steps << QStringLiteral("move %1").arg(item->title);
        if (item->kind == Kind::Task) {
            item->busy = true;
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                if (auto row = shown(s->todos->today(), item->title))
                    co_await s->todos->toggleDone(*row);
                item->busy = false;
            }(this, item));
        } else if (item->kind == Kind::Card) {
            item->busy = true;
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                const QList<PlannerCard> cards = s->boards->cards();
                const auto row = shown(cards, item->title);
                if (row && cards.size() > 1) {
                    const PlannerCard target = cards.last().id == row->id ? cards.first() : cards.last();
                    co_await s->boards->reorderCard(*row, target);
                }
                item->busy = false;
            }(this, item));
        } else if (item->kind == Kind::Line) {
            item->busy = true;
            run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
                if (auto row = shown(s->checklist->items(), item->title))
                    co_await s->checklist->move(*row, 1);
                item->busy = false;
            }(this, item));
        } else {
            rename(item);
        }
    }

    void remove(const std::shared_ptr<Made> &item)
    {
        steps << QStringLiteral("delete %1").arg(item->title);
        item->busy = true;
        run([](Sequence *s, std::shared_ptr<Made> item) -> QCoro::Task<void> {
            bool done = false;
            switch (item->kind) {
            case Kind::Task:
                if (auto row = shown(s->todos->today(), item->title))
                    done = (co_await s->todos->remove(*row)).isDone();
                break;
            case Kind::Idea:
                if (auto row = shown(s->ideas->ideas(), item->title))
                    done = (co_await s->ideas->remove(*row)).isDone();
                break;
            case Kind::Card:
                if (auto row = shown(s->boards->cards(), item->title))
                    done = co_await s->boards->deleteCard(*row);
                break;
            case Kind::Line:
                if (auto row = shown(s->checklist->items(), item->title))
                    done = (co_await s->checklist->remove(*row)).isDone();
                break;
            case Kind::Note:
                break;
            }
            if (done) {
                item->alive = false;
                item->deleted = true;
            } else {
                item->maybe = true;
            }
            s->steps << QStringLiteral("  deleted %1: %2").arg(item->title, done ? "done" : "refused");
            item->busy = false;
        }(this, item));
    }

    // Notes keep the last text typed, saved or not: it reaches the server once the link is back.
    void noteStep()
    {
        const std::shared_ptr<Made> item = pick(Kind::Note, true);
        if (!item)
            return;
        const QString body = fresh(Kind::Note);
        steps << QStringLiteral("type %1 into %2").arg(body, item->title);
        item->busy = true;
        item->text = body;
        run([](Sequence *s, std::shared_ptr<Made> item, QString body) -> QCoro::Task<void> {
            if (auto note = shown(s->notes->notes(), item->title))
                co_await s->notes->save(*note, item->title, body);
            item->busy = false;
        }(this, item, body));
    }

    // The link comes back, everything waiting lands, and every store reads the server again.
    void settle()
    {
        link.setUp(true);
        steps << QStringLiteral("link up, settle");
        for (QCoro::Task<void> &task : running)
            await(std::move(task));
        running.clear();
        await(PendingOps::shared().drain());
        QTest::qWait(150);
        await(todos->refresh());
        await(ideas->load());
        await(boards->loadCards());
        await(checklist->load());
        await(notes->load());
    }

    // What is wrong with the server's rows of a kind, given what the user did: a row there
    // twice, a row lost, a deleted row back, a row nobody made.
    QString unaccounted(Kind kind, QStringList server) const
    {
        for (const auto &item : made) {
            if (item->kind != kind)
                continue;
            int found = 0;
            for (const QString &title : QStringList{item->title} + item->otherTitles)
                found += int(server.removeAll(title));
            const bool fits = item->maybe ? found <= 1 : found == (item->alive ? 1 : 0);
            if (!fits)
                return QStringLiteral("%1 is there %2 time(s)").arg(item->title).arg(found);
        }
        if (!server.isEmpty())
            return QStringLiteral("nobody made %1").arg(server.join(u' '));
        return {};
    }

    QString failure(const QString &what, const QStringList &got, const QStringList &want) const
    {
        return QStringLiteral("%1\n  got:  %2\n  want: %3\nsteps:\n  %4")
            .arg(what, got.join(u' '), want.join(u' '), steps.join(QStringLiteral("\n  ")));
    }
};

} // namespace

class TestOfflineSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Shards of the soak run side by side: each keeps its caches in a folder of its own.
        if (!shard().isEmpty())
            QCoreApplication::setApplicationName(QCoreApplication::applicationName() + u'-' + QString(shard()).replace(u'/', u'-'));
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        m_backend = std::make_unique<SignedInBackend>("soak");
        m_clock.start();
    }

    void cleanupTestCase() { qInfo("%d sequences in %lld ms", m_ran, qlonglong(m_clock.elapsed())); }

    // One row a seed, so that a seed that failed once can be run again on its own
    // ("everySequenceEndsInAgreement:seed 29"). Seed 29 once ended with a deleted task still on
    // the server, under load.
    void everySequenceEndsInAgreement_data()
    {
        QTest::addColumn<unsigned>("seed");
        // "k/n" runs every n-th seed from the k-th, so that the build can spread the soak over
        // several suites, each within the time one suite is given.
        unsigned part = 1, parts = 1;
        if (const QStringList fields = QString(shard()).split(u'/'); fields.size() == 2) {
            part = fields[0].toUInt();
            parts = fields[1].toUInt();
        }
        QVERIFY2(parts >= 1 && part >= 1 && part <= parts, "OLVAR_SOAK_SHARD is k/n with 1 <= k <= n");
        for (unsigned seed = part; seed <= sequences; seed += parts)
            QTest::addRow("seed %u", seed) << seed;
    }

    void everySequenceEndsInAgreement()
    {
        QFETCH(unsigned, seed);
        SignedInBackend &backend = *m_backend;
        const QString user = backend.user.id;
        for (const char *table : {"planner_todos", "planner_ideas", "planner_cards", "planner_boards", "planner_notes"})
            sql(QByteArray("DELETE FROM public.") + table + " WHERE user_id = $1::uuid", {user.toUtf8()});
        PendingOps::shared().reset();
        // Every sequence starts with empty caches.
        if (const std::optional<QString> caches = JSONDiskCache::directory()) {
            QDir(*caches).removeRecursively();
            QDir().mkpath(*caches);
        }

        QString problem;
        {
            Sequence s(seed, backend);
            for (int i = 0; i < stepsPerSequence; ++i)
                s.step();
            // Follow-ups of creates run on their own once the create answers: give them a
            // moment, and a second one under load.
            for (int round = 0; round < 3; ++round) {
                s.settle();
                problem = check(s, seed);
                if (problem.isEmpty())
                    break;
            }
        }
        JSONDiskCache::waitForPendingWrites();
        ++m_ran;
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
    }

private:
    static QByteArray shard() { return qgetenv("OLVAR_SOAK_SHARD"); }

    // Empty when the stores, the caches, the server and the user's own account of it agree.
    static QString check(Sequence &s, unsigned seed)
    {
        const QString user = s.backend.user.id;
        const QString head = QStringLiteral("seed %1: ").arg(seed);
        JSONDiskCache::waitForPendingWrites();

        struct Side
        {
            Kind kind;
            QStringList server;
            QStringList store;
            QStringList cache;
        };
        const auto [cachedToday, cachedOverdue] = TodosCache(user).load(s.today);
        const QList<Side> sides{
            {Kind::Task, column("SELECT title FROM public.planner_todos WHERE user_id = $1::uuid", user),
             titlesOf(s.todos->today()), titlesOf(cachedToday)},
            {Kind::Idea, column("SELECT title FROM public.planner_ideas WHERE user_id = $1::uuid", user),
             titlesOf(s.ideas->ideas()),
             titlesOf(JSONDiskCache::load<PlannerIdea>(QStringLiteral("ideas_") + user).value_or(QList<PlannerIdea>()))},
            {Kind::Card,
             column("SELECT title FROM public.planner_cards WHERE user_id = $1::uuid AND title <> 'host'", user),
             [&] {
                 QStringList titles = titlesOf(s.boards->cards());
                 titles.removeAll(QStringLiteral("host"));
                 return titles;
             }(),
             [&] {
                 QStringList titles = titlesOf(JSONDiskCache::load<PlannerCard>(BoardsStore::cardsCacheKey(s.board))
                                                   .value_or(QList<PlannerCard>()));
                 titles.removeAll(QStringLiteral("host"));
                 return titles;
             }()},
            {Kind::Line,
             column("SELECT title FROM public.planner_card_checklist_items WHERE card_id = $1::uuid", s.host),
             titlesOf(s.checklist->items()), titlesOf(s.checklist->items())},
        };
        for (const Side &side : sides) {
            const QString name = QString::fromLatin1(kindName(side.kind));
            if (const QString wrong = s.unaccounted(side.kind, side.server); !wrong.isEmpty())
                return head + s.failure(name + QStringLiteral(" rows on the server: ") + wrong, side.server, {});
            if (side.store != side.server)
                return head + s.failure(name + QStringLiteral(" rows on screen"), side.store, side.server);
            if (side.cache != side.server)
                return head + s.failure(name + QStringLiteral(" rows in the cache"), side.cache, side.server);
        }
        for (const auto &item : std::as_const(s.made)) {
            if (item->kind != Kind::Note || item->text.isEmpty())
                continue;
            QStringList body;
            for (const QStringList &row : sql("SELECT body FROM public.planner_notes WHERE title = $1 AND user_id = $2::uuid",
                                              {item->title.toUtf8(), user.toUtf8()}))
                body << row.first();
            if (body != QStringList{item->text})
                return head + s.failure(QStringLiteral("note text of ") + item->title, body, {item->text});
        }
        if (!PendingOps::shared().ops().isEmpty())
            return head + s.failure(QStringLiteral("queue"), {QString::number(PendingOps::shared().ops().size())}, {"0"});
        return {};
    }

    std::unique_ptr<SignedInBackend> m_backend;
    QElapsedTimer m_clock;
    int m_ran = 0;
};

QTEST_GUILESS_MAIN(TestOfflineSoak)
#include "tst_offlinesoak.moc"
