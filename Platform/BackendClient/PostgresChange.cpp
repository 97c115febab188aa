/*
 * Maps change events to their wire names and back, and builds equality filters.
 */
#include "Platform/BackendClient/PostgresChange.h"

QString postgresChangeEventName(PostgresChangeEvent event)
{
    switch (event) {
    case PostgresChangeEvent::All:
        return QStringLiteral("*");
    case PostgresChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    return {};
}

std::optional<PostgresChangeEvent> postgresChangeEventFromName(const QString &name)
{
    // Searches through the forward mapping, so the two directions cannot disagree. Matching is
    // case-sensitive: "insert" gives nullopt.
    for (PostgresChangeEvent e : {PostgresChangeEvent::All, PostgresChangeEvent::Insert, PostgresChangeEvent::Update,
                                  PostgresChangeEvent::Delete}) {
        if (postgresChangeEventName(e) == name)
            return e;
    }
    return std::nullopt;
}

QString PostgresChangeFilter::eqFilter(const QString &column, const QString &value)
{
    // Column "id" and value "7" give "id=eq.7"; the value is inserted as it stands, without any
    // encoding.
    return column + QStringLiteral("=eq.") + value;
}
