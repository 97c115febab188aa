/*
 * Maps the settings to and from a JSON object without clamping; reading requires speed, mirror and
 * countdown, while an absent fontPx stays unset and is left out on writing.
 */
#include "OlvarCore/Teleprompter/PrompterSettings.h"

PrompterSettings PrompterSettings::fromJson(const Json::ObjectReader &object)
{
    PrompterSettings s;
    s.speed = object.required<int>("speed");
    s.fontPx = object.optional<int>("fontPx");
    s.mirror = object.required<bool>("mirror");
    s.countdown = object.required<bool>("countdown");
    return s;
}

void PrompterSettings::toJson(Json::ObjectWriter &object) const
{
    object.write("speed", speed);
    object.writeIfPresent("fontPx", fontPx);
    object.write("mirror", mirror);
    object.write("countdown", countdown);
}
