/*
 * Reads, writes and hashes notes, and picks the title to show for one that may have none of its
 * own.
 */
#include "OlvarCore/Model/PlannerNote.h"

#include "OlvarCore/Html/HTMLEntities.h"
#include "OlvarCore/Model/RecordHash.h"
#include "OlvarCore/Text/UnicodeText.h"

QString PlannerNote::displayTitle() const
{
    // The blank test uses a trimmed copy, but the title is returned with its own spaces intact.
    if (!UnicodeText::trimmedSpacesAndTabs(title).isEmpty())
        return title;
    // Lines end at a line feed; a carriage return with its line feed is one character and ends
    // no line.
    QString firstLine;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        // The end of the body closes the last line, and testing it first keeps at(i) within range.
        // For two line feeds and "Hello", the empty lines move start to 1, then 2, and the end at
        // 7 yields the five characters from 2.
        const bool end = i == body.size() || (body.at(i) == u'\n' && (i == 0 || body.at(i - 1) != u'\r'));
        if (!end)
            continue;
        if (i > start) {
            firstLine = body.mid(start, i - start);
            break;
        }
        start = i + 1;
    }
    const QString line = UnicodeText::trimmedSpacesAndTabs(firstLine);
    // A first line of only spaces counts as non-empty above, so it ends the search and leads to
    // "New note" even if text follows.
    if (!line.isEmpty())
        return UnicodeText::graphemePrefix(line, 60);
    return QStringLiteral("New note");
}

PlannerNote PlannerNote::decodingHTMLEntities() const
{
    PlannerNote copy = *this;
    copy.title = HTMLEntities::decode(title);
    copy.body = HTMLEntities::decode(body);
    return copy;
}

PlannerNote PlannerNote::fromJson(const Json::ObjectReader &row)
{
    PlannerNote note;
    note.id = row.required<QString>("id");
    note.title = row.required<QString>("title");
    note.body = row.required<QString>("body");
    note.userId = row.required<QString>("user_id");
    note.isPinned = row.required<bool>("is_pinned");
    note.sortOrder = row.required<qint64>("sort_order");
    note.createdAt = row.required<QString>("created_at");
    note.updatedAt = row.required<QString>("updated_at");
    return note;
}

void PlannerNote::toJson(Json::ObjectWriter &row) const
{
    row.write("id", id);
    row.write("title", title);
    row.write("body", body);
    row.write("user_id", userId);
    row.write("is_pinned", isPinned);
    row.write("sort_order", sortOrder);
    row.write("created_at", createdAt);
    row.write("updated_at", updatedAt);
}

size_t qHash(const PlannerNote &n, size_t seed)
{
    // Covers the same members as the defaulted equality.
    return RecordHash::fields(seed, n.id, n.userId, n.title, n.body, n.isPinned, n.sortOrder, n.createdAt, n.updatedAt);
}
