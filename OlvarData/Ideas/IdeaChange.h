#pragma once

#include "OlvarCore/Model/CoreEnums.h"

#include <QList>
#include <QString>

#include <optional>

// The fields of an idea one edit sets; an absent field stays as the backend and the list hold it,
// so that an editor opened earlier does not write back values changed elsewhere since.
struct IdeaChange
{
    std::optional<QString> title;
    std::optional<QString> note;
    // Set to nothing: the idea has no platform any more.
    std::optional<std::optional<ContentPlatform>> platform;
    std::optional<QList<QString>> tagIDs;

    bool isEmpty() const { return !title && !note && !platform && !tagIDs; }
};
