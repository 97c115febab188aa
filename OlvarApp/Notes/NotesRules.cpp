/*
 * Works out the notes screen's texts and choices without keeping any state. A typed search is
 * normalised by query, and the places found for it go through split, while shownNote looks at the
 * whole list, so the open note may be one the search hides.
 */
#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QChar>

namespace NotesRules {

qsizetype wordCount(QStringView body)
{
    qsizetype words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < body.size(); i = UnicodeText::nextScalarIndex(body, i)) {
        const char32_t c = UnicodeText::scalarAt(body, i);
        const bool separator = UnicodeText::isWhitespaceOrNewline(c) || QChar::isSpace(c);
        // Only the first character of a run counts, so "a  b" gives 2.
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return words;
}

QString metaLine(qsizetype words, const QString &relativeTime)
{
    QString count = QString::number(words) + QStringLiteral(" word");
    if (words != 1)
        count += u's';
    if (relativeTime.isEmpty())
        return count;
    return QStringLiteral("Edited ") + relativeTime + QStringLiteral(" \u00B7 ") + count;
}

QString snippet(const QString &body)
{
    QString text = UnicodeText::trimmed(body);
    // Breaks are replaced one for one: "a\n\nb" keeps two spaces.
    text.replace(u'\n', u' ');
    return text;
}

QString query(const QString &search)
{
    return UnicodeText::trimmedSpacesAndTabs(search).toLower();
}

Listing split(const QList<PlannerNote> &notes, const QList<qsizetype> &visible)
{
    // Written in place: the first letter typed over tens of thousands of notes shows most of them.
    Listing listing;
    // Either group may take every place, so both start at full size and are cut to what was
    // written. Places 0, 1, 2 with 1 pinned give {1} and {0, 2}.
    listing.pinned.resize(visible.size());
    listing.others.resize(visible.size());
    qsizetype *pinned = listing.pinned.data();
    qsizetype *others = listing.others.data();
    for (const qsizetype at : visible)
        *(notes.at(at).isPinned ? pinned++ : others++) = at;
    listing.pinned.resize(pinned - listing.pinned.constData());
    listing.others.resize(others - listing.others.constData());
    return listing;
}

std::optional<PlannerNote> shownNote(const QList<PlannerNote> &notes, const std::optional<QString> &selectedID)
{
    // An id no longer in the list falls through to the first note.
    if (selectedID) {
        for (const PlannerNote &note : notes) {
            if (note.id == *selectedID)
                return note;
        }
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first();
}

QString deleteButtonText(const PlannerNote &note)
{
    return QStringLiteral("Delete \u201C") + note.displayTitle() + QStringLiteral("\u201D");
}

} // namespace NotesRules
