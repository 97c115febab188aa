#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

enum class PostgresChangeEvent { All, Insert, Update, Delete };

QString postgresChangeEventName(PostgresChangeEvent event);
std::optional<PostgresChangeEvent> postgresChangeEventFromName(const QString &name);

// What a channel listens for: changes of one table, optionally of one kind and of the rows a
// filter "column=eq.value" selects.
struct PostgresChangeFilter
{
    PostgresChangeEvent event = PostgresChangeEvent::All;
    QString schema = QStringLiteral("public");
    QString table;
    std::optional<QString> filter;

    // The filter text for rows whose column equals the value.
    static QString eqFilter(const QString &column, const QString &value);

    friend bool operator==(const PostgresChangeFilter &, const PostgresChangeFilter &) = default;
};

// One committed change of a row.
struct PostgresChange
{
    PostgresChangeEvent type = PostgresChangeEvent::Insert;
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject record;
    QJsonObject oldRecord; // a delete carries the key and the filter columns here
    QJsonArray columns;
};
