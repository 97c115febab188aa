/*
 * Keeps the user's arrangement of sections as lists of text keys and turns them into the sections
 * to show. resolveOrder reads a saved order against the known sections, layout splits the result
 * into visible and hidden, and moved gives the order after a drag. orderToSave and updatedKeys go
 * the other way and produce the lists to store. The functions share no changing state: each
 * returns a new list and leaves its arguments alone.
 */
#include "OlvarCore/Rules/CardSectionRules.h"

#include "OlvarCore/Json/RawEnum.h"
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>

#include <algorithm>

namespace CardSectionRules {

namespace {

bool isValidKey(const QString &key)
{
    // The whole text must match: "$" alone also matches before a final line break.
    static const IcuRegex pattern(QStringLiteral("[a-z_]{1,32}"));
    return pattern.matchesWhole(key);
}

QList<QString> allKeys()
{
    // The order of the enum's cases is the default order that orderToSave compares with.
    QList<QString> keys;
    for (CardSection section : allCases<CardSection>())
        keys.append(id(section));
    return keys;
}

} // namespace

QList<QString> clean(const QList<QString> &keys)
{
    QList<QString> kept;
    QSet<QString> seen;
    for (const QString &key : keys) {
        if (!isValidKey(key) || seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(key);
    }
    return kept;
}

QList<CardSection> resolveOrder(const QList<QString> &saved, const QList<CardSection> &known)
{
    // With known a, b, c and saved c, a, the saved keys give c, a, and the missing b goes behind
    // a: c, a, b.
    return resolveOrder(saved, known, [](CardSection section) { return id(section); });
}

QList<QString> orderToSave(const QList<QString> &order, const QList<QString> &saved, const QList<QString> &known)
{
    const QSet<QString> knownSet(known.begin(), known.end());

    QList<QString> leading;
    QHash<QString, QList<QString>> following; // foreign keys behind each known key
    std::optional<QString> lastKnown;
    // Each foreign key is tied to the last known key before it, or to the front if there is none.
    // With known a, b, c, saved x, a, y, b and new order b, a, c, the result is x, b, a, y, c.
    for (const QString &key : clean(saved)) {
        if (knownSet.contains(key))
            lastKnown = key;
        else if (lastKnown)
            following[*lastKnown].append(key);
        else
            leading.append(key);
    }

    QList<QString> candidate = leading;
    for (const QString &key : order) {
        candidate.append(key);
        candidate.append(following.value(key));
    }
    // Cleaned again because `order` comes from the caller and may hold repeats or invalid keys.
    candidate = clean(candidate);

    // Over the limit, foreign keys are dropped from the back first; known keys go only when no
    // foreign one is left.
    while (candidate.size() > maxOrderKeys) {
        const auto foreign = std::find_if(candidate.rbegin(), candidate.rend(),
                                          [&](const QString &key) { return !knownSet.contains(key); });
        if (foreign != candidate.rend())
            candidate.erase(std::next(foreign).base());
        else
            candidate.removeLast();
    }
    // A remaining foreign key makes the list differ from `known`, so it is stored even when the
    // known sections are in default order.
    return candidate == known ? QList<QString>() : candidate;
}

QList<QString> orderToSave(const QList<CardSection> &order, const QList<QString> &saved)
{
    QList<QString> keys;
    for (CardSection section : order)
        keys.append(id(section));
    return orderToSave(keys, saved, allKeys());
}

QList<QString> updatedKeys(const QList<QString> &hidden, CardSection section, bool hide)
{
    // Keys of sections unknown here stay in the set; only the given section's key is added or
    // taken out.
    QSet<QString> keys(hidden.begin(), hidden.end());
    if (hide)
        keys.insert(id(section));
    else
        keys.remove(id(section));
    QList<QString> sorted(keys.begin(), keys.end());
    // A QSet has no fixed order, so without sorting the same set could be stored as different
    // lists.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return UnicodeText::compareCodePoints(a, b) < 0; });
    return sorted;
}

CardSectionLayout layout(const QList<CardSection> &order, const QSet<QString> &hiddenKeys,
                         const std::function<bool(CardSection)> &isAvailable)
{
    CardSectionLayout result;
    for (CardSection section : order) {
        if (!isAvailable(section))
            continue;
        (hiddenKeys.contains(id(section)) ? result.hidden : result.visible).append(section);
    }
    return result;
}

QList<CardSection> moved(const QList<CardSection> &sections, const QSet<qint64> &from, qint64 to)
{
    QList<qint64> sources;
    for (qint64 position : from) {
        if (position >= 0 && position < sections.size())
            sources.append(position);
    }
    // binary_search below needs the positions sorted.
    std::sort(sources.begin(), sources.end());

    QList<CardSection> moving;
    QList<CardSection> remaining;
    for (qsizetype i = 0; i < sections.size(); ++i)
        (std::binary_search(sources.begin(), sources.end(), qint64(i)) ? moving : remaining).append(sections[i]);

    // `to` counts in the old list, so the moved sections in front of it are subtracted. Dragging
    // position 0 of a, b, c, d to 3 gives 3 - 1 = 2 and the list b, c, a, d.
    const qint64 below = std::count_if(sources.begin(), sources.end(), [&](qint64 position) { return position < to; });
    const qint64 insertAt = std::clamp<qint64>(to - below, 0, remaining.size());
    QList<CardSection> result = remaining.mid(0, insertAt);
    // Sections dragged together land side by side in their old relative order.
    result.append(moving);
    result.append(remaining.mid(insertAt));
    return result;
}

} // namespace CardSectionRules
