#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// An idea captured by another program of the group, waiting for the application to upload it.
struct PendingCapture
{
    QString id;
    QString userID;
    QString title;
    std::optional<QString> sourceURL;
    QString note;
    std::optional<QString> platform; // raw text, not matched against the platform list
    QList<QString> tagIDs;
    QDateTime createdAt;
    std::optional<qint64> attempts; // absent until an upload was tried

    PendingCapture() = default;
    PendingCapture(QString id, QString userID, QString title, std::optional<QString> sourceURL, QString note,
                   std::optional<QString> platform, QList<QString> tagIDs, QDateTime createdAt);

    static PendingCapture fromJson(const Json::ObjectReader &r);
    void toJson(Json::ObjectWriter &w) const;

    friend bool operator==(const PendingCapture &, const PendingCapture &) = default;
};
