#pragma once

#include "OlvarCore/Json/JsonCodec.h"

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
        static Todo fromJson(const Json::ObjectReader &r);
        void toJson(Json::ObjectWriter &w) const;
        friend bool operator==(const Todo &, const Todo &) = default;
    };
    struct StatusCount
    {
        QString status;
        QString label;
        int count = 0;
        static StatusCount fromJson(const Json::ObjectReader &r);
        void toJson(Json::ObjectWriter &w) const;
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
    // Strict: a missing required key, a value of another JSON type or a malformed list item makes
    // the whole file unreadable. Unknown keys are ignored; a null board title reads as none.
    static std::optional<WidgetSnapshot> fromJson(const QByteArray &json);

    friend bool operator==(const WidgetSnapshot &, const WidgetSnapshot &) = default;
};

// The label of a stage key in the widgets: the built-in stages by name (case-sensitive), any other
// key capitalised word by word ("REVIEW" gives "Review", "in_review" gives "In_review").
QString widgetStatusLabel(const QString &status);

// The group folder, made owner-only when missing; nothing when it cannot be had.
std::optional<QString> sharedContainerURL();

// "widget-snapshot.json" in the group folder.
namespace WidgetSnapshotStore {
inline constexpr const char *fileName = "widget-snapshot.json";
// Any program of the user may write the file: a larger one is refused before it is parsed.
inline constexpr qint64 maxFileBytes = 1024 * 1024;
// A short text for the log: "no-container", "encode-failed", "write-failed:" and the reason, or
// "ok(" + bytes + "b)". Never throws.
QString save(const WidgetSnapshot &snapshot);
std::optional<WidgetSnapshot> load();
void clear();
} // namespace WidgetSnapshotStore
