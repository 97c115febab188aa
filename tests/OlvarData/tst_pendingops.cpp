/*
 * Exercises the list of creates that wait for the backend: their order, the sentence shown about
 * them, the file kept for each user, damaged files, and the sorting of errors into offline,
 * passing and refused. Tests that bind a queue pass a null first argument and a user id that no
 * other test uses, because they all share one data directory, emptied once before the first test.
 * What a queue holds is mostly compared by ids, in queue order.
 */
#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/OfflineJournal.h"
#include "OlvarData/Network/NetworkMonitor.h"
#include "OlvarData/PendingOps/OfflineErrors.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/UserRecords.h"
#include "Platform/BackendClient/BackendError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {
PlannerCard card(const QString &id, const QString &board, const QString &title = "Card")
{
    return PlannerCard::temp(id, board, "u1", std::nullopt, title, CardStatus::idea(), 0, ContentPlatform::Other,
                             CardPriority::Normal, "c", "u");
}

PlannerIdea idea(const QString &id)
{
    return PlannerIdea::temp(id, "u1", "Idea", "", std::nullopt, {}, "c", "u");
}

// The result keeps the order of the list, so comparing it checks order as well as content.
QStringList ids(const QList<PendingOp> &ops)
{
    QStringList result;
    for (const PendingOp &op : ops)
        result << op.id();
    return result;
}

QStringList ids(const QList<PlannerCard> &cards)
{
    QStringList result;
    for (const PlannerCard &c : cards)
        result << c.id;
    return result;
}

// Boxes the error the way a catch block would capture it, since isOffline and classify take an
// exception pointer and not a BackendError.
std::exception_ptr errorPtr(const BackendError &error)
{
    return std::make_exception_ptr(error);
}
} // namespace

class TestPendingOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode must be on before the path is asked for. The next line deletes that directory
        // with all its contents, and without test mode it would be the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // Turns off the info level only, so warnings of this category still come out.
        QLoggingCategory::setFilterRules("com.olvar.planner.pending-ops.info=false");
    }

    void tempIds()
    {
        const QString id = PendingOps::makeTempID();
        QVERIFY(QRegularExpression("^temp-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch());
        QVERIFY(PendingOps::isTempID(id));
        QVERIFY(id != PendingOps::makeTempID());
        // The prefix has to match in case and stand at the start: the first id fails on case, the
        // second because "temp-" comes later in it.
        QVERIFY(!PendingOps::isTempID("TEMP-1"));
        QVERIFY(!PendingOps::isTempID("6f1c0d2e-temp-"));
    }

    void aNewerVersionReplacesTheQueuedOneAtTheBack()
    {
        PendingOps queue;
        queue.bind(nullptr, "u-dedupe");
        queue.enqueue(PendingOp::card(card("temp-a", "b1", "First")));
        queue.enqueue(PendingOp::idea(idea("temp-b")));
        // The same id a second time: the list goes from temp-a, temp-b to temp-b, temp-a. Its
        // length stays 2 and the older title is gone.
        queue.enqueue(PendingOp::card(card("temp-a", "b1", "Second")));
        QCOMPARE(ids(queue.ops()), (QStringList{"temp-b", "temp-a"}));
        QCOMPARE(queue.ops().last().cardRecord()->title, QStringLiteral("Second"));

        QVERIFY(queue.remove("temp-b"));
        // remove tells whether it found the id, so repeating it answers false and leaves the other
        // entry alone.
        QVERIFY(!queue.remove("temp-b"));
        QCOMPARE(ids(queue.ops()), QStringList{"temp-a"});
    }

    void theSyncLineTellsWhatWaits()
    {
        PendingOps queue;
        queue.bind(nullptr, "u-status");
        SyncStatus *status = queue.status();
        QCOMPARE(status->sentence(), QStringLiteral("Synced with Olvar"));
        // A store queues a create only when the backend could not be reached.
        queue.enqueue(PendingOp::idea(idea("temp-s1")));
        QCOMPARE(status->sentence(), QStringLiteral(u"Offline — 1 change waiting"));
        queue.enqueue(PendingOp::idea(idea("temp-s2")));
        QCOMPARE(status->sentence(), QStringLiteral(u"Offline — 2 changes waiting"));
        // An answer from the backend ends the offline state but sends nothing, so the count stays
        // at 2 and only the wording changes.
        queue.noteBackendAnswered();
        QCOMPARE(status->sentence(), QStringLiteral("2 changes waiting to sync"));
        // While syncing is on, its sentence takes the place of the waiting one, with the same
        // count.
        status->setSyncing(true);
        QCOMPARE(status->sentence(), QStringLiteral(u"Syncing 2 changes…"));
        status->setSyncing(false);
        queue.remove("temp-s1");
        queue.remove("temp-s2");
        QCOMPARE(status->sentence(), QStringLiteral("Synced with Olvar"));
        // With nothing queued the offline sentence carries no number.
        status->setOffline(true);
        QCOMPARE(status->sentence(), QStringLiteral("Offline"));
    }

    void pendingCardsAreThoseOfTheBoardOldestFirst()
    {
        PendingOps queue;
        queue.bind(nullptr, "u-boards");
        queue.enqueue(PendingOp::card(card("temp-1", "b1")));
        queue.enqueue(PendingOp::card(card("temp-2", "b2")));
        queue.enqueue(PendingOp::idea(idea("temp-3")));
        queue.enqueue(PendingOp::card(card("temp-4", "b1")));
        // temp-2 belongs to another board and temp-3 is no card, so both drop out; the two that
        // remain keep the order in which they were queued.
        QCOMPARE(ids(queue.pendingCards("b1")), (QStringList{"temp-1", "temp-4"}));
        QCOMPARE(queue.pendingIdeas().size(), 1);
        QVERIFY(queue.pendingTodos().isEmpty());
    }

    void bindingReadsTheUsersFileOnlyWhenTheUserChanges()
    {
        {
            // The writer is destroyed before the next queue binds, so that queue can know the
            // entry only through what was saved under the user's key.
            PendingOps writer;
            writer.bind(nullptr, "u-file");
            writer.enqueue(PendingOp::idea(idea("temp-kept")));
        }
        PendingOps queue;
        queue.bind(nullptr, "u-file");
        QCOMPARE(ids(queue.ops()), QStringList{"temp-kept"});

        // Written behind the queue's back: binding the same user again must not read it.
        JSONDiskCache::save(QList<PendingOp>{}, PendingOps::cacheKey("u-file"));
        queue.bind(nullptr, "u-file");
        QCOMPARE(ids(queue.ops()), QStringList{"temp-kept"});

        // Another user id does replace the list. Nothing is stored for this one, so the queue ends
        // up empty and must not carry temp-kept over from the user before.
        queue.bind(nullptr, "u-other");
        QVERIFY(queue.ops().isEmpty());
    }

    void resetForgetsTheListButKeepsTheFile()
    {
        PendingOps queue;
        queue.bind(nullptr, "u-reset");
        queue.enqueue(PendingOp::idea(idea("temp-r")));
        queue.reset();
        QVERIFY(queue.ops().isEmpty());
        QVERIFY(!queue.userID());

        queue.enqueue(PendingOp::idea(idea("temp-unbound"))); // kept in memory, never written
        queue.reset();
        // reset cleared the user id too, so this bind counts as a change of user and reads the
        // file again, although the id is the same as before.
        queue.bind(nullptr, "u-reset");
        // Only temp-r comes back. Had the entry queued without a user been written to this file,
        // it would show up here.
        QCOMPARE(ids(queue.ops()), QStringList{"temp-r"});
    }

    void anUnreadableEntryCostsOnlyItself()
    {
        const QJsonArray good = QJsonDocument::fromJson(Json::encode(QList<PendingOp>{
                                                            PendingOp::idea(idea("temp-1")),
                                                            PendingOp::idea(idea("temp-3")),
                                                        }))
                                    .array();
        // The middle entry names a valid kind but has a number for its id, so decoding fails
        // inside the record and not at the kind. It sits at index 1 of the array, which is the
        // number the expected warning carries.
        QJsonArray mixed{good.at(0), QJsonObject{{"card", QJsonObject{{"_0", QJsonObject{{"id", 7}}}}}}, good.at(1)};
        JSONDiskCache::saveBytes(PendingOps::cacheKey("u-damaged"), QJsonDocument(mixed).toJson());

        PendingOps queue;
        // Has to be announced before bind, which logs it. QtTest also fails the test if an
        // announced message never arrives, so this checks the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipping unreadable queued create 1"));
        queue.bind(nullptr, "u-damaged");
        QCOMPARE(ids(queue.ops()), (QStringList{"temp-1", "temp-3"}));
        // The queue's next save leaves it out, but it is kept aside, once however often it is read.
        queue.enqueue(PendingOp::idea(idea("temp-4")));
        // Saved files may still be on their way to disk, so the file kept aside is read only after
        // the outstanding writes are done.
        JSONDiskCache::waitForPendingWrites();
        const QString aside = UserRecords::asideKey(PendingOps::cacheKey("u-damaged"));
        // The file kept aside is a JSON array of the raw entries that could not be read. Comparing
        // it with just mixed.at(1) shows that the two good entries were not put there and that the
        // bad one is unchanged and present once.
        QCOMPARE(QJsonDocument::fromJson(OfflineJournal::read(aside).value_or("")).array(), QJsonArray{mixed.at(1)});

        // A whole file that cannot be read is kept aside as it was.
        JSONDiskCache::saveBytes(PendingOps::cacheKey("u-garbled"), "not json");
        PendingOps garbled;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        garbled.bind(nullptr, "u-garbled");
        QVERIFY(garbled.ops().isEmpty());
        garbled.enqueue(PendingOp::idea(idea("temp-5")));
        JSONDiskCache::waitForPendingWrites();
        // Text that is no JSON cannot be an array element as it stands, so it is kept as one
        // string, and the file aside remains a valid array: ["not json"].
        QCOMPARE(QJsonDocument::fromJson(OfflineJournal::read(UserRecords::asideKey(PendingOps::cacheKey("u-garbled")))
                                             .value_or(""))
                     .array(),
                 QJsonArray{"not json"});
    }

    void aDrainWithoutASessionDoesNothing()
    {
        PendingOps queue;
        queue.bind(nullptr, "u-drain");
        queue.enqueue(PendingOp::idea(idea("temp-d")));
        // waitFor runs the event loop until the coroutine ends. With no session to send through,
        // drain has to finish by itself, leaving the entry queued and the draining flag down; a
        // flag left up would make the queue look busy for good.
        QCoro::waitFor(queue.drain());
        QCOMPARE(queue.ops().size(), 1);
        QVERIFY(!queue.draining());
    }

    void failuresAreOfflinePassingOrRefused_data()
    {
        // Two answers are checked for one error, and they have to agree: in this table offline is
        // true exactly where the failure is Offline.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<PendingOps::Failure>("failure");
        const auto transport
            = [](QNetworkReply::NetworkError e) { return errorPtr(BackendError::transport(e, "/rest/v1/x")); };
        const auto http = [](int status, const char *code) { return errorPtr(BackendError::http(status, code, "m")); };
        using F = PendingOps::Failure;
        QTest::newRow("no network") << transport(QNetworkReply::NetworkSessionFailedError) << true << F::Offline;
        QTest::newRow("timed out") << transport(QNetworkReply::TimeoutError) << true << F::Offline;
        QTest::newRow("transfer time-out") << transport(QNetworkReply::OperationCanceledError) << true << F::Offline;
        QTest::newRow("connection lost") << transport(QNetworkReply::RemoteHostClosedError) << true << F::Offline;
        QTest::newRow("host unreachable") << transport(QNetworkReply::ConnectionRefusedError) << true << F::Offline;
        QTest::newRow("host not found") << transport(QNetworkReply::HostNotFoundError) << true << F::Offline;
        QTest::newRow("data not allowed")
            << transport(QNetworkReply::BackgroundRequestNotAllowedError) << true << F::Offline;
        QTest::newRow("roaming") << transport(QNetworkReply::TemporaryNetworkFailureError) << true << F::Offline;
        QTest::newRow("tls") << transport(QNetworkReply::SslHandshakeFailedError) << true << F::Offline;
        // Not every transport error means there is no connection. An unknown one counts as
        // passing, so isOffline has to go by the particular error code and not by the transport
        // kind alone.
        QTest::newRow("other transport failure")
            << transport(QNetworkReply::UnknownNetworkError) << false << F::Passing;
        // These four statuses, 503, 401, 408 and 429, depend on the moment or the token and not on
        // the record, so they are passing. The 403 and 400 further down are refused.
        QTest::newRow("server error") << http(503, "") << false << F::Passing;
        QTest::newRow("token refused") << http(401, "PGRST301") << false << F::Passing;
        QTest::newRow("request timeout") << http(408, "") << false << F::Passing;
        QTest::newRow("rate limited") << http(429, "") << false << F::Passing;
        QTest::newRow("no permission") << http(403, "42501") << false << F::Refused;
        QTest::newRow("check violated") << http(400, "23514") << false << F::Refused;
        // An answer that came but cannot be read is refused, whether it arrives as a BackendError
        // or as a bare DecodeError, so classify has to recognise both exception types.
        QTest::newRow("answer not readable") << errorPtr(BackendError::decoding("row")) << false << F::Refused;
        QTest::newRow("row does not decode")
            << std::make_exception_ptr(Json::DecodeError(Json::DecodeError::Kind::KeyNotFound, "id", "network"))
            << false << F::Refused;
    }
    void failuresAreOfflinePassingOrRefused()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, offline);
        QFETCH(PendingOps::Failure, failure);
        QCOMPARE(OfflineErrors::isOffline(error), offline);
        // classify also asks the network monitor, so the rows that expect Passing or Refused hold
        // only while the monitor says online.
        QCOMPARE(PendingOps::classify(error), failure);
    }

    void theNetworkMonitorCanSayOffline()
    {
        // The same 403 is Refused in the table above; with the monitor offline, that state wins
        // over the error. The monitor is one object shared by the whole process, so it has to be
        // set online again for whatever runs afterwards.
        NetworkMonitor::shared().setOnline(false);
        QCOMPARE(PendingOps::classify(errorPtr(BackendError::http(403, "42501", "m"))), PendingOps::Failure::Offline);
        NetworkMonitor::shared().setOnline(true);
    }
};

QTEST_GUILESS_MAIN(TestPendingOps)
#include "tst_pendingops.moc"
