#pragma once

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Rows/PendingEdits.h"
#include "OlvarData/Rows/RowEdit.h"
#include "OlvarData/Rows/WriteOutcome.h"
#include "Platform/BackendClient/BackendError.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The one optimistic step of every store: apply an edit to one row, send it, and on refusal put
// back only what it changed and answer the refusal with the sentence to show.
namespace OptimisticEdit {

// Reaches every copy of one row that a store holds (a row may sit in more than one list).
template<typename Row>
using RowChange = std::function<void(const std::function<void(Row &)> &)>;
// The sentence for a refusal, from the error; `fallback` when nothing more telling fits.
using Sentence = std::function<QString(std::exception_ptr)>;

// The row as the backend last answered it, where the store keeps that: a refusal puts back its
// values rather than the ones on screen before the edit, which may have been an edit refused since.
template<typename Row>
using StoredRow = std::function<std::optional<Row>()>;

// `owner` is the store: once it is gone, nothing is put back.
template<typename Row>
QCoro::Task<WriteOutcome> run(QObject *store, RowEdit<Row> edit, RowChange<Row> change,
                              std::function<QCoro::Task<void>()> send, Sentence sentence,
                              StoredRow<Row> stored = StoredRow<Row>())
{
    const QPointer<QObject> owner(store);
    change([&edit](Row &row) { edit.apply(row); });
    std::exception_ptr failure;
    try {
        co_await send();
        co_return WriteOutcome::done();
    } catch (...) {
        failure = std::current_exception();
    }
    const QString refusal = sentence(failure);
    if (owner) {
        const std::optional<Row> known = stored ? stored() : std::nullopt;
        change([&edit, &known](Row &row) {
            if (known)
                edit.revertTo(row, *known);
            else
                edit.revert(row);
        });
    }
    co_return WriteOutcome::refused(refusal);
}

// An edit kept for the network lies over reloads until its row's waiting changes have answered.
template<typename Row>
void finishOnceStored(PendingEdits<Row> pending, quint64 serial, QString realID)
{
    OfflineIdentity *identity = &OfflineIdentity::shared();
    const auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(identity, &OfflineIdentity::waitEnded, identity,
                                   [pending, serial, realID, connection, identity](const QString &row, bool stored) mutable {
                                       if (row != realID || (stored && identity->isWaiting(realID)))
                                           return;
                                       pending.finish(serial, stored);
                                       QObject::disconnect(*connection);
                                   });
}

// What a store lends an edit of one of its rows: a way to change every copy of a row by id, and a
// way to bring the edit into the row's queued create (the store's current copy when it shows the
// row, else the queued record with `edit` applied), answering whether a create was queued.
template<typename Row>
struct RowAccess
{
    std::function<void(const QString &id, const std::function<void(Row &)> &)> change;
    std::function<bool(const QString &id, const std::function<void(Row &)> &edit)> requeue;
};

// The optimistic step for a row that may have been made on this device: `write` reaches the
// stored row under its real id, the queued create takes the change while it waits, and a create
// on its way gets it as soon as it lands. Until the backend answers, the edit is among the
// store's `pending` edits, which its reloads lay over what they bring. `lasting`, the write told as
// data, lets a change that waits for its row's create outlive a restart (`OfflineIdentity::send`).
template<typename Row>
QCoro::Task<WriteOutcome> editRow(QObject *store, QString id, RowEdit<Row> edit, RowAccess<Row> access,
                                  OfflineIdentity::Write write, Sentence sentence,
                                  PendingEdits<Row> pending = PendingEdits<Row>(),
                                  std::optional<RowWrite> lasting = std::nullopt)
{
    const QPointer<QObject> owner(store);
    // A row made on this device may have taken its real id since the screen read it.
    const RowChange<Row> change = [owner, id, access](const std::function<void(Row &)> &fn) {
        if (owner)
            access.change(OfflineIdentity::shared().resolve(id), fn);
    };
    const std::function<QCoro::Task<void>()> send = [owner, id, access, edit, write, lasting]() -> QCoro::Task<void> {
        // A row made here that is neither queued nor on its way exists nowhere else: the edit
        // reached nothing, and is not reported saved.
        const auto unqueued = std::make_shared<bool>(false);
        const std::function<bool()> requeue = [owner, id, access, edit, unqueued] {
            const std::function<void(Row &)> apply = [&edit](Row &row) { edit.apply(row); };
            *unqueued = !owner || !access.requeue(id, apply);
            return !*unqueued;
        };
        co_await OfflineIdentity::shared().send(id, requeue, write, lasting);
        if (*unqueued)
            throw RestRows::noRowReached();
    };
    const quint64 serial = pending.begin(id, edit);
    const WriteOutcome outcome = co_await run<Row>(store, edit, change, send, sentence);
    if (const QString real = OfflineIdentity::shared().resolve(id); outcome && OfflineIdentity::shared().isWaiting(real))
        finishOnceStored(pending, serial, real);
    else
        pending.finish(serial, outcome.isDone());
    co_return outcome;
}

// The edits of several rows that one write carries (an order, a batch), each under its row's id.
template<typename Row>
using RowEdits = QList<std::pair<QString, RowEdit<Row>>>;

// The sibling of `editRow` for such a write: every edit shows at once and lies over reloads until
// answered; the write waits its turn of each row behind the writes of it sent before (and a later
// write of any of them waits for this one), so that two orders cannot land the wrong way round; a
// refusal puts back only what these edits changed, where the rows still hold it.
template<typename Row>
QCoro::Task<WriteOutcome> editRows(QObject *store, RowEdits<Row> edits,
                                   std::function<void(const QString &id, const std::function<void(Row &)> &)> change,
                                   OfflineIdentity::WriteOfRows write, Sentence sentence,
                                   PendingEdits<Row> pending = PendingEdits<Row>())
{
    const QPointer<QObject> owner(store);
    const auto changeAll = [&](bool applying) {
        if (!owner)
            return;
        for (const auto &[id, edit] : std::as_const(edits)) {
            change(OfflineIdentity::shared().resolve(id), [&edit, applying](Row &row) {
                if (applying)
                    edit.apply(row);
                else
                    edit.revert(row);
            });
        }
    };
    changeAll(true);
    QList<QString> ids;
    QList<quint64> serials;
    for (const auto &[id, edit] : std::as_const(edits)) {
        ids.append(id);
        serials.append(pending.begin(id, edit));
    }
    std::exception_ptr failure;
    try {
        co_await OfflineIdentity::shared().sendTogether(ids, write);
    } catch (...) {
        failure = std::current_exception();
    }
    for (const quint64 serial : std::as_const(serials))
        pending.finish(serial, !failure);
    if (!failure)
        co_return WriteOutcome::done();
    const QString refusal = sentence(failure);
    changeAll(false);
    co_return WriteOutcome::refused(refusal);
}

// The title of the row `id` as the store shows it, to name the row in a change kept for the
// network (`RowWrite::about`); empty when the store does not show it.
template<typename Row>
QString titleIn(const QList<Row> &rows, const QString &id)
{
    const QString real = OfflineIdentity::shared().resolve(id);
    for (const Row &row : rows) {
        if (row.id == id || row.id == real)
            return row.title;
    }
    return QString();
}

// A sentence that does not depend on the error.
inline Sentence always(QString text)
{
    return [text](std::exception_ptr) { return text; };
}

} // namespace OptimisticEdit
