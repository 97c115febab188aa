#pragma once

#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A change of some fields of one row, made on screen before the backend has it. Applying it
// remembers what each field held; putting it back restores a field only where the row still
// holds this edit's value, so a later edit of the same field, or an edit of another field or
// another row, is never undone by this one's refusal. A store that knows the row as the backend
// last stored it puts back that value instead of the one on screen before the edit, which may
// itself have been an edit still on its way (and refused since).
template<typename Row>
class RowEdit
{
public:
    template<typename T, typename V>
    RowEdit &set(T Row::*field, V &&value)
    {
        auto before = std::make_shared<std::optional<T>>();
        T after(std::forward<V>(value));
        m_fields.append(Field{
            [field, before, after](Row &row) {
                if (!*before)
                    *before = row.*field;
                row.*field = after;
            },
            [field, before, after](Row &row, const Row *stored) {
                if (row.*field != after)
                    return;
                if (stored)
                    row.*field = stored->*field;
                else if (*before)
                    row.*field = **before;
            },
        });
        return *this;
    }

    bool isEmpty() const { return m_fields.isEmpty(); }
    void apply(Row &row) const
    {
        for (const Field &field : m_fields)
            field.apply(row);
    }
    void revert(Row &row) const
    {
        for (const Field &field : m_fields)
            field.revert(row, nullptr);
    }
    void revertTo(Row &row, const Row &stored) const
    {
        for (const Field &field : m_fields)
            field.revert(row, &stored);
    }

private:
    struct Field
    {
        std::function<void(Row &)> apply;
        std::function<void(Row &, const Row *)> revert;
    };
    QList<Field> m_fields;
};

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
// on its way gets it as soon as it lands.
template<typename Row>
QCoro::Task<WriteOutcome> editRow(QObject *store, QString id, RowEdit<Row> edit, RowAccess<Row> access,
                                  OfflineIdentity::Write write, Sentence sentence)
{
    const QPointer<QObject> owner(store);
    // A row made on this device may have taken its real id since the screen read it.
    const RowChange<Row> change = [owner, id, access](const std::function<void(Row &)> &fn) {
        if (owner)
            access.change(OfflineIdentity::shared().resolve(id), fn);
    };
    const std::function<QCoro::Task<void>()> send = [owner, id, access, write]() -> QCoro::Task<void> {
        const std::function<bool()> requeue = [owner, id, access] { return owner && access.requeue(id); };
        co_await OfflineIdentity::shared().send(id, requeue, write);
    };
    co_return co_await run<Row>(store, edit, change, send, sentence);
}

// A sentence that does not depend on the error.
inline Sentence always(QString text)
{
    return [text](std::exception_ptr) { return text; };
}

} // namespace OptimisticEdit
