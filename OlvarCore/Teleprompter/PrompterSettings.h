#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <optional>

// The user's teleprompter setup. Values are stored as given; limits apply only where settings
// are read back from storage (TeleprompterRules::parseSettings) or clamped explicitly.
struct PrompterSettings
{
    int speed = 5;
    std::optional<int> fontPx; // nothing: sized from the viewport width
    bool mirror = false;
    bool countdown = true;

    PrompterSettings() = default;
    PrompterSettings(int speed, std::optional<int> fontPx, bool mirror, bool countdown)
        : speed(speed)
        , fontPx(fontPx)
        , mirror(mirror)
        , countdown(countdown)
    { }

    static PrompterSettings fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    friend bool operator==(const PrompterSettings &, const PrompterSettings &) = default;
};
