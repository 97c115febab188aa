#pragma once

#include "OlvarCore/Teleprompter/PrompterBlock.h"
#include "OlvarCore/Teleprompter/PrompterSettings.h"

#include <QList>
#include <QString>

#include <optional>

// Limits, stored settings and script reading of the teleprompter. Pure functions, safe on any
// thread.
namespace TeleprompterRules {

inline constexpr int speedMin = 1;
inline constexpr int speedMax = 20;
inline constexpr int speedDefault = 5;
inline constexpr int fontMin = 20;
inline constexpr int fontMax = 140;
inline constexpr int fontStep = 4;
inline constexpr double readingLine = 0.38; // of the viewport height, from the top
inline constexpr double wordsPerMinute = 150;
inline constexpr const char *settingsKey = "planner.teleprompter.settings";

int clampSpeed(int speed);
int clampFont(int fontPx);
double pointsPerSecond(int speed, double fontSize);
int defaultFontSize(double viewportWidth);

// Reads the stored settings text field by field: whatever is missing or unusable takes its
// default, the rest is kept (within the limits).
PrompterSettings parseSettings(const std::optional<QString> &stored);
// Compact JSON with sorted keys; values are written as they are, without clamping.
QString serialize(const PrompterSettings &settings);

// --- script text ---

enum class Action { Toggle, Faster, Slower, Bigger, Smaller, Back, Forward, Restart, Mirror, Close };

struct CuePiece
{
    QString text;
    bool cue = false; // a bracketed stage direction, drawn apart from spoken text

    friend bool operator==(const CuePiece &, const CuePiece &) = default;
};

// The prompter's blocks of a script stored as HTML or as plain text; empty when nothing readable.
// Media, forms, scripts, styles, comments and non-editable parts are left out.
QList<PrompterBlock> blocks(const std::optional<QString> &script);
// The prompter's own small set of character references ("&nbsp;" becomes a plain space).
QString decodeEntities(const QString &text);
QList<CuePiece> splitCues(const QString &text);
qint64 wordCount(const QList<PrompterBlock> &blocks);
// "m:ss", minutes not wrapped into hours.
QString formatTime(double seconds);
std::optional<Action> action(const QString &keyName);

} // namespace TeleprompterRules
