/*
 * Cleans checklist text, sorts and counts items, works out what a template would add to a card,
 * and picks the text shown for failures. Titles from pasted lines, cards and templates go through
 * normalizeTitle first, and titleKey then turns that form into the key that finds duplicates, so
 * cleaning has to come before comparing. The sorting functions take their list by value and hand
 * back the reordered copy, leaving the caller's list as it was. Size limits come from the
 * constants in the header and are applied while lists are built, not afterwards.
 */
#include "OlvarCore/Rules/ChecklistRules.h"

#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarCore/Text/WhiteSpace.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Titles that differ only in letter case or by canonical equivalence count as the same title.
QString titleKey(const QString &normalizedTitle)
{
    return UnicodeText::lowercased(normalizedTitle).normalized(QString::NormalizationForm_C);
}

// For raw titles: titleKey expects text that is already normalised. "  Buy   Milk " and "buy milk"
// both end up as "buy milk" here, while titleKey alone would keep the extra spaces and miss the
// match.
QString itemKey(const QString &title)
{
    return titleKey(ChecklistRules::normalizeTitle(title));
}

// A fresh collator per call: collators are not safe to share between threads.
QCollator caseInsensitiveCollator()
{
    // The default QLocale decides the alphabet, so the same names may sort differently on machines
    // with different language settings.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

QString ChecklistApplyPreview::label(qint64 templateCount) const
{
    // The empty list is tested first, so the wordings below always speak of at least one added
    // line. With 3 added and a templateCount of 5 the text is "Adds 3 of 5"; with 5 of 5 it is "5
    // items".
    if (added.isEmpty())
        return QStringLiteral("Already added");
    if (added.size() != templateCount)
        return QStringLiteral("Adds %1 of %2").arg(added.size()).arg(templateCount);
    if (templateCount == 1)
        return QStringLiteral("1 item");
    return QStringLiteral("%1 items").arg(templateCount);
}

size_t qHash(const ParsedChecklistLine &line, size_t seed)
{
    return qHashMulti(seed, line.title, line.done);
}

size_t qHash(const ChecklistProgress &progress, size_t seed)
{
    return qHashMulti(seed, progress.done, progress.total, progress.percent, progress.complete);
}

// Covers the same three fields as the defaulted operator==, so equal previews hash alike. The
// order of the added titles counts in both.
size_t qHash(const ChecklistApplyPreview &preview, size_t seed)
{
    return qHashMulti(seed, qHashRange(preview.added.begin(), preview.added.end()), preview.skipped, preview.overCap);
}

namespace ChecklistRules {

QString normalize(const QString &text, qint64 maxLength)
{
    const QString output = WhiteSpace::collapsed(text);
    const qint64 scalars = UnicodeText::scalarCount(output);
    if (scalars <= maxLength)
        return output;

    // Steps over whole scalars instead of UTF-16 units, so the cut cannot split a surrogate pair.
    // The early return above guarantees that there are more than maxLength scalars to step over.
    // With a limit of 4, "abc def" is cut to "abc " and then loses its last space.
    qsizetype end = 0;
    for (qint64 taken = 0; taken < maxLength; ++taken)
        end = UnicodeText::nextScalarIndex(output, end);
    // The cut can leave the space that parted two words at the end.
    QString cut = output.left(end);
    while (cut.endsWith(QLatin1Char(' ')))
        cut.chop(1);
    return cut;
}

QString normalizeTitle(const QString &text)
{
    return normalize(text, itemMaxLength);
}

QString normalizeTemplateName(const QString &text)
{
    return normalize(text, templateNameMaxLength);
}

QList<ParsedChecklistLine> parseLines(const QString &text)
{
    QString unified = text;
    // Pairs are folded before single carriage returns; the other way round one "\r\n" would become
    // two line breaks and yield an extra empty piece.
    unified.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // Every part is optional, so a plain line matches with nothing to remove. Bullets and numbers
    // need white space after them: "1.5 litres" keeps its number, while "1. [x] Call" loses both
    // marker and box. Group 1 is the character inside square brackets, group 2 a check box glyph.
    const IcuRegex lineStart(QStringLiteral(u"^\\s*(?:[-*•‣◦–—+]\\s+|[0-9]{1,3}[.)]\\s+)?"
                                            u"(?:\\[( |x|X)?\\]\\s*|([☐☑☒✓✔])\\s*)?"));
    static const QSet<QString> doneGlyphs{QStringLiteral(u"☑"), QStringLiteral(u"☒"), QStringLiteral(u"✓"),
                                          QStringLiteral(u"✔")};

    QList<ParsedChecklistLine> lines;
    for (const QString &piece : unified.split(QLatin1Char('\n'))) {
        QString rest = piece;
        bool done = false;
        // If the pattern did not compile, the lines are still read, with their markers left in and
        // done false.
        if (lineStart.isValid()) {
            if (const std::optional<IcuRegex::Match> match = lineStart.firstMatch(piece)) {
                const QString box = match->captured(piece, 1);
                const QString glyph = match->captured(piece, 2);
                // "[ ]", "[]" and "☐" are removed from the title too, but match neither test and
                // leave the line open.
                done = box.compare(QLatin1StringView("x"), Qt::CaseInsensitive) == 0 || doneGlyphs.contains(glyph);
                rest = piece.mid(match->end);
            }
        }
        const QString title = normalizeTitle(rest);
        // Drops blank lines and lines that held nothing but a marker, such as "- ".
        if (!title.isEmpty())
            lines.append(ParsedChecklistLine(title, done));
    }
    return lines;
}

QList<ChecklistItem> sorted(QList<ChecklistItem> items)
{
    // Creation time and id break ties between equal positions, so items with distinct ids get one
    // fixed order whatever order they arrive in. createdAt is compared as text, not as a parsed
    // time.
    std::stable_sort(items.begin(), items.end(), [](const ChecklistItem &a, const ChecklistItem &b) {
        if (a.position != b.position)
            return a.position < b.position;
        if (const int byCreation = UnicodeText::compareCodePoints(a.createdAt, b.createdAt))
            return byCreation < 0;
        return UnicodeText::compareCodePoints(a.id, b.id) < 0;
    });
    return items;
}

// One past the highest position in use, not the item count: positions 0, 1 and 5 give 6, where the
// count would give 3 and could later collide. The list need not be sorted.
qint64 nextPosition(const QList<ChecklistItem> &items)
{
    if (items.isEmpty())
        return 0;
    const auto highest
        = std::max_element(items.begin(), items.end(),
                           [](const ChecklistItem &a, const ChecklistItem &b) { return a.position < b.position; });
    return highest->position + 1;
}

ChecklistProgress progress(qint64 done, qint64 total)
{
    ChecklistProgress p;
    // The total is raised to zero first because std::clamp needs its upper bound to be no lower
    // than its lower one. Done 7 of 5 is then stored as 5 of 5, and a negative total as 0.
    p.total = std::max<qint64>(total, 0);
    p.done = std::clamp<qint64>(done, 0, p.total);
    // Guards the division by zero; an empty checklist stays at 0 percent and is not complete. In
    // the integer branch 2 of 3 gives 200 / 3 = 66, and 199 of 200 gives 99, so 100 appears there
    // only when everything is done.
    if (total >= 1) {
        // Exact integer arithmetic for every count a checklist can have; huge counts go through doubles.
        p.percent = p.done <= std::numeric_limits<qint64>::max() / 100
            ? p.done * 100 / p.total
            : qint64(double(p.done) / double(p.total) * 100.0);
    }
    p.complete = total >= 1 && done >= total;
    return p;
}

QList<ChecklistTemplateItem> templateItems(const QList<ChecklistItem> &items)
{
    QList<ChecklistTemplateItem> lines;
    QSet<QString> seen;
    for (const ChecklistItem &item : items) {
        // Counts the lines kept so far, so blank and repeated titles do not use up the limit.
        // Items are taken in the order given, and the first spelling of a repeated title is the
        // one that stays.
        if (lines.size() >= templateMaxItems)
            break;
        const QString title = normalizeTitle(item.title);
        if (title.isEmpty())
            continue;
        const QString key = titleKey(title);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        lines.append(ChecklistTemplateItem(title, {}));
    }
    return lines;
}

ChecklistApplyPreview previewApply(const ChecklistTemplate &checklistTemplate, const QList<ChecklistItem> &existing)
{
    ChecklistApplyPreview preview;
    QSet<QString> keys;
    for (const ChecklistItem &item : existing)
        keys.insert(itemKey(item.title));
    if (checklistTemplate.items.isEmpty())
        return preview;

    // A card that already holds more than maxItems gets no room instead of a negative amount.
    const qint64 room = std::max<qint64>(maxItems - existing.size(), 0);
    for (const ChecklistTemplateItem &line : checklistTemplate.items) {
        const QString title = normalizeTitle(line.title);
        if (title.isEmpty())
            continue;
        const QString key = titleKey(title);
        if (keys.contains(key)) {
            ++preview.skipped;
            continue;
        }
        // The key is recorded before the room is checked, so a repeat of a line that did not fit
        // counts as skipped and not as over the cap again. With 99 unrelated items on the card,
        // the lines "A", "a", "B", "C" give one added, one skipped and two over the cap.
        keys.insert(key);
        if (preview.added.size() < room)
            preview.added.append(title);
        else
            ++preview.overCap;
    }
    return preview;
}

QList<ChecklistTemplate> sortedForPicking(QList<ChecklistTemplate> templates)
{
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(templates.begin(), templates.end(), [&](const ChecklistTemplate &a, const ChecklistTemplate &b) {
        // Once this test is passed, both templates have a last use or neither has, so looking at
        // one of them below is enough.
        if (a.lastUsedAt.has_value() != b.lastUsedAt.has_value())
            return a.lastUsedAt.has_value();
        if (a.lastUsedAt)
            return UnicodeText::compareCodePoints(*a.lastUsedAt, *b.lastUsedAt) > 0;
        return collator.compare(a.name, b.name) < 0;
    });
    return templates;
}

QList<ChecklistTemplate> sortedByName(QList<ChecklistTemplate> templates)
{
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(templates.begin(), templates.end(), [&](const ChecklistTemplate &a, const ChecklistTemplate &b) {
        // Names that differ only in case compare as equal, and the stable sort then keeps them in
        // the order they came in.
        return collator.compare(a.name, b.name) < 0;
    });
    return templates;
}

bool canManage(const ChecklistTemplate &checklistTemplate, const std::optional<QString> &userID, bool canEdit,
               bool canDeleteInApp)
{
    // The edit right is required of everyone, the template's own creator included. Beyond that,
    // someone else's template can be managed only if it belongs to an organisation and the caller
    // holds canDeleteInApp.
    if (!userID || !canEdit)
        return false;
    if (checklistTemplate.userId == *userID)
        return true;
    return checklistTemplate.organizationId.has_value() && canDeleteInApp;
}

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint,
                     const std::optional<QString> &message, const QString &fallback)
{
    // Hints are tried before codes because they name the exact rule that was hit, while a code
    // covers a whole class of failures. An absent optional equals no text, so no separate check
    // for a value is needed.
    if (hint == u"planner_checklist_limit")
        return QStringLiteral("A checklist can hold up to %1 items.").arg(maxItems);
    // The number is written out here and equals maxTemplates, so the two have to change together.
    if (hint == u"planner_checklist_template_limit")
        return QStringLiteral("You can keep up to 100 checklist templates. Delete one you no longer use first.");
    if (hint == u"planner_checklist_template_missing")
        return QStringLiteral("That template was deleted. Pick another one.");
    if (code == u"23505")
        return QStringLiteral("A template with this name already exists. Choose another name.");
    if (code == u"42501")
        return QStringLiteral("You need edit access to Planner in this workspace to do that.");
    if (code == u"23514")
        return QStringLiteral("That text is empty or too long.");
    static const IcuRegex offline(QStringLiteral("fetch|network|load failed|offline|connection"),
                                  IcuRegex::CaseInsensitive);
    // Comes last because it only searches the message for common words such as "connection"; a
    // known hint or code must win over that.
    if (message && offline.search(*message))
        return QStringLiteral("You seem to be offline. Check your connection and try again.");
    return fallback;
}

} // namespace ChecklistRules
