#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// Hashes an optional text so that absent and empty hash apart, as they compare apart.
struct OptionalHash
{
    const std::optional<QString> &value;
};

inline size_t qHash(OptionalHash optional, size_t seed = 0)
{
    return optional.value ? qHashMulti(seed, true, *optional.value) : qHash(false, seed);
}
