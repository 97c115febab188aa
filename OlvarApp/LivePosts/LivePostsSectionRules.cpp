/*
 * Turns a post, its snapshots or the section's state into a decision, a text or a list of points,
 * leaving the drawing to the widgets. The functions keep no state, and the present time comes in
 * as an argument.
 */
#include "OlvarApp/LivePosts/LivePostsSectionRules.h"

#include "OlvarCore/Rules/LivePostRules.h"

#include <algorithm>

namespace LivePostsSectionRules {

bool shows(const Visibility &v)
{
    // Checked before the count, so posts in a store that is not loaded or is unavailable don't
    // bring the section up.
    if (!v.hasStore || !v.isLoaded || v.isUnavailable)
        return false;
    if (v.postCount > 0)
        return true;
    return v.canEdit && (v.isFinalStage || v.isPublished);
}

std::optional<Hint> addHint(const QString &draft)
{
    // An empty draft counts as blank too, because all_of is true for an empty range.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    if (std::all_of(draft.cbegin(), draft.cend(), blank))
        return std::nullopt;
    const auto parsed = LivePostRules::parse(draft);
    if (!parsed)
        return Hint{QStringLiteral("Paste the full link of the published post (starting with https://)."), true};
    return Hint{LivePostRules::draftHint(parsed->first, parsed->second), false};
}

std::optional<QString> statusText(const LivePost &post, const QDateTime &now)
{
    if (!post.hasNumbers())
        return LivePostRules::statusLine(post);
    QString text = QStringLiteral("Updated ") + LivePostRules::timeAgo(*post.statsFetchedAt, now);
    if (post.fetchStatus == LivePostFetchStatus::Error)
        text += QStringLiteral(" · the last update didn\u2019t go through, Olvar tries again later");
    return text;
}

QList<LivePostSnapshot> viewedDays(const QList<LivePostSnapshot> &snapshots)
{
    QList<LivePostSnapshot> kept;
    std::copy_if(snapshots.cbegin(), snapshots.cend(), std::back_inserter(kept),
                 [](const LivePostSnapshot &day) { return day.views.has_value(); });
    return kept;
}

QString historyCaption(const QList<LivePostSnapshot> &days)
{
    // first() and last() need at least one day; with exactly one, the same day stands at both
    // ends.
    if (days.isEmpty())
        return {};
    return QStringLiteral("Views, ") + LivePostRules::shortDay(days.first().capturedOn) + QStringLiteral(" \u2013 ")
        + LivePostRules::shortDay(days.last().capturedOn);
}

QList<QPointF> sparklinePoints(const QList<double> &values, QSizeF size)
{
    QList<QPointF> points;
    if (values.isEmpty())
        return points;
    const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
    const double low = *lo;
    // At least 1, so equal values don't divide by zero and lie flat at h - 2. The values 10, 20,
    // 30 in a 96 by 26 frame give (0, 24), (48, 13) and (96, 2).
    const double span = std::max(*hi - low, 1.0);
    const double steps = std::max<double>(double(values.size() - 1), 1.0);
    const double w = size.width();
    const double h = size.height();
    for (qsizetype i = 0; i < values.size(); ++i)
        points.append(QPointF(double(i) * w / steps, h - 2 - (h - 4) * (values.at(i) - low) / span));
    return points;
}

QString removalMessage(const LivePost &post)
{
    if (LivePostRules::isFetched(post))
        return QStringLiteral("Its numbers and their daily history are removed from the card. The post itself is not "
                              "touched.");
    return QStringLiteral("The post itself is not touched.");
}

} // namespace LivePostsSectionRules
