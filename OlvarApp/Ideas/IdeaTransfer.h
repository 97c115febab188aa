#pragma once

#include <QString>

#include <optional>

class QMimeData;

// A saved idea on the move, {"id": …} as plain text, the same form as a dragged card.
struct IdeaTransfer
{
    QString id;

    QMimeData *toMimeData() const;
    // Nothing unless the text is a JSON object whose "id" is a string.
    static std::optional<IdeaTransfer> fromMimeData(const QMimeData *mime);
};
