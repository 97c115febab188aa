/*
 * Stores session items in a hash, with each access made under one mutex.
 */
#include "Platform/BackendClient/InMemorySessionStorage.h"

#include <QMutexLocker>

std::optional<QString> InMemorySessionStorage::item(const QString &key)
{
    // Held until the return value is built, so the caller gets its own copy.
    QMutexLocker locker(&m_lock);
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void InMemorySessionStorage::setItem(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_lock);
    m_items.insert(key, value);
}

void InMemorySessionStorage::removeItem(const QString &key)
{
    QMutexLocker locker(&m_lock);
    m_items.remove(key);
}
