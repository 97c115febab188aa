#pragma once

#include "OlvarData/PendingOps/KeptFollowUps.h"
#include "OlvarData/PendingOps/RowWrite.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OlvarSupabase;
class TurnQueue;

// Rows made on this device until the backend has stored them: which creates are on their way,
// what the user did to such a row meanwhile, and the real id each one got. Most such rows show
// under a temporary id ("temp-…"); rows whose id is made here (checklist lines) keep it.
//
// A create on its way cannot be changed or cancelled in place: an edit or a delete of its row is
// recorded as a follow-up and runs against the real row as soon as the create answers. A queued
// create that has not been sent is changed in the offline queue instead (`PendingOps`). Once a
// create has answered, `resolve` turns the temporary id into the real one, so that an edit made
// before the next reload reaches the stored row. Main thread only.
class OfflineIdentity : public QObject
{
    Q_OBJECT

public:
    using Write = std::function<QCoro::Task<void>(QString realID)>;
    using WriteOfRows = std::function<QCoro::Task<void>(QList<QString> realIDs)>;

    static OfflineIdentity &shared();

    // The follow-ups that found no network are the user's from now on: those kept from an earlier
    // run are read from the user's file and go with the next drain, through `supabase`. Called
    // whenever the offline queue is bound.
    void bind(std::shared_ptr<OlvarSupabase> supabase, const QString &userID);

    // The create of the row `tempID` has been sent.
    void beginCreate(const QString &tempID);
    // Whether the create of `tempID` has been sent and has not answered yet.
    bool isCreating(const QString &tempID) const;
    // The create of `tempID` stored the row under `realID`: announces it, then sends the follow-ups
    // to the real row one after another, in the order they were recorded; a write of the row sent
    // after this waits for them, so that no earlier change of the row overtakes a later one.
    void finishCreate(const QString &tempID, const QString &realID);
    // The create of `tempID` did not store the row: the follow-ups are dropped (the row itself,
    // with every change made to it, stays with the store or goes into the offline queue).
    void abandonCreate(const QString &tempID);

    // The real id of a row first shown under `id`; `id` itself when it is not known.
    QString resolve(const QString &id) const;

    // Sends a write of the row `id` where it belongs: to the backend for a stored row (under its
    // real id once its create has answered), once every write of the row sent before it has
    // answered; as a follow-up while its create is on its way; into
    // the queued create while that waits, through `requeue` (which puts the store's current row,
    // or its removal, in the queue and says whether a create was queued); nowhere for a row that
    // exists only on this device. Throws what a write to the backend throws.
    //
    // `lasting` tells the write as data: a follow-up that finds no network is then kept on disk
    // until it reaches its row, through a restart too. Without it, such a follow-up waits in
    // memory only. A write of a stored row told as data that finds no network is kept the same
    // way, merged with the row's change waiting before it, and does not throw: it waits.
    QCoro::Task<void> send(QString id, std::function<bool()> requeue, Write write,
                           std::optional<RowWrite> lasting = std::nullopt);

    // Sends one write of several stored rows (a batch delete) once every write of each of them
    // sent before it has answered; a write of any of them sent after this waits for it. Throws
    // what the write throws.
    QCoro::Task<void> sendTogether(QList<QString> ids, WriteOfRows write);
    // The same for a write that may wait: `lasting` tells, for each of `ids` in turn, what the
    // write does to that row as data. A write that finds no network then waits on disk row by row,
    // as a stored row's write told as data does with `send`, and answers true: waiting, not
    // refused. False once the backend has taken the write.
    QCoro::Task<bool> sendTogether(QList<QString> ids, WriteOfRows write, QList<RowWrite> lasting);

    // A write of the stored row `realID` (shown under `tempID`) that found no network: kept on the
    // user's disk, and sent again with the next drain or before the next write of its row.
    void strand(const QString &tempID, const QString &realID, RowWrite write);

    // Sends again every follow-up that found no network; resolves once each has answered.
    QCoro::Task<void> sendStranded();

    // Whether a change of the stored row `realID` waits for the network, or is being sent again.
    bool isWaiting(const QString &realID) const;

