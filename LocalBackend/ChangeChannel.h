#pragma once

#include "LocalBackend/Caller.h"
#include "LocalBackend/RestQuery.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QTimer;

namespace LocalBackend {

struct ChangeSubscription
{
    // The same for every subscription asking the same (see changeSubscriptionId()).
    int id = 0;
    QString event; // "*", "INSERT", "UPDATE" or "DELETE"
    QString table;
    QString filterText;
    std::optional<Condition> filter;
};

// A subscription's id is made from what it asks, as the hosted service makes it: every channel
// that asks the same hears the same ids, so one change is written once for all of them, and every
// server over one database answers a subscription with the same id.
int changeSubscriptionId(const QString &event, const QString &schema, const QString &table, const QString &filterText);

struct ChangeChannel
{
    QString topic;
    QString joinRef;
    // Both as JSON strings, written into every message of the channel.
    QByteArray joinRefJson;
    QByteArray topicJson;
    Caller caller;
    // Callers with the same key read the same rows; see rightsKeyOf().
    QByteArray rightsKey;
    QList<ChangeSubscription> subscriptions;
    QTimer *expiry = nullptr;
};

} // namespace LocalBackend
