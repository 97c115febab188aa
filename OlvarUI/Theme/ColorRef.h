#pragma once

#include "OlvarUI/Theme/Theme.h"

#include <QColor>

#include <variant>

// A colour a component was handed: a token, resolved in the current appearance at paint time, or
// a fixed colour that is the same in both.
class OColorRef
{
public:
    OColorRef(const ODynamicColor &token) // NOLINT(google-explicit-constructor)
        : m_value(token)
    { }
    OColorRef(const QColor &fixed) // NOLINT(google-explicit-constructor)
        : m_value(fixed)
    { }

    QColor resolve() const
    {
        if (const auto *token = std::get_if<ODynamicColor>(&m_value))
            return oColor(*token);
        return std::get<QColor>(m_value);
    }
    QColor resolve(Appearance appearance) const
    {
        if (const auto *token = std::get_if<ODynamicColor>(&m_value))
            return token->resolve(appearance);
        return std::get<QColor>(m_value);
    }
    bool operator==(const OColorRef &) const = default;

private:
    std::variant<ODynamicColor, QColor> m_value;
};
