#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/LivePost.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// What the live-posts section decides before it draws: whether it shows at all, the symbol of
// each platform, the hint under the add field, a post's status line and its daily views line.
namespace LivePostsSectionRules {

struct Visibility
{
    bool hasStore = false; // the inspector holds this card's store
    bool isLoaded = false;
    bool isUnavailable = false;
    qsizetype postCount = 0;
    bool canEdit = false;
    bool isFinalStage = false;
    bool isPublished = false;
};

// Links always show; an empty list only to editors, once the card is published or in the
// board's last column.
bool shows(const Visibility &visibility);

struct Hint
{
    QString text;
    bool isError = false;
};
// The line under the add field for the text as typed; nothing while it is blank.
std::optional<Hint> addHint(const QString &draft);

// "Updated 3 h ago", with the failed-fetch note; or the platform's status line; or nothing.
std::optional<QString> statusText(const LivePost &post, const QDateTime &now);

// The days of a post's history that carry views, oldest first.
QList<LivePostSnapshot> viewedDays(const QList<LivePostSnapshot> &snapshots);
// "Views, 3 Mar – 10 Mar" for the first and last of those days.
QString historyCaption(const QList<LivePostSnapshot> &viewedDays);
// The line's points in a frame of `size`: the lowest value 2 above the bottom edge, the highest
// 2 below the top.
QList<QPointF> sparklinePoints(const QList<double> &values, QSizeF size);

// The confirmation's message: the numbers are mentioned only for a post that has them.
QString removalMessage(const LivePost &post);

} // namespace LivePostsSectionRules
