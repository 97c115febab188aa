#pragma once

#include <QString>

#include <optional>

class QMimeData;

// A card on the move: {"id": …} as plain text, so a drop outside the application gets the JSON.
struct CardTransfer
{
    QString id;

    QByteArray toJson() const;
    // Nothing unless the text is a JSON object whose "id" is a string.
    static std::optional<CardTransfer> fromJson(const QByteArray &text);

    QMimeData *toMimeData() const;
    static std::optional<CardTransfer> fromMimeData(const QMimeData *mime);
};