    // The writes of the row `realID` that wait for the network or are being sent again, oldest
    // first: what a store whose rows are not found by id lays over a load itself.
    QList<RowWrite> waitingWrites(const QString &realID) const;

    // Lays the changes that wait for the network, or are being sent again, over rows a load
    // brought: until the backend has them, what it answers predates them (after a restart too,
    // when no edit of the store's own remembers them). A row whose removal waits is left out.
    template<typename Row>
    void layWaitingOver(QList<Row> &rows) const;

    // Forgets every temporary id and every follow-up still waiting (sign-out); the follow-ups kept
    // on disk stay in their user's file.
    void reset();

signals:
    // A row shown under `tempID` is stored under `realID`.
    void created(const QString &tempID, const QString &realID);
    // A change of `realID` that had waited for the network has answered: stored, or refused.
    void waitEnded(const QString &realID, bool stored);

private:
    struct FollowUp
    {
        Write write;
        std::optional<RowWrite> lasting;
        // The user bound when the change was made: a change goes to no other user's rows.
        QString owner;
        // Set once the follow-up is kept on disk.
        QString key;
    };
    struct Stranded
    {
        QString tempID;
        QString realID;
        FollowUp followUp;
    };

    // `resent`: the follow-up had found no network before, and counts as waiting until it answers.
    QCoro::Task<void> sendFollowUp(Stranded followUp, bool resent = false);
    // A write of the stored row `realID`, kept on disk when it finds no network (see `send`).
    QCoro::Task<void> sendStored(QString shownID, QString realID, Write write, std::optional<RowWrite> lasting);
    // Waits among the stranded ones, in one change with the row's last one where both set columns.
    void addStranded(Stranded stranded);
    // Tells the sync line how many changes wait.
    void countWaiting();
    // A change read back from disk goes out through the handle bound at the moment it is sent.
    Write writeFromDisk(RowWrite write);
    // Takes the follow-ups of `realID` (of every row when empty) that found no network and sends
    // them again, each taking its turn of its row now.
    void resendStranded(const QString &realID, std::vector<QCoro::Task<void>> &sending);
    QCoro::Task<void> sendInTurn(QString id, Write write);
    // Lets go of the row's queue once no write holds or waits for a turn of it.
    void releaseTurns(const QString &id, TurnQueue *turns);
    TurnQueue *turnsOf(const QString &id);

    // Keeps a follow-up that found no network on its owner's disk; whether it was kept there.
    bool keep(Stranded &stranded);
    // The kept follow-up has answered: it leaves its owner's file.
    void settle(const FollowUp &followUp);
    void saveKept();

    QHash<QString, QList<FollowUp>> m_creating;
    // Follow-ups that found no network, in the order they were made.
    QList<Stranded> m_stranded;
    QHash<QString, QString> m_realIDs;
    // Kept through a sign-out: writes still waiting for their turn finish in order.
    // The writes of one stored row sent to the backend, one after another.
    QHash<QString, TurnQueue *> m_turns;
    // Stranded follow-ups being sent again, by row, and what each of them writes.
    QHash<QString, int> m_resending;
    QMultiHash<QString, RowWrite> m_resendingWrites;
    // The bound user and the follow-ups kept in their file, until each has answered.
    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QList<KeptFollowUp> m_kept;
};

template<typename Row>
void OfflineIdentity::layWaitingOver(QList<Row> &rows) const
{
    if (m_stranded.isEmpty() && m_resendingWrites.isEmpty())
        return;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QList<RowWrite> writes = waitingWrites(rows.at(i).id);
        if (writes.isEmpty())
            continue;
        std::optional<QJsonObject> wire = Json::encodeValue(rows.at(i)).toObject();
        for (const RowWrite &write : writes)
            wire = write.appliedTo(std::move(wire));
        if (!wire) {
            rows.removeAt(i);
            continue;
        }
        try {
            rows[i] = Json::decodeValue<Row>(*wire);
        } catch (const Json::DecodeError &) {
            // A column this kind of row does not read: the row stays as the backend has it.
        }
    }
}
