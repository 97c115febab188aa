// Edits answered while the backend cannot be reached survive the process being killed the moment
// the last one was answered: a new process finds each of them and brings it to the server once.
// Among them a checklist tick and a line's removal made on a card opened offline, whose checklist
// was kept on disk, and a sponsorship added to the card with its fee.
//
// The suite runs itself a second time as the process that is killed: with OLVAR_CRASH_CHILD set,
// it signs in with the session it is given, makes the edits offline and kills itself (SIGKILL)
// right after the last answer.

#include "tests/Support/RelayedBackend.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarData/PendingOps/KeptFollowUps.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Todos/TodosStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

const char *const childVariable = "OLVAR_CRASH_CHILD";

// The child's side: the user's stores, loaded online, then edited with the link cut.
[[noreturn]] void editOfflineThenDie()
{
    const QStringList session = qEnvironmentVariable(childVariable).split(u' ');
    const QString user = session.at(0);
    auto storage = std::make_shared<InMemoryAuthStorage>();
    FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
    SupabaseConfig config = SignedInBackend::fixtureConfig();
    config.url = link.url();
    config.apiBaseURL = link.url();
    const auto handle = std::make_shared<OlvarSupabase>(config, storage);
    await(handle->client()->auth()->setSession(session.at(1), session.at(2)));
    PendingOps::shared().bind(handle, user);

    BoardsStore boards(handle, user, std::nullopt);
    await(boards.listBoards());
    await(boards.loadCards());
    const QString today = TodosStore::currentDayKey();
    TodosStore todos(handle, user, std::nullopt, today);
    await(todos.refresh());
    NotesStore notes(handle, user);
    await(notes.load());
    if (boards.cards().size() != 1 || todos.today().size() != 1 || notes.notes().size() != 1)
        qFatal("the child did not see the rows it edits");
    const QString cardID = boards.cards().first().id;
    {
        // Read a while before the link drops: the checklist is on disk with the card.
        CardChecklistStore read(handle, user, cardID, std::nullopt);
        await(read.load());
        JSONDiskCache::waitForPendingWrites();
    }
    CardDealStore deals(handle, cardID, true);
    await(deals.load());
    if (deals.deal())
        qFatal("the card already had a sponsorship");

    link.setUp(false);
    // The card opened offline shows its checklist from the disk, and a line is ticked there.
    CardChecklistStore checklist(handle, user, cardID, std::nullopt);
    await(checklist.load());
    if (checklist.items().size() != 2)
        qFatal("the checklist was not kept with the card");
    if (!await(checklist.toggle(checklist.items().first())).isDone())
        qFatal("the tick was refused");
    if (!await(checklist.remove(checklist.items().last())).isDone())
        qFatal("the line's removal was refused");
    BoardsStore::CardEdit card;
    card.title = QStringLiteral("Offline title");
    card.script = QStringLiteral("A script typed offline");
    if (!await(boards.updateCard(boards.cards().first(), card)).isDone())
        qFatal("the card edit was refused");
    if (!await(todos.update(todos.today().first(), QStringLiteral("Call the editor"), TodoPriority::High, std::nullopt,
                            FieldUpdate<QString>::unchanged(), FieldUpdate<QString>::unchanged(),
                            FieldUpdate<TodoRecurrence>::unchanged()))
             .isDone())
        qFatal("the task edit was refused");
    if (!await(todos.add(QStringLiteral("Made offline"), TodoPriority::Medium)))
        qFatal("the offline task was refused");
    (void)await(notes.save(notes.notes().first(), QStringLiteral("Draft"), QStringLiteral("typed offline")));
    if (!notes.isUnsaved(notes.notes().first().id))
        qFatal("the note text was not kept");
    if (!await(deals.add(QStringLiteral("Acme"))))
        qFatal("the sponsorship was refused");
    CardDealsRepository::PaymentPatch fee;
    fee.feeAmount = FieldUpdate<double>::set(25000);
    fee.paymentStatus = DealPaymentStatus::Invoiced;
    if (!await(deals.updatePayment(fee)).isDone())
        qFatal("the fee was refused");
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

} // namespace

class TestOfflineCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The child inherits the folders, so both processes share one data folder.
        static QTemporaryDir root;
        qputenv("XDG_DATA_HOME", QDir(root.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(root.path()).filePath(QStringLiteral("config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void everyEditAnsweredBeforeAKillReachesTheServerOnce()
    {
        SignedInBackend b("offline-crash");
        const QString board = b.insert("planner_boards", {{"title", "Main"}}).value("id").toString();
        const QString card
            = b.insert("planner_cards", {{"board_id", board}, {"title", "Draft"}, {"position", 1}}).value("id").toString();
        b.insert("planner_card_checklist_items", {{"card_id", card}, {"title", "Charge the batteries"}, {"position", 1}});
        b.insert("planner_card_checklist_items", {{"card_id", card}, {"title", "Book the studio"}, {"position", 2}});
        b.insert("planner_todos", {{"title", "Call"}, {"planned_for_date", TodosStore::currentDayKey()}, {"priority", 0}});
        const QString note = b.insert("planner_notes", {{"title", "Draft"}, {"body", "old"}}).value("id").toString();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childVariable,
                           QStringList{b.user.id, QString::fromUtf8(b.user.accessToken), b.user.refreshToken}.join(u' '));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(240'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), SIGKILL);

        // A new process: this one never bound the user, so all it knows comes from the disk.
        PendingOps &queue = PendingOps::shared();
        queue.bind(b.online, b.user.id);
        QCOMPARE(queue.ops().size(), 1);
        QCOMPARE(KeptFollowUps::load(b.user.id).size(), 6);
        NotesStore notes(b.online, b.user.id);
        QVERIFY(notes.isUnsaved(note));

        for (int round = 0; round < 2; ++round) {
            await(queue.drain());
            await(notes.load());
        }
        QVERIFY(queue.ops().isEmpty());
        QCOMPARE(queue.status()->waiting(), 0);
        const QList<QJsonObject> cards = b.rows("planner_cards", "position");
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().value("title").toString(), QStringLiteral("Offline title"));
        QCOMPARE(cards.first().value("script").toString(), QStringLiteral("A script typed offline"));
        QStringList todos;
        for (const QJsonObject &row : b.rows("planner_todos"))
            todos.append(row.value("title").toString() + u'/' + QString::number(row.value("priority").toInt()));
        todos.sort();
        QCOMPARE(todos, (QStringList{QStringLiteral("Call the editor/%1").arg(toRaw(TodoPriority::High)),
                                     QStringLiteral("Made offline/%1").arg(toRaw(TodoPriority::Medium))}));
        QCOMPARE(b.rows("planner_notes").first().value("body").toString(), QStringLiteral("typed offline"));
        QVERIFY(!notes.isUnsaved(note));
        const auto ticked = [&card] {
            return BackendFixture::sql("SELECT is_done::text FROM public.planner_card_checklist_items WHERE card_id = $1",
                                       {card.toUtf8()})
                .first()
                .first();
        };
        QCOMPARE(BackendFixture::sql("SELECT title, is_done::text FROM public.planner_card_checklist_items "
                                     "WHERE card_id = $1",
                                     {card.toUtf8()}),
                 (QList<QStringList>{{"Charge the batteries", "true"}}));

        const auto sponsorship = [&card] {
            return BackendFixture::sql("SELECT d.brand_name, p.fee_amount::text, p.payment_status "
                                       "FROM public.planner_card_deals d JOIN public.planner_card_deal_payments p "
                                       "ON p.card_id = d.card_id WHERE d.card_id = $1",
                                       {card.toUtf8()});
        };
        QCOMPARE(sponsorship(), (QList<QStringList>{{"Acme", "25000.00", "invoiced"}}));

        // Each edit reached the server once: untick the line and take the sponsorship away there,
        // and a process started now has nothing left to send that would bring either back.
        BackendFixture::sql("UPDATE public.planner_card_checklist_items SET is_done = false WHERE card_id = $1",
                            {card.toUtf8()});
        BackendFixture::sql("DELETE FROM public.planner_card_deals WHERE card_id = $1", {card.toUtf8()});
        queue.reset();
        QVERIFY(KeptFollowUps::load(b.user.id).isEmpty());
        queue.bind(b.online, b.user.id);
        await(queue.drain());
        QCOMPARE(ticked(), QStringLiteral("false"));
        QVERIFY(sponsorship().isEmpty());
        queue.reset();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) {
        QStandardPaths::setTestModeEnabled(true);
        editOfflineThenDie();
    }
    TestOfflineCrash suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_offlinecrash.moc"
