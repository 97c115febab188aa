#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The picture of the user's day that the desktop widgets draw, written by the application into
// the group folder. JSON keys are named like the fields.
struct WidgetSnapshot
{
    struct Todo
    {
        QString id;
        QString title;
        bool isCompleted = false;
        int priority = 0;
        friend bool operator==(const Todo &, const Todo &) = default;
    };
    struct StatusCount
    {
        QString status;
        QString label;
        int count = 0;
        friend bool operator==(const StatusCount &, const StatusCount &) = default;
    };

    QList<Todo> todayTodos;
    int openCount = 0;
    int doneCount = 0;
    int overdueCount = 0;
    std::optional<QString> boardTitle;
    QList<StatusCount> boardCounts;
    double updatedAt = 0; // seconds since 1970
    QString userID;
    QString todayKey;

    QByteArray toJson() const;
    static std::optional<WidgetSnapshot> fromJson(const QByteArray &json);

    friend bool operator==(const WidgetSnapshot &, const WidgetSnapshot &) = default;
};

// The label of a stage key in the widgets: the built-in stages by name, any other key capitalised.
QString widgetStatusLabel(const QString &status);

// "widget-snapshot.json" in the group folder.
namespace WidgetSnapshotStore {
inline constexpr const char *fileName = "widget-snapshot.json";
// A short text for the log: "no-container", "encode-failed", "write-failed:" and the reason, or
// "ok(" + bytes + "b)". Never throws.
QString save(const WidgetSnapshot &snapshot);
std::optional<WidgetSnapshot> load();
void clear();
} // namespace WidgetSnapshotStore
