#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

// The key of a pipeline stage: a built-in stage or any key a board defines, the empty text too.
struct CardStatus
{
    QString rawValue;

    CardStatus() = default;
    explicit CardStatus(QString raw)
        : rawValue(std::move(raw))
    { }

    static CardStatus idea() { return CardStatus(QStringLiteral("idea")); }
    static CardStatus scripting() { return CardStatus(QStringLiteral("scripting")); }
    static CardStatus scriptDone() { return CardStatus(QStringLiteral("script_done")); }
    static CardStatus inProduction() { return CardStatus(QStringLiteral("in_production")); }
    static CardStatus inEditing() { return CardStatus(QStringLiteral("in_editing")); }
    static CardStatus archived() { return CardStatus(QStringLiteral("archived")); }

    // The five pipeline stages in order; "archived" is not among them.
    static const QList<CardStatus> &builtins();
    // The five built-ins followed by archived.
    static const QList<CardStatus> &allCases();

    // Exact, case-sensitive comparison with the five built-ins.
    bool isBuiltin() const;

    friend bool operator==(const CardStatus &, const CardStatus &) = default;
};

inline size_t qHash(const CardStatus &status, size_t seed = 0)
{
    return qHash(status.rawValue, seed);
}

namespace Json {
template<>
struct Codec<CardStatus>
{
    static CardStatus decode(const QJsonValue &v, const Path &path)
    {
        return CardStatus(Codec<QString>::decode(v, path));
    }
    static CardStatus decode(const TextElement &v, const Path &path)
    {
        return CardStatus(Codec<QString>::decode(v, path));
    }
    static QJsonValue encode(const CardStatus &status) { return status.rawValue; }
    static void write(JsonTextWriter &out, const CardStatus &status) { out.string(status.rawValue); }
};
} // namespace Json
