#pragma once

#include "OlvarData/Logging.h"
#include "OlvarData/PendingOps/OfflineJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>

// Records kept for one user in the offline journal, beside the queue of creates: a file that
// cannot be read starts empty, and an entry that cannot be read costs only itself. Neither is
// lost: what cannot be read is kept aside, under `asideKey`, before the next save writes the
// file again without it.
namespace UserRecords {

inline QString asideKey(const QString &cacheKey)
{
    return cacheKey + QStringLiteral("_unreadable");
}

// Adds the entries to those kept aside for the file, each once.
inline void keepAside(const QString &cacheKey, const QJsonArray &unreadable)
{
    if (unreadable.isEmpty())
        return;
    const QString key = asideKey(cacheKey);
    QJsonArray kept = QJsonDocument::fromJson(OfflineJournal::read(key).value_or(QByteArray())).array();
    for (const QJsonValue &entry : unreadable) {
        if (!kept.contains(entry))
            kept.append(entry);
    }
    OfflineJournal::write(key, QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

// The entries of the file that decode, in order; `skipped` hears of each one that does not.
template<typename T>
QList<T> load(const QString &cacheKey, const QString &userID, const char *label,
              const std::function<void(qsizetype index, const Json::DecodeError &)> &skipped = {})
{
    const std::optional<QByteArray> bytes = OfflineJournal::read(cacheKey);
    if (!bytes)
        return {};
    QList<QJsonValue> entries;
    try {
        entries = Json::decode<QList<QJsonValue>>(*bytes);
    } catch (const Json::DecodeError &) {
        qCWarning(lcPendingOps) << "the" << label << "file of" << userID << "cannot be read; starting empty";
        keepAside(cacheKey, QJsonArray{QString::fromUtf8(*bytes)});
        return {};
    }
    QList<T> records;
    QJsonArray unreadable;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        try {
            records.append(Json::decodeValue<T>(entries.at(i)));
        } catch (const Json::DecodeError &error) {
            unreadable.append(entries.at(i));
            if (skipped)
                skipped(i, error);
            else
                qCCritical(lcPendingOps, "skipped malformed %s: %s", label, error.what());
        }
    }
    keepAside(cacheKey, unreadable);
    return records;
}

} // namespace UserRecords
