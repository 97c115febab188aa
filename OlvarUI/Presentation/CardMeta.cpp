/*
 * Looks up the words, symbol names and colours shown for platforms, priorities, statuses and tags.
 * The enum lookups are switches whose last case breaks out to the return after them, so a value
 * outside the enum still gets an answer. The three status lookups share one table through find,
 * and a key missing there falls back to title-casing, "flag" and stone. PipelineStage.cpp takes
 * its stage defaults from here, while displayColor goes the other way and asks PipelineStage to
 * read a colour key.
 */
#include "OlvarUI/Presentation/CardMeta.h"

#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/HexColor.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// One row of the status table. The key is UTF-16 so it can be compared with a QString through a
// view, without converting; label and symbol are read back as Latin-1 and so must stay within it.
struct StatusPresentation
{
    const char16_t *key;
    const char *label;
    const char *symbol;
    quint64 dot;
};

// The first five dots equal the palette colours that PipelineStage::defaultColorKey names for the
// same keys, for example "scripting" with teal 0x0D9488. Change the two places together, or a
// stage's colour and its colour key drift apart.
constexpr StatusPresentation knownStatuses[] = {
    {u"idea", "Idea", "lightbulb", 0xA8A29E},
    {u"scripting", "Scripting", "pencil.and.outline", 0x0D9488},
    {u"script_done", "Script done", "checkmark.seal", 0xD97706},
    {u"in_production", "In production", "video", 0xEA580C},
    {u"in_editing", "In editing", "scissors", 0xE11D48},
    {u"archived", "Archived", "archivebox", 0x059669},
};

// Returns a pointer into the static table, so it stays valid for the whole run; null means a
// custom stage, and each caller must then supply its own fallback.
const StatusPresentation *find(const CardStatus &status)
{
    for (const auto &known : knownStatuses) {
        if (status.rawValue == QStringView(known.key))
            return &known;
    }
    return nullptr;
}

} // namespace

namespace CardMeta {

QString label(ContentPlatform platform)
{
    switch (platform) {
    case ContentPlatform::Youtube:
        return QStringLiteral("YouTube");
    case ContentPlatform::Instagram:
        return QStringLiteral("Instagram");
    case ContentPlatform::Tiktok:
        return QStringLiteral("TikTok");
    case ContentPlatform::Podcast:
        return QStringLiteral("Podcast");
    case ContentPlatform::Twitter:
        return QStringLiteral("X");
    case ContentPlatform::Linkedin:
        return QStringLiteral("LinkedIn");
    case ContentPlatform::Other:
        break;
    }
    return QStringLiteral("Other");
}

QString symbol(ContentPlatform platform)
{
    switch (platform) {
    case ContentPlatform::Youtube:
        return QStringLiteral("play.rectangle.fill");
    case ContentPlatform::Instagram:
        return QStringLiteral("camera.fill");
    case ContentPlatform::Tiktok:
        return QStringLiteral("music.note");
    case ContentPlatform::Podcast:
        return QStringLiteral("mic.fill");
    case ContentPlatform::Twitter:
        return QStringLiteral("at");
    case ContentPlatform::Linkedin:
        return QStringLiteral("briefcase.fill");
    case ContentPlatform::Other:
        break;
    }
    return QStringLiteral("square.grid.2x2.fill");
}

QString label(CardPriority priority)
{
    switch (priority) {
    case CardPriority::Low:
        return QStringLiteral("Low");
    case CardPriority::Normal:
        return QStringLiteral("Normal");
    case CardPriority::High:
        return QStringLiteral("High");
    case CardPriority::Urgent:
        break;
    }
    return QStringLiteral("Urgent");
}

QString symbol(CardPriority priority)
{
    switch (priority) {
    case CardPriority::Low:
        return QStringLiteral("arrow.down");
    case CardPriority::Normal:
        return QStringLiteral("minus");
    case CardPriority::High:
        return QStringLiteral("arrow.up");
    case CardPriority::Urgent:
        break;
    }
    return QStringLiteral("exclamationmark.triangle.fill");
}

ODynamicColor color(CardPriority priority)
{
    // One step below the priority's name: normal has no tint of its own.
    switch (priority) {
    case CardPriority::Low:
        return OColors::priorityLow;
    case CardPriority::Normal:
        return OColors::priorityNone;
    case CardPriority::High:
        return OColors::priorityMedium;
    case CardPriority::Urgent:
        break;
    }
    return OColors::priorityHigh;
}

QString label(const CardStatus &status)
{
    if (const auto *known = find(status))
        return QString::fromLatin1(known->label);
    return titleCased(status.rawValue);
}

QString symbol(const CardStatus &status)
{
    if (const auto *known = find(status))
        return QString::fromLatin1(known->symbol);
    return QStringLiteral("flag");
}

QColor dotColor(const CardStatus &status)
{
    if (const auto *known = find(status))
        return HexColor::fromHex(known->dot);
    // The same stone as the "idea" row, which matches the "stone" key that defaultColorKey gives
    // for custom stages.
    return HexColor::fromHex(0xA8A29E);
}

QString titleCased(const QString &raw)
{
    QStringList words;
    // Empty pieces are dropped, so "in__review" gives "In Review" with a single space.
    for (const QString &piece : raw.split(u'_', Qt::SkipEmptyParts)) {
        // The first character is a whole grapheme, so a letter followed by a combining accent is
        // upper-cased as one unit.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
        const qsizetype firstEnd = finder.toNextBoundary();
        const qsizetype split = firstEnd > 0 ? firstEnd : piece.size();
        // The split is measured on the original piece, because upper-casing may change the length:
        // "ß" becomes "SS".
        words.append(piece.left(split).toUpper() + piece.mid(split));
    }
    const QString joined = words.join(u' ');
    // A key of underscores only, such as "__", leaves no words; returning it raw keeps the label
    // from being blank.
    return joined.isEmpty() ? raw : joined;
}

ODynamicColor color(TodoPriority priority)
{
    switch (priority) {
    case TodoPriority::None:
        return OColors::priorityNone;
    case TodoPriority::Low:
        return OColors::priorityLow;
    case TodoPriority::Medium:
        return OColors::priorityMedium;
    case TodoPriority::High:
        break;
    }
    return OColors::priorityHigh;
}

ODynamicColor ringColor(TodoPriority priority)
{
    return priority == TodoPriority::None ? OColors::inkTertiary : color(priority);
}

QColor displayColor(const PlannerTag &tag, Appearance appearance)
{
    // A colour read from the key is the same in both appearances; only the fallback ink depends on
    // the appearance.
    return PipelineStage::colorForKey(tag.color).value_or(OColors::inkSecondary.resolve(appearance));
}

} // namespace CardMeta
