#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QJsonObject>

#include <optional>

// One optional column of a partial row update: leave it alone, set it, or clear it to null. A plain
// optional cannot tell "leave alone" from "clear".
template<typename T>
class FieldUpdate
{
public:
    static FieldUpdate set(T value) { return FieldUpdate(std::move(value)); }
    static FieldUpdate unchanged() { return FieldUpdate(Unchanged); }
    static FieldUpdate clear() { return FieldUpdate(Clear); }

    bool isSet() const { return m_state == Set; }
    bool isUnchanged() const { return m_state == Unchanged; }
    bool isClear() const { return m_state == Clear; }
    const T &value() const { return *m_value; }

    // Unchanged leaves the key out; clear writes null; set writes the value in its wire form.
    void writeTo(QJsonObject &patch, const QString &key) const
    {
        switch (m_state) {
        case Unchanged:
            break;
        case Clear:
            patch.insert(key, QJsonValue::Null);
            break;
        case Set:
            patch.insert(key, Json::encodeValue(*m_value));
            break;
        }
    }

private:
    enum State { Set, Unchanged, Clear };
    explicit FieldUpdate(State state)
        : m_state(state)
    { }
    explicit FieldUpdate(T value)
        : m_state(Set)
        , m_value(std::move(value))
    { }

    State m_state;
    std::optional<T> m_value;
};
