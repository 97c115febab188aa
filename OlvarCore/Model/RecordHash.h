#pragma once

#include <QHashFunctions>
#include <QList>

#include <optional>
#include <type_traits>

// Hashing of the value records: every stored field, in declaration order, so that hashing agrees
// with the records' field-by-field equality.
namespace RecordHash {

template<typename T>
size_t field(const T &value);

template<typename T>
size_t field(const std::optional<T> &value)
{
    // An absent field and a present one must not collide just because the value hashes to 0.
    return value ? QtPrivate::QHashCombine()(size_t(1), field(*value)) : 0;
}

template<typename T>
size_t field(const QList<T> &values)
{
    size_t seed = values.size();
    for (const T &value : values)
        seed = QtPrivate::QHashCombine()(seed, field(value));
    return seed;
}

template<typename T>
size_t field(const T &value)
{
    if constexpr (std::is_enum_v<T>) {
        return qHash(std::underlying_type_t<T>(value));
    } else {
        using ::qHash;
        return qHash(value);
    }
}

template<typename... Fields>
size_t fields(size_t seed, const Fields &...values)
{
    QtPrivate::QHashCombine combine;
    ((seed = combine(seed, field(values))), ...);
    return seed;
}

} // namespace RecordHash
