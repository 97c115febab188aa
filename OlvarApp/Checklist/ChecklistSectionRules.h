#pragma once

#include "OlvarCore/Model/ChecklistItem.h"
#include "OlvarCore/Model/TeamMember.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The checklist section's decisions that need no screen: what it shows, which drops it takes,
// how typed text turns into titles and confirmations, and its few sentences.
namespace ChecklistSectionRules {

enum class Display { Unavailable, Hidden, Compact, Full };

inline constexpr qsizetype foldedCardsKept = 300;
inline constexpr qsizetype placeholderLinesMost = 3;

Display display(bool unavailable, bool canEdit, bool checklistIsEmpty, bool openedEmpty);

// The folded cards after folding or unfolding one: oldest first, the newest 300 kept.
QStringList rememberFold(QStringList folded, const QString &cardID, bool folded_);

// Whether a dragged text dropped on the row of `targetID` moves an item: only an id of `items`
// other than the target, only for an editor, and never while ticked items are hidden.
bool acceptsDrop(bool canEdit, bool hideDone, qsizetype doneCount, const std::optional<QString> &payload,
                 const QString &targetID, const QList<ChecklistItem> &items);

// The typed confirmation: blanks and tabs trimmed at both ends, letter case ignored, "delete".
bool isConfirmWord(const QString &typed);

// Whether the text holds a line break: LF, VT, FF, CR, NEL, LS or PS.
bool hasLineBreak(const QString &text);
// The text with every line break (a CR LF pair counting as one) turned into one space, so that
// lines given back to a one-line field stay apart as words.
QString joinLines(const QString &text);
// The text with every line break removed, the pieces joined with nothing between them: a title
// edited in place keeps what the user typed on either side of a break, and nothing more.
QString withoutLineBreaks(QString text);

QString itemsWord(qint64 count); // "item" or "items"
QString hiddenTicked(qint64 count); // "2 ticked items hidden · Show"
QString removeTickedTitle(qint64 count); // "Remove 2 ticked items?"
QString removedTicked(qint64 count); // "Removed 2 ticked items."

// Who ticked an item, for its tooltip: "Ticked by you · 3 Mar, 14:05", or nothing for an item
// that is not ticked or has no ticker.
std::optional<QString> doneByName(const ChecklistItem &item, const std::optional<QString> &userID,
                                  const QList<TeamMember> &members);

// Whether rows offer moving: an editor, more than one item, and not while ticked ones are hidden.
bool canReorder(bool canEdit, bool hideDone, qsizetype doneCount, qsizetype itemCount);

// How a shown list became `now` when its lines only changed in place or new ones came in: the
// places in `now` of the changed lines and of the new ones. Nothing when a line went or moved,
// or when nothing was shown, since the section then changes shape.
struct InPlaceChanges
{
    QList<qsizetype> changed;
    QList<qsizetype> added;
};
std::optional<InPlaceChanges> inPlaceChanges(const QList<ChecklistItem> &shown, const QList<ChecklistItem> &now);

} // namespace ChecklistSectionRules
