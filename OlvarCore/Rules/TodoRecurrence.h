#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Json/RawEnum.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// A task's repeat rule as the "recurrence" column carries it. Reading is tolerant key by key,
// because rules written by other clients (or a newer one) must still load with their task.
struct TodoRecurrence
{
    enum class Frequency { Daily, Weekly, Monthly, Unknown };
    enum class Preset { None, Daily, Weekdays, Weekly, Monthly, Custom };

    Frequency freq = Frequency::Unknown;
    qint64 interval = 1;
    std::optional<QList<qint64>> weekdays; // ISO: 1 Monday ... 7 Sunday
    std::optional<qint64> monthDay;
    std::optional<QString> until; // day key, inclusive
    std::optional<qint64> count;
    QString tz = QStringLiteral("UTC");

    static constexpr qint64 maxCount = 1000;
    // The largest interval the backend accepts for a frequency; nothing for Unknown.
    static std::optional<qint64> maxInterval(Frequency freq);
    static QList<qint64> workweek() { return {1, 2, 3, 4, 5}; }

    bool isEditable() const { return freq != Frequency::Unknown; }

    // The rule a preset makes for a task planned on `plannedKey`; nothing for Preset::None.
    static std::optional<TodoRecurrence> preset(Preset preset, const QString &plannedKey, const QString &tz);
    // The preset this rule matches (Custom when none does exactly).
    Preset preset() const;

    static std::optional<int> isoWeekday(const QString &key);
    TodoRecurrence ending(const std::optional<QString> &until, const std::optional<qint64> &count) const;

    QString repeatSummary() const;
    QString summary() const;
    static QString shortDateLabel(const QString &key);

    QString todayKey(const QDateTime &now) const;
    // The first occurrence after `after` that is not before today; nothing once the series ends.
    std::optional<QString> nextDateKey(const QString &after, qint64 index, const QString &todayKey) const;

    static std::optional<QString> errorMessage(const QString &backendError);

    static TodoRecurrence fromJson(const Json::ObjectReader &reader);
    void toJson(Json::ObjectWriter &writer) const;

    friend bool operator==(const TodoRecurrence &, const TodoRecurrence &) = default;
};

size_t qHash(const TodoRecurrence &rule, size_t seed = 0);

QString label(TodoRecurrence::Preset preset);

template<>
struct EnumTable<TodoRecurrence::Frequency>
{
    static constexpr const char *name = "Frequency";
    static constexpr std::array entries{
        std::pair{TodoRecurrence::Frequency::Daily, "daily"},
        std::pair{TodoRecurrence::Frequency::Weekly, "weekly"},
        std::pair{TodoRecurrence::Frequency::Monthly, "monthly"},
        std::pair{TodoRecurrence::Frequency::Unknown, "unknown"},
    };
};

// The raw value is also the preset's id.
template<>
struct EnumTable<TodoRecurrence::Preset>
{
    static constexpr const char *name = "Preset";
    static constexpr std::array entries{
        std::pair{TodoRecurrence::Preset::None, "none"},         std::pair{TodoRecurrence::Preset::Daily, "daily"},
        std::pair{TodoRecurrence::Preset::Weekdays, "weekdays"}, std::pair{TodoRecurrence::Preset::Weekly, "weekly"},
        std::pair{TodoRecurrence::Preset::Monthly, "monthly"},   std::pair{TodoRecurrence::Preset::Custom, "custom"},
    };
};
