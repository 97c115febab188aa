#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace TeleprompterRules {

int clampSpeed(int speed)
{
    return std::clamp(speed, speedMin, speedMax);
}

int clampFont(int fontPx)
{
    return std::clamp(fontPx, fontMin, fontMax);
}

double pointsPerSecond(int speed, double fontSize)
{
    const int steps = std::clamp(speed, speedMin, speedMax);
    // Written so that a NaN size falls to the smallest font, like any size below the range.
    const double size = fontSize >= fontMin ? std::min(fontSize, double(fontMax)) : double(fontMin);
    return size * steps * 0.15;
}

int defaultFontSize(double viewportWidth)
{
    if (viewportWidth < 480)
        return 32;
    if (viewportWidth < 768)
        return 40;
    if (viewportWidth < 1200)
        return 52;
    return 64;
}

namespace {

// A finite JSON number rounded half away from zero and limited to the range; the limits apply
// before the conversion, so no stored number can overflow an int.
std::optional<int> storedInteger(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return int(std::clamp(std::round(value.toDouble()), double(low), double(high)));
}

std::optional<bool> storedBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace

PrompterSettings parseSettings(const std::optional<QString> &stored)
{
    const PrompterSettings defaults;
    if (!stored)
        return defaults;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return defaults;
    const QJsonObject object = document.object();
    PrompterSettings settings;
    settings.speed = storedInteger(object.value(u"speed"), speedMin, speedMax).value_or(speedDefault);
    settings.fontPx = storedInteger(object.value(u"fontPx"), fontMin, fontMax);
    settings.mirror = storedBool(object.value(u"mirror")).value_or(defaults.mirror);
    settings.countdown = storedBool(object.value(u"countdown")).value_or(defaults.countdown);
    return settings;
}

QString serialize(const PrompterSettings &settings)
{
    QJsonObject object;
    object.insert(u"speed", settings.speed);
    object.insert(u"fontPx", settings.fontPx ? QJsonValue(*settings.fontPx) : QJsonValue(QJsonValue::Null));
    object.insert(u"mirror", settings.mirror);
    object.insert(u"countdown", settings.countdown);
    // QJsonObject keeps its keys sorted, which is the stored order.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace TeleprompterRules
