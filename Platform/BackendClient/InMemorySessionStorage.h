#pragma once

#include "Platform/BackendClient/SessionStorage.h"

#include <QHash>
#include <QMutex>

// Keeps the items for as long as the process runs.
class InMemorySessionStorage final : public SessionStorage
{
public:
    std::optional<QString> item(const QString &key) override;
    void setItem(const QString &key, const QString &value) override;
    void removeItem(const QString &key) override;

private:
    QMutex m_lock;
    QHash<QString, QString> m_items;
};
