#pragma once

#include <utility>

// The one step behind every observable setter of the stores and the session: store the new value
// and report whether it changed, so the caller emits its change signal only then.
template<typename T, typename U>
bool assignIfChanged(T &field, U &&value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}
