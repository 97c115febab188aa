#pragma once

#include <QHashFunctions>

#include <optional>

// Hashing of value records field by field, in declaration order. Qt has no qHash for
// std::optional, so an absent field hashes apart from every present value.
namespace FieldHash {

template<typename T> size_t combine(size_t seed, const T &value)
{
    return QtPrivate::QHashCombine()(seed, value);
}

template<typename T> size_t combine(size_t seed, const std::optional<T> &value)
{
    seed = QtPrivate::QHashCombine()(seed, value.has_value());
    return value ? QtPrivate::QHashCombine()(seed, *value) : seed;
}

template<typename... Fields> size_t of(size_t seed, const Fields &...fields)
{
    ((seed = combine(seed, fields)), ...);
    return seed;
}

} // namespace FieldHash
