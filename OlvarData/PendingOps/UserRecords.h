#pragma once

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/Logging.h"
#include "OlvarData/Rows/LenientList.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// Records kept for one user in the JSON disk cache, beside the queue of creates: a file that
// cannot be read starts empty, and an entry that cannot be read costs only itself.
namespace UserRecords {

template<typename T>
QList<T> load(const QString &cacheKey, const QString &userID, const char *label)
{
    const std::optional<QByteArray> bytes = JSONDiskCache::loadBytes(cacheKey);
    if (!bytes)
        return {};
    QJsonValue entries;
    try {
        entries = Json::decode<QJsonValue>(*bytes);
    } catch (const Json::DecodeError &) {
        qCWarning(lcPendingOps) << "the" << label << "file of" << userID << "cannot be read; starting empty";
        return {};
    }
    return LenientList::decode<T>(entries, &lcPendingOps(), label);
}

} // namespace UserRecords
