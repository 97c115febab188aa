#pragma once

#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Json/JsonCodec.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One post owed to the brand, an object inside a deal row's "deliverables" array. Members other
// than "title", "due_on" and "done" are kept as they came so that nothing another client stored
// is lost when the deal is written back.
struct DealDeliverable
{
    QUuid id; // local identity for lists; made afresh on every read, never written
    QString title;
    std::optional<QString> dueOn;
    bool done = false;
    JSONValue::Object extra;

    DealDeliverable(QString title, std::optional<QString> dueOn, bool done, JSONValue::Object extra);

    JSONValue::Object jsonObject() const;

    // The deliverable of a stored object, or nothing when the object is empty or has no text title.
    static std::optional<DealDeliverable> read(const QJsonObject &object);

    // The identity is left out: a deliverable read twice equals itself.
    friend bool operator==(const DealDeliverable &a, const DealDeliverable &b)
    {
        return a.title == b.title && a.dueOn == b.dueOn && a.done == b.done && a.extra == b.extra;
    }
};

size_t qHash(const DealDeliverable &deliverable, size_t seed = 0);

// The deliverables of a row, read without ever failing: a value that is not an array is no
// deliverables, and an element that is not a deliverable is skipped.
struct LenientDeliverables
{
    QList<DealDeliverable> items;

    static LenientDeliverables read(const QJsonValue &value);
};

namespace Json {
template<>
struct Codec<DealDeliverable>
{
    static DealDeliverable decode(const QJsonValue &v, const Path &path);
    static QJsonValue encode(const DealDeliverable &deliverable);
};

template<>
struct Codec<LenientDeliverables>
{
    static LenientDeliverables decode(const QJsonValue &v, const Path &) { return LenientDeliverables::read(v); }
};
} // namespace Json
