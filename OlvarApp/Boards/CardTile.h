#pragma once

#include "OlvarUI/Components/OChip.h"

#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerTag.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// What a tile draws besides its card: the tag catalogue, the sponsorship chips (already without
// the payment for a user who may not see money) and today's day key.
struct CardTileContext
{
    QList<PlannerTag> tagCatalog;
    std::function<std::optional<DealChipInfo>(const PlannerCard &)> chip;
    QString todayKey;
};

// The tile of one card, painted rather than built from widgets, so a board of a thousand cards
// costs only the tiles in view. Title and Publish, script excerpt, chips, types and tags.
namespace CardTile {

inline constexpr qreal padding = 12;
inline constexpr qreal radius = 18;
inline constexpr qreal rowSpacing = 8;

struct State
{
    bool selected = false;
    bool hovered = false;
    bool showsPublish = false; // the layout offers publishing and the card is in editing
    bool pressedPublish = false;
};

// The tags of the card's own scope: its workspace's, or its owner's personal ones.
QList<PlannerTag> tagCatalog(const PlannerCard &card, const QList<PlannerTag> &allTags);
bool showsPublish(const PlannerCard &card, bool layoutOffersPublish);

std::optional<OChip::Look> priorityChip(CardPriority priority);
// Nothing without a due date that reads as a day key.
std::optional<OChip::Look> dueDateChip(const PlannerCard &card, const QString &todayKey);
QString excerpt(const PlannerCard &card);

qreal height(const PlannerCard &card, qreal width, const CardTileContext &context, bool layoutOffersPublish);
void paint(QPainter &painter, const QRectF &rect, const PlannerCard &card, const State &state,
           const CardTileContext &context);
// Where the Publish button sits inside a tile drawn at rect.
QRectF publishRect(const QRectF &rect);

// What a screen reader says after the title: the chips, types and tags the tile shows, in order.
QString accessibleDescription(const PlannerCard &card, const CardTileContext &context);

} // namespace CardTile
