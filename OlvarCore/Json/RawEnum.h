#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Enumerations whose wire form is a fixed text. Each one specialises EnumTable with its cases in
// declaration order and its type name (used in decoding errors):
//
//   template<> struct EnumTable<CardPriority> {
//       static constexpr const char *name = "CardPriority";
//       static constexpr std::array entries{std::pair{CardPriority::Low, "low"}, ...};
//   };
//
// and gets toRaw, fromRaw, allCases and its JSON coding from here.
template<typename E>
struct EnumTable;

template<typename E>
concept TextEnum = requires
{
    EnumTable<E>::name;
    EnumTable<E>::entries;
};

template<TextEnum E>
QString toRaw(E value)
{
    for (const auto &[entry, raw] : EnumTable<E>::entries) {
        if (entry == value)
            return QString::fromLatin1(raw);
    }
    return {};
}

// The case whose raw text equals the given text exactly (case-sensitive), else nothing.
template<TextEnum E>
std::optional<E> fromRaw(QStringView raw)
{
    for (const auto &[entry, text] : EnumTable<E>::entries) {
        if (raw == QLatin1StringView(text))
            return entry;
    }
    return std::nullopt;
}

template<TextEnum E>
QList<E> allCases()
{
    QList<E> cases;
    cases.reserve(qsizetype(EnumTable<E>::entries.size()));
    for (const auto &entry : EnumTable<E>::entries)
        cases.append(entry.first);
    return cases;
}
