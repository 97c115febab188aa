#pragma once

#include <QStringView>

#include <array>

// The HTML elements that stored scripts write without an end tag ("<br>" as often as "<br/>"),
// which every reader of script markup closes itself.
namespace ScriptVoidTags {

inline constexpr std::array<QStringView, 3> names{u"hr", u"br", u"img"};

inline bool contains(QStringView name)
{
    for (QStringView known : names) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace ScriptVoidTags
