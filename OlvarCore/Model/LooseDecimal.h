#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <optional>

// A money amount as the backend may send it: a JSON number, or a decimal number written as text
// (numeric columns can come back as strings). Anything unreadable or non-finite is no amount.
struct LooseDecimal
{
    std::optional<double> value;

    static LooseDecimal read(const QJsonValue &value);
};

namespace Json {
template<>
struct Codec<LooseDecimal>
{
    static LooseDecimal decode(const QJsonValue &v, const Path &) { return LooseDecimal::read(v); }
};
} // namespace Json
