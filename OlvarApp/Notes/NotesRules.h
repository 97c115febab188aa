#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What the notes screen shows, worked out from the store's list: pure, so that the screen and its
// tests read the same answers.
namespace NotesRules {

// Runs of characters that are neither white space nor a line break; a blank body has none.
qsizetype wordCount(QStringView body);
// "Edited <when> · N words"; the count alone when the time cannot be told.
QString metaLine(qsizetype words, const QString &relativeTime);
// The body on one line, for a list row: trimmed, each line feed read as a space.
QString snippet(const QString &body);

// The search as matched: spaces and tabs trimmed from both ends (line breaks stay), lower case.
QString query(const QString &search);

// The notes a search shows, split by pin, each group in the store's order: their places in the
// store's list.
struct Listing
{
    QList<qsizetype> pinned;
    QList<qsizetype> others;
    // "PINNED" and "NOTES" head the groups only when both have notes.
    bool headed() const { return !pinned.isEmpty() && !others.isEmpty(); }
    bool isEmpty() const { return pinned.isEmpty() && others.isEmpty(); }
};
// `visible` holds places in `notes`.
Listing split(const QList<PlannerNote> &notes, const QList<qsizetype> &visible);

// The note the editor shows: the selected one as the store holds it now, else the first.
std::optional<PlannerNote> shownNote(const QList<PlannerNote> &notes, const std::optional<QString> &selectedID);

// The confirmation's destructive button; its "&" is doubled, as a button reads one as a mnemonic.
QString deleteButtonText(const PlannerNote &note);

} // namespace NotesRules
