#pragma once

#include "OlvarData/Rows/OptimisticEdit.h"
#include "OlvarData/Rows/RemovedRows.h"

#include <QCoroTask>
#include <QList>
#include <QString>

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

// Takes the rows `picked` chooses off the list and sends their removal. A refusal puts back just
// those rows, where they stood, unless something has brought them back meanwhile.
template<typename Row>
QCoro::Task<WriteOutcome> removeRows(QObject *store, RowList<Row> list, std::function<bool(const Row &)> picked,
                                     std::function<QCoro::Task<void>()> send, Sentence sentence)
{
    const auto removed = std::make_shared<std::optional<RemovedRows<Row>>>();
    RowEdit<QList<Row>> edit;
    edit.alter([picked, removed](QList<Row> &rows) { removed->emplace(RemovedRows<Row>::take(rows, picked)); },
               [removed](QList<Row> &rows) {
                   if (*removed)
                       rows = (*removed)->putBack(std::move(rows));
               });
    // Named, not made inside the awaited call: a temporary there may be destroyed twice.
    const RowChange<QList<Row>> change = changeOf(list);
    const WriteOutcome outcome = co_await run<QList<Row>>(store, edit, change, send, sentence);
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
