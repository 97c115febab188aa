#pragma once

#include "OlvarCore/AppGroup/WidgetSnapshot.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// The tick of a task's checkbox in a widget ("Complete To-Do"), run in the widgets program without
// the application: the task flips in the snapshot file at once, then its row on the backend
// follows; when the backend does not confirm, the flip is undone against the file as it is then.
// Nothing is shown or logged, tokens least of all.
class ToggleTodoIntent
{
public:
    static constexpr int timeoutMs = 10000;

    ToggleTodoIntent() = default;
    explicit ToggleTodoIntent(QString todoID)
        : todoID(std::move(todoID))
    { }

    QString todoID;

    // `reloadTimelines` is asked to run after the flip and again at the end; not at all when the
    // snapshot has no such task.
    QCoro::Task<void> perform(QNetworkAccessManager &network, std::function<void()> reloadTimelines) const;

    // Flips the first task with the id and moves the counters by one, clamped at 0; the task's
    // previous state, or nothing when no task has the id.
    static std::optional<bool> flip(WidgetSnapshot &snapshot, const QString &todoID);
    // Puts the task back to `previous` unless it already shows it; true when something changed.
    static bool undo(WidgetSnapshot &snapshot, const QString &todoID, bool previous);
    // A UUID in its canonical text form, hex digits of either case.
    static bool isCanonicalUuid(const QString &id);
    // The moment as "2026-03-10T07:05:09Z": UTC, no fraction.
    static QString completedAtText(const QDateTime &moment);

    // True only for a 2xx answer that brings the task's row back: an update that reached no row
    // (the task is gone or not the user's) is not a tick. A non-canonical id, no sign-in copy, an address that is not
    // http(s), a transport error or the 10-second time-out answer false without asking further.
    static QCoro::Task<bool> patchCompletion(QNetworkAccessManager &network, QString todoID,
                                             std::optional<QString> completedAt);
};
