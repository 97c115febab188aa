#pragma once

#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/RemovedRows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The optimistic step for writes that add a row to a list or take rows off it: the list changes on
// screen at once, the write is sent, and a refusal puts back only what this write changed. Each is
// the one step (`run`) with the list as the row it edits.
namespace OptimisticEdit {

// One list of a store's rows: what it holds now, and how a new version of it is shown.
template<typename Row>
struct RowList
{
    std::function<QList<Row>()> rows;
    std::function<void(QList<Row>)> show;
};

template<typename Row>
RowChange<QList<Row>> changeOf(RowList<Row> list)
{
    return [list](const std::function<void(QList<Row> &)> &fn) {
        QList<Row> rows = list.rows();
        fn(rows);
        list.show(std::move(rows));
    };
}

// Takes the rows `picked` chooses off each of the lists (a row may show in more than one) and
// sends their removal. A refusal puts back just those rows, each where it stood in its list,
// unless something has brought them back meanwhile, and leaving out those `reached` names: rows
// the write did take away although it was refused as a whole. Until the backend has the delete,
// the store's reloads (through `pending`) leave the rows out.
template<typename Row>
QCoro::Task<WriteOutcome> removeRows(QObject *store, QList<RowList<Row>> lists, std::function<bool(const Row &)> picked,
                                     std::function<QCoro::Task<void>()> send, Sentence sentence,
                                     PendingEdits<Row> pending = PendingEdits<Row>(),
                                     std::function<bool(const Row &)> reached = {})
{
    using Lists = QList<QList<Row>>;
    const auto removed = std::make_shared<QList<RemovedRows<Row>>>();
    const auto serials = std::make_shared<QList<std::pair<QString, quint64>>>();
    RowEdit<Lists> edit;
    edit.alter(
        [picked, removed, serials, pending](Lists &all) mutable {
            for (QList<Row> &rows : all) {
                removed->append(RemovedRows<Row>::take(rows, picked));
                for (const QString &id : removed->last().ids()) {
                    const bool begun = std::any_of(serials->cbegin(), serials->cend(),
                                                   [&id](const auto &serial) { return serial.first == id; });
                    if (!begun)
                        serials->append({id, pending.beginRemoval(id)});
                }
            }
        },
        [removed, reached](Lists &all) {
            for (qsizetype i = 0; i < all.size() && i < removed->size(); ++i) {
                RemovedRows<Row> back = removed->at(i);
                if (reached)
                    back.forget(reached);
                all[i] = back.putBack(std::move(all[i]));
            }
        });
    const RowChange<Lists> change = [lists](const std::function<void(Lists &)> &fn) {
        Lists all;
        for (const RowList<Row> &list : lists)
            all.append(list.rows());
        fn(all);
        for (qsizetype i = 0; i < lists.size(); ++i)
            lists[i].show(std::move(all[i]));
    };
    const WriteOutcome outcome = co_await run<Lists>(store, edit, change, send, sentence);
    // A delete kept for the network keeps its rows out of reloads until it reaches them.
    for (const auto &[id, serial] : std::as_const(*serials)) {
        const QString real = OfflineIdentity::shared().resolve(id);
        if (outcome && OfflineIdentity::shared().isWaiting(real))
            finishOnceStored(pending, serial, real);
        else
            pending.finish(serial, outcome.isDone());
    }
    co_return outcome;
}

// The same for one list.
template<typename Row>
QCoro::Task<WriteOutcome> removeRows(QObject *store, RowList<Row> list, std::function<bool(const Row &)> picked,
                                     std::function<QCoro::Task<void>()> send, Sentence sentence,
                                     PendingEdits<Row> pending = PendingEdits<Row>(),
                                     std::function<bool(const Row &)> reached = {})
{
    const QList<RowList<Row>> lists{list};
    const WriteOutcome outcome = co_await removeRows<Row>(store, lists, picked, send, sentence, pending, reached);
    co_return outcome;
}

// Shows `shown`, a row under an id made here, at the end of the list and sends its create, which
// answers the row as stored: that takes the place of the row of that id (the shown one, or the copy
// a reload brought meanwhile). A refusal takes out the row of that id again, and nothing else.
template<typename Row>
QCoro::Task<WriteOutcome> addRow(QObject *store, RowList<Row> list, Row shown, std::function<QCoro::Task<Row>()> create,
                                 Sentence sentence)
{
    const QString id = shown.id;
    RowEdit<QList<Row>> edit;
    edit.alter([shown](QList<Row> &rows) { rows.append(shown); },
               [id](QList<Row> &rows) { rows.removeIf([&id](const Row &row) { return row.id == id; }); });
    const auto stored = std::make_shared<std::optional<Row>>();
    const std::function<QCoro::Task<void>()> send = [create, stored]() -> QCoro::Task<void> {
        Row answer = co_await create();
        stored->emplace(std::move(answer));
    };
    const RowChange<QList<Row>> change = changeOf(list);
    const QPointer<QObject> owner(store);
    const WriteOutcome outcome = co_await run<QList<Row>>(store, edit, change, send, sentence);
    if (outcome && owner && *stored) {
        change([&id, &stored](QList<Row> &rows) {
            for (Row &row : rows) {
                if (row.id == id)
                    row = **stored;
            }
        });
    }
    co_return outcome;
}

} // namespace OptimisticEdit
