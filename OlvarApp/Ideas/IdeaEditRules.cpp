/*
 * Turns an idea into editable copies, compares those copies with an idea, and derives the texts
 * and tag lists that the editing screens show. Everything here works on values passed in and keeps
 * no state between calls. seeded makes the copies, differsFrom tests them and changesFrom picks
 * out the altered fields, so the last needs the same idea the copies were seeded from. The label
 * is built on linkURL, and the tag summary on resolvedTags.
 */
#include "OlvarApp/Ideas/IdeaEditRules.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Presentation/CardMeta.h"

#include <QRegularExpression>

#include <cmath>

namespace IdeaEditRules {

IdeaEdits IdeaEdits::seeded(const PlannerIdea &idea)
{
    return {idea.title, idea.note, idea.platform, PlannerTaxonomy::normalizedSavedTagIDs(idea.tagIds)};
}

bool IdeaEdits::differsFrom(const PlannerIdea &idea) const
{
    return title != idea.title || note != idea.note || platform != idea.platform || tagIDs != idea.tagIds;
}

IdeaChange IdeaEdits::changesFrom(const PlannerIdea &opened) const
{
    IdeaChange change;
    if (title != opened.title)
        change.title = title;
    if (note != opened.note)
        change.note = note;
    if (platform != opened.platform)
        change.platform = platform;
    // tagIDs is a public field that may have been altered since seeding, so it is normalised again
    // before it goes into the change.
    if (tagIDs != opened.tagIds)
        change.tagIDs = PlannerTaxonomy::normalizedSavedTagIDs(tagIDs);
    return change;
}

namespace {

// The scheme as written: the text before the first ":", when that is a scheme at all.
QString rawScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon > 0 ? text.left(colon) : QString();
}

} // namespace

std::optional<QUrl> linkURL(const PlannerIdea &idea)
{
    if (!idea.sourceUrl)
        return std::nullopt;
    const QString &text = *idea.sourceUrl;
    const QString scheme = rawScheme(text).toLower();
    // Tested on the raw text, which is not trimmed, so a leading space is enough for the address
    // to be refused.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // Strict mode rejects malformed characters, where Qt's tolerant default would try to correct
    // them.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString linkLabel(const PlannerIdea &idea)
{
    const std::optional<QUrl> url = linkURL(idea);
    if (!url)
        return {};
    // The host as written: QUrl lower-cases it, so it is taken from the text itself.
    const QString &text = *idea.sourceUrl;
    const qsizetype start = text.indexOf(QStringLiteral("//"));
    if (start >= 0 && !url->host().isEmpty()) {
        QString rest = text.mid(start + 2);
        const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
        QString authority = end >= 0 ? rest.left(end) : rest;
        authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
        const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
        // A bare IPv6 host such as "[::1]" ends in a bracket, and its last colon belongs to the
        // address, not to a port.
        if (port > 0 && !authority.endsWith(QLatin1Char(']')))
            authority = authority.left(port);
        if (!authority.isEmpty())
            return authority;
    }
    return text;
}

QString coverChipText(const std::optional<ContentPlatform> &platform)
{
    return platform ? QStringLiteral("Open in ") + CardMeta::label(*platform) : QStringLiteral("Open link");
}

QList<PlannerTag> resolvedTags(const QList<QString> &ids, const QList<PlannerTag> &catalogue)
{
    QList<PlannerTag> tags;
    // The outer loop runs over the ids, so the result keeps their order rather than the
    // catalogue's.
    for (const QString &id : ids) {
        for (const PlannerTag &tag : catalogue) {
            if (tag.id == id) {
                tags.append(tag);
                break;
            }
        }
    }
    return tags;
}

TagSummary tagSummary(const QList<QString> &ids, const QList<PlannerTag> &catalogue)
{
    const QList<PlannerTag> tags = resolvedTags(ids, catalogue);
    // Five resolved tags give three shown and 2 more; two tags give -1, which is raised to 0.
    return {tags.mid(0, 3), std::max<qsizetype>(0, tags.size() - 3)};
}

QString runningTime(double elapsedSeconds)
{
    // Rounded before the split into minutes, so 59.6 becomes 60 and reads "1:00", not "0:60".
    // Negative times count as 0, and an hour reads "60:00".
    const long seconds = std::lround(std::max(0.0, elapsedSeconds));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool canSave(const QString &title, bool saving)
{
    return !saving && !UnicodeText::trimmed(title).isEmpty();
}

QList<QString> toggledPick(const QList<QString> &picked, const QString &id)
{
    QList<QString> next = picked;
    // Removal comes before the limit test, so a tag can still be dropped when the pick is full.
    if (next.removeAll(id) > 0)
        return next;
    if (next.size() >= PlannerTaxonomy::maxSavedTagCount)
        return picked;
    next.append(id);
    return next;
}

QList<QString> withCreated(const QList<QString> &picked, const QString &id)
{
    // Unlike toggledPick, an id that is already picked stays picked.
    if (picked.contains(id) || picked.size() >= PlannerTaxonomy::maxSavedTagCount)
        return picked;
    return picked + QList<QString>{id};
}

} // namespace IdeaEditRules
