/*
 * Passes reading and writing on to CardTransfer, so ideas and cards share one format and one test
 * of what is valid.
 */
#include "OlvarApp/Ideas/IdeaTransfer.h"

#include "OlvarApp/Boards/CardTransfer.h"

QMimeData *IdeaTransfer::toMimeData() const
{
    return CardTransfer{id}.toMimeData();
}

std::optional<IdeaTransfer> IdeaTransfer::fromMimeData(const QMimeData *mime)
{
    const std::optional<CardTransfer> transfer = CardTransfer::fromMimeData(mime);
    if (!transfer)
        return std::nullopt;
    return IdeaTransfer{transfer->id};
}
