#pragma once

#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Rows/PendingEdits.h"
#include "OlvarData/Rows/RowEdit.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The one optimistic step of every store: apply an edit to one row, send it, and on refusal put
// back only what it changed and answer the refusal with the sentence to show.
namespace OptimisticEdit {

// Reaches every copy of one row that a store holds (a row may sit in more than one list).
template<typename Row>
using RowChange = std::function<void(const std::function<void(Row &)> &)>;
// The sentence for a refusal, from the error; `fallback` when nothing more telling fits.
using Sentence = std::function<QString(std::exception_ptr)>;

// `owner` is the store: once it is gone, nothing is put back.
template<typename Row>
QCoro::Task<WriteOutcome> run(QObject *store, RowEdit<Row> edit, RowChange<Row> change,
                              std::function<QCoro::Task<void>()> send, Sentence sentence)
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
    if (owner)
        change([&edit](Row &row) { edit.revert(row); });
    co_return WriteOutcome::refused(refusal);
}

// What a store lends an edit of one of its rows: a way to change every copy of a row by id, and a
// way to put its current copy (or its removal) into the row's queued create.
template<typename Row>
struct RowAccess
{
    std::function<void(const QString &id, const std::function<void(Row &)> &)> change;
    std::function<bool(const QString &id)> requeue;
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
    const std::function<QCoro::Task<void>()> send = [owner, id, access, write, lasting]() -> QCoro::Task<void> {
        const std::function<bool()> requeue = [owner, id, access] { return owner && access.requeue(id); };
        co_await OfflineIdentity::shared().send(id, requeue, write, lasting);
    };
    const quint64 serial = pending.begin(id, edit);
    const WriteOutcome outcome = co_await run<Row>(store, edit, change, send, sentence);
    pending.finish(serial, outcome.isDone());
    co_return outcome;
}

// A sentence that does not depend on the error.
inline Sentence always(QString text)
{
    return [text](std::exception_ptr) { return text; };
}

} // namespace OptimisticEdit
