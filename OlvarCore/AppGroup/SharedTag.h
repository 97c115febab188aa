/*
 * Carries one tag as three strings, with JSON conversion, equality and a hash, so that it can be
 * stored in the shared suite and used in hashed containers.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>
#include <QString>

// A compact tag that the ideas store leaves in the shared defaults for the group's programs.
struct SharedTag
{
    QString id;
    QString name;
    QString color;

    SharedTag() = default;
    SharedTag(QString id, QString name, QString color)
        : id(std::move(id))
        , name(std::move(name))
        , color(std::move(color))
    { }

    static SharedTag fromJson(const Json::ObjectReader &r)
    {
        // The constructor takes three strings by position, so the compiler would not notice a
        // swapped order here.
        return SharedTag(r.required<QString>("id"), r.required<QString>("name"), r.required<QString>("color"));
    }
    void toJson(Json::ObjectWriter &w) const
    {
        w.write("id", id);
        w.write("name", name);
        w.write("color", color);
    }

    friend bool operator==(const SharedTag &, const SharedTag &) = default;
};

// Hashes the same three fields that equality compares, so equal tags get equal hashes; a new field
// belongs in both.
inline size_t qHash(const SharedTag &tag, size_t seed = 0)
{
    return qHashMulti(seed, tag.id, tag.name, tag.color);
}
