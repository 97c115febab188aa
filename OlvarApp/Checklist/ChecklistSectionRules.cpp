/*
 * Holds the checklist section's decisions as plain functions without widgets or stored state: what
 * to display, which drags to take, how texts read, and whether a refreshed list can be applied to
 * the rows already there. Callers pass in all they know and act on the result. The drop and
 * reorder checks share one condition, that no ticked items are hidden, so a change to it belongs
 * in both.
 */
#include "OlvarApp/Checklist/ChecklistSectionRules.h"

#include "OlvarCore/Rules/DateKey.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace ChecklistSectionRules {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Takes in the no-break space as well, but no line breaks.
bool isBlankOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

// The order of the checks matters: unavailable wins over everything, and someone who cannot edit
// sees nothing of an empty list even when openedEmpty is set.
Display display(bool unavailable, bool canEdit, bool checklistIsEmpty, bool openedEmpty)
{
    if (unavailable)
        return Display::Unavailable;
    if (!canEdit && checklistIsEmpty)
        return Display::Hidden;
    if (checklistIsEmpty && !openedEmpty)
        return Display::Compact;
    return Display::Full;
}

// Keeps the newest fold last. Removing the card first prevents duplicates and moves a card folded
// again to the end; the cut then drops the oldest from the front. With a limit of 3, a b c plus d
// becomes b c d.
QStringList rememberFold(QStringList folded, const QString &cardID, bool folded_)
{
    folded.removeAll(cardID);
    if (folded_)
        folded.append(cardID);
    if (folded.size() > foldedCardsKept)
        folded = folded.mid(folded.size() - foldedCardsKept);
    return folded;
}

bool acceptsDrop(bool canEdit, bool hideDone, qsizetype doneCount, const std::optional<QString> &payload,
                 const QString &targetID, const QList<ChecklistItem> &items)
{
    if (!canEdit || (hideDone && doneCount > 0) || !payload || *payload == targetID)
        return false;
    // The payload may be any dragged text, so it counts only when it is the id of an item in this
    // list.
    return std::any_of(items.cbegin(), items.cend(), [&](const ChecklistItem &item) { return item.id == *payload; });
}

// Ignores case and outer blanks, so " Delete " passes; empty input or a line break at either end
// does not.
bool isConfirmWord(const QString &typed)
{
    qsizetype from = 0;
    qsizetype to = typed.size();
    while (from < to && isBlankOrTab(typed[from]))
        ++from;
    while (to > from && isBlankOrTab(typed[to - 1]))
        --to;
    return typed.mid(from, to - from).toLower() == QLatin1StringView("delete");
}

bool hasLineBreak(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isLineBreak);
}

QString joinLines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            out.append(text[i]);
            continue;
        }
        // A CR LF pair is one break and gives one space, while two line feeds in a row give two.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        out.append(QLatin1Char(' '));
    }
    return out;
}

// Joins without a space, unlike joinLines: a break between "a" and "b" leaves "ab".
QString withoutLineBreaks(QString text)
{
    text.removeIf(isLineBreak);
    return text;
}

QString itemsWord(qint64 count)
{
    return count == 1 ? QStringLiteral("item") : QStringLiteral("items");
}

QString hiddenTicked(qint64 count)
{
    return QStringLiteral(u"%1 ticked %2 hidden · Show").arg(count).arg(itemsWord(count));
}

QString removeTickedTitle(qint64 count)
{
    return QStringLiteral("Remove %1 ticked %2?").arg(count).arg(itemsWord(count));
}

QString removedTicked(qint64 count)
{
    return QStringLiteral("Removed %1 ticked %2.").arg(count).arg(itemsWord(count));
}

std::optional<QString> doneByName(const ChecklistItem &item, const std::optional<QString> &userID,
                                  const QList<TeamMember> &members)
{
    if (!item.isDone || !item.doneBy)
        return std::nullopt;
    QString name = QStringLiteral("a teammate");
    // With no user id this comparison is false, and the name is looked up among the members; an
    // unknown id stays "a teammate".
    if (*item.doneBy == userID) {
        name = QStringLiteral("you");
    } else {
        const auto member = std::find_if(members.cbegin(), members.cend(),
                                         [&](const TeamMember &m) { return m.userId == *item.doneBy; });
        if (member != members.cend())
            name = member->displayName();
    }
    // A full timestamp only: a date alone or a time without its offset names no moment.
    const std::optional<QDateTime> when = item.doneAt ? DateKey::timestamp(*item.doneAt) : std::nullopt;
    if (!when)
        return QStringLiteral("Ticked by ") + name;
    const QString time = QLocale().toString(when->toLocalTime(), QStringLiteral("d MMM, h:mm AP"));
    // Both values go in with one call, so a "%2" inside a member's name is not taken for the
    // time's place.
    return QStringLiteral(u"Ticked by %1 · %2").arg(name, time);
}

bool canReorder(bool canEdit, bool hideDone, qsizetype doneCount, qsizetype itemCount)
{
    if (!canEdit || (hideDone && doneCount > 0))
        return false;
    return itemCount >= 2;
}

// Walks both lists once, with j at the next shown item to be matched. Shown a b against now a x b,
// with b edited, gives added 1 and changed 2; the indices count in the new list and ascend. No
// value means the change is more than edits and insertions, or that nothing was shown before.
std::optional<InPlaceChanges> inPlaceChanges(const QList<ChecklistItem> &shown, const QList<ChecklistItem> &now)
{
    if (shown.isEmpty())
        return std::nullopt;
    InPlaceChanges changes;
    QSet<QString> shownIDs;
    qsizetype j = 0;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (j < shown.size() && now[i].id == shown[j].id) {
            if (!(now[i] == shown[j]))
                changes.changed.append(i);
            ++j;
            continue;
        }
        // Built at the first mismatch only, so a refresh without new items skips it. Shown is not
        // empty here, so an empty set means not built yet.
        if (shownIDs.isEmpty()) {
            for (const ChecklistItem &item : shown)
                shownIDs.insert(item.id);
        }
        if (shownIDs.contains(now[i].id))
            return std::nullopt; // moved
        changes.added.append(i);
    }
    // Catches items missing at the end; one missing earlier makes a later shown item turn up too
    // soon, which already returned above.
    if (j != shown.size())
        return std::nullopt; // removed
    return changes;
}

} // namespace ChecklistSectionRules
