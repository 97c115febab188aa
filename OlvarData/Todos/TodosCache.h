#pragma once

#include "OlvarCore/Model/PlannerTodo.h"

#include <QList>
#include <QString>

#include <utility>

// The last known day list and overdue list of one task scope, kept on disk so that the tasks
// show at once before any answer of the backend. A snapshot serves only the day it was saved
// for. Nothing here fails: an unreadable file reads as two empty lists.
class TodosCache
{
public:
    explicit TodosCache(QString userID)
        : m_userID(std::move(userID))
    { }

    const QString &userID() const { return m_userID; }
    // The cache key of the file: "olvar_todos_" and the scope key.
    QString key() const { return QStringLiteral("olvar_todos_") + m_userID; }

    // Today's and the overdue list, both empty unless a snapshot of exactly that day is stored.
    std::pair<QList<PlannerTodo>, QList<PlannerTodo>> load(const QString &dateKey) const;
    // Encodes and writes in the background; tasks with a temporary id are left out.
    void save(const QString &dateKey, const QList<PlannerTodo> &today, const QList<PlannerTodo> &overdue) const;
    void clear() const;

private:
    QString m_userID;
};
