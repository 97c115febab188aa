#pragma once

#include "OlvarCore/AppGroup/WidgetSnapshot.h"
#include "OlvarCore/Model/PlannerTodo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AuthSession;

// What the snapshot is built from: the signed-in user's lists as the stores hold them now.
struct WidgetSnapshotSource
{
    std::optional<QString> userID;
    bool hasTodosStore = false;
    QList<PlannerTodo> openToday;
    QList<PlannerTodo> completedToday;
    int overdueCount = 0;
    bool hasBoardsStore = false;
    std::optional<QString> boardTitle;
    QList<std::pair<QString, int>> stageCounts; // stage key and its number of cards, in column order

    static WidgetSnapshotSource of(const AuthSession &session);
};

// Keeps the widgets' picture of the day current, writing only when it changed. Main thread only.
class WidgetSnapshotWriter
{
public:
    static constexpr int maxTodos = 12;

    static WidgetSnapshotWriter &shared();

    void refresh(const WidgetSnapshotSource &source, const QDateTime &now = QDateTime::currentDateTime());
    void clear();

    // Builds the snapshot the source stands for; pure.
    static WidgetSnapshot build(const WidgetSnapshotSource &source, const QDateTime &now);
    static size_t digest(const WidgetSnapshot &snapshot);

    // Where the desktop has a widget host, it is asked to reload its timelines here.
    std::function<void()> reloadTimelines;
    // The last result text of a write; for the log and the tests.
    const QString &lastResult() const { return m_lastResult; }
    void forgetDigest() { m_lastDigest.reset(); }

private:
    std::optional<size_t> m_lastDigest;
    QString m_lastResult;
    // Raised by clear(): a copy of the sign-in record read before it is not written after it.
    quint64 m_authGeneration = 0;
};

void refreshWidgetSnapshot(const AuthSession &session);
void clearWidgetSnapshot();
