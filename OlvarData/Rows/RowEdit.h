#pragma once

#include <QList>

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

    // A change that is no new value of one field (a stage of a board's pipeline): `apply` makes it,
    // and `revert` takes it out of the row as the row is then.
    RowEdit &alter(std::function<void(Row &)> apply, std::function<void(Row &)> revert)
    {
        m_fields.append(Field{std::move(apply), [revert](Row &row, const Row *) { revert(row); }});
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
