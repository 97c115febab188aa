/*
 * Builds the stages a board shows and the options of the status picker. A stored entry goes
 * through resolving, which fills each blank or unknown part from CardMeta, while a bare status
 * goes through defaultStage. PipelineStages::of picks the source of the columns and leaves
 * archived out, and StatusPickerOption::build then adds archived and, if need be, the card's own
 * status. The palette, presets and icon tables are built once on first use and shared by reference
 * afterwards.
 */
#include "OlvarUI/Presentation/PipelineStage.h"

#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/HexColor.h"

#include <QHash>

namespace {

PipelineStage defaultStage(const CardStatus &status)
{
    return PipelineStage(status, CardMeta::label(status), CardMeta::dotColor(status));
}

// Built once from iconChoices, so an icon added there is recognised in stored entries without a
// change here.
const QHash<QString, QString> &iconNameMap()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const auto &[name, symbol] : PipelineStage::iconChoices())
            m.insert(name, symbol);
        // These three names are understood when stored but are not among the choices offered for
        // new stages.
        m.insert(QStringLiteral("Archive"), QStringLiteral("archivebox"));
        m.insert(QStringLiteral("Search"), QStringLiteral("magnifyingglass"));
        m.insert(QStringLiteral("Check"), QStringLiteral("checkmark"));
        return m;
    }();
    return map;
}

} // namespace

PipelineStage::PipelineStage(CardStatus key, QString label, QColor color, QString symbol,
                             std::optional<QString> iconName, QString colorKey, bool isBuiltin)
    : key(std::move(key))
    , label(std::move(label))
    , color(color)
    , symbol(std::move(symbol))
    , iconName(std::move(iconName))
    , colorKey(std::move(colorKey))
    , isBuiltin(isBuiltin)
{ }

// The icon name stays absent because nothing was stored; the symbol comes straight from the
// status.
PipelineStage::PipelineStage(const CardStatus &key, const QString &label, const QColor &color)
    : PipelineStage(key, label, color, CardMeta::symbol(key), std::nullopt, defaultColorKey(key), key.isBuiltin())
{ }

// Label, colour and symbol fall back separately, so an entry with a bad colour key still keeps its
// own label and icon.
PipelineStage PipelineStage::resolving(const PipelineStageOverride &entry)
{
    QString label = UnicodeText::trimmedSpacesAndTabs(entry.label);
    if (label.isEmpty())
        label = CardMeta::label(entry.key);
    const QColor color = colorForKey(entry.colorKey).value_or(CardMeta::dotColor(entry.key));
    const QString symbol = symbolForIconName(entry.icon).value_or(CardMeta::symbol(entry.key));
    // The icon name and colour key are passed on as stored, even when a fallback was used for
    // display, so the stored values are not lost.
    return PipelineStage(entry.key, label, color, symbol, entry.icon, entry.colorKey, entry.isBuiltin());
}

const QList<std::pair<QString, QColor>> &PipelineStage::palette()
{
    static const QList<std::pair<QString, QColor>> colors = [] {
        // A list of pairs rather than a hash, because callers are promised this order; colorForKey
        // therefore scans it from the start.
        const std::pair<const char *, quint64> table[] = {
            {"stone", 0xA8A29E},   {"slate", 0x94A3B8},  {"gray", 0x9CA3AF},   {"zinc", 0xA1A1AA},
            {"neutral", 0xA3A3A3}, {"red", 0xEF4444},    {"orange", 0xEA580C}, {"amber", 0xD97706},
            {"yellow", 0xCA8A04},  {"lime", 0x65A30D},   {"green", 0x16A34A},  {"emerald", 0x059669},
            {"teal", 0x0D9488},    {"cyan", 0x0891B2},   {"sky", 0x0284C7},    {"blue", 0x2563EB},
            {"indigo", 0x4F46E5},  {"violet", 0x7C3AED}, {"purple", 0x9333EA}, {"fuchsia", 0xC026D3},
            {"pink", 0xEC4899},    {"rose", 0xE11D48},
        };
        QList<std::pair<QString, QColor>> out;
        for (const auto &[name, rgb] : table)
            out.append({QString::fromLatin1(name), HexColor::fromHex(rgb)});
        return out;
    }();
    return colors;
}

// " Teal " is trimmed and lower-cased to "teal" and gives 0x0D9488. A text starting with "#" is
// left to the hex parser and never tried as a name.
std::optional<QColor> PipelineStage::colorForKey(const QString &key)
{
    const QString trimmed = UnicodeText::trimmedSpacesAndTabs(key);
    if (trimmed.startsWith(u'#'))
        return HexColor::fromHexString(trimmed);
    const QString name = UnicodeText::lowercased(trimmed);
    for (const auto &[paletteName, color] : palette()) {
        if (paletteName == name)
            return color;
    }
    return std::nullopt;
}

// Custom stages, "idea" and archived all end at stone; the picker names archived's emerald itself.
QString PipelineStage::defaultColorKey(const CardStatus &status)
{
    const QString &k = status.rawValue;
    if (k == u"scripting")
        return QStringLiteral("teal");
    if (k == u"script_done")
        return QStringLiteral("amber");
    if (k == u"in_production")
        return QStringLiteral("orange");
    if (k == u"in_editing")
        return QStringLiteral("rose");
    return QStringLiteral("stone");
}

std::optional<QString> PipelineStage::symbolForIconName(const std::optional<QString> &iconName)
{
    if (!iconName || iconName->isEmpty())
        return std::nullopt;
    // Both calls return the same static map, which is what makes comparing the iterator with
    // constEnd valid.
    const auto it = iconNameMap().constFind(*iconName);
    if (it == iconNameMap().constEnd())
        return std::nullopt;
    return *it;
}

const QList<std::pair<QString, QString>> &PipelineStage::colorPresets()
{
    // Each key here must also be a name in palette, or colorForKey would find no colour for a
    // preset the user picked.
    static const QList<std::pair<QString, QString>> presets = {
        {QStringLiteral("stone"), QStringLiteral("Stone")},   {QStringLiteral("teal"), QStringLiteral("Teal")},
        {QStringLiteral("amber"), QStringLiteral("Amber")},   {QStringLiteral("orange"), QStringLiteral("Orange")},
        {QStringLiteral("rose"), QStringLiteral("Rose")},     {QStringLiteral("blue"), QStringLiteral("Blue")},
        {QStringLiteral("purple"), QStringLiteral("Purple")}, {QStringLiteral("emerald"), QStringLiteral("Emerald")},
        {QStringLiteral("indigo"), QStringLiteral("Indigo")}, {QStringLiteral("pink"), QStringLiteral("Pink")},
    };
    return presets;
}

// Names must be unique, since iconNameMap inserts them into a hash where a later duplicate would
// replace the earlier symbol.
const QList<std::pair<QString, QString>> &PipelineStage::iconChoices()
{
    static const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("Flag"), QStringLiteral("flag")},
        {QStringLiteral("Lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("PenLine"), QStringLiteral("pencil.and.outline")},
        {QStringLiteral("FileCheck"), QStringLiteral("checkmark.seal")},
        {QStringLiteral("Video"), QStringLiteral("video")},
        {QStringLiteral("Scissors"), QStringLiteral("scissors")},
        {QStringLiteral("MagnifyingGlass"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("CheckCircle"), QStringLiteral("checkmark.circle")},
        {QStringLiteral("Clock"), QStringLiteral("clock")},
        {QStringLiteral("Star"), QStringLiteral("star")},
        {QStringLiteral("Bookmark"), QStringLiteral("bookmark")},
        {QStringLiteral("Rocket"), QStringLiteral("paperplane")},
        {QStringLiteral("Megaphone"), QStringLiteral("megaphone")},
        {QStringLiteral("Calendar"), QStringLiteral("calendar")},
        {QStringLiteral("Tag"), QStringLiteral("tag")},
        {QStringLiteral("Sparkles"), QStringLiteral("sparkles")},
    };
    return choices;
}

const QList<CardStatus> &PipelineStage::defaultPipeline()
{
    return CardStatus::builtins();
}

// The order is the visible stages, then archived, then the card's own status if neither covers it.
// Nothing is deduplicated, so the visible list should come without archived, as of provides it.
QList<StatusPickerOption> StatusPickerOption::build(const QList<PipelineStage> &visible, const CardStatus &current)
{
    QList<StatusPickerOption> options;
    for (const PipelineStage &stage : visible)
        options.append({stage, true});
    const CardStatus archived = CardStatus::archived();
    // Spelled out in full because the shorter constructor would take the colour key from
    // defaultColorKey, which gives stone for archived.
    options.append({PipelineStage(archived, CardMeta::label(archived), CardMeta::dotColor(archived),
                                  CardMeta::symbol(archived), std::nullopt, QStringLiteral("emerald"), true),
                    true});
    // Runs after archived has been added, so an archived card matches that entry and gets no
    // second, unselectable one.
    for (const StatusPickerOption &option : std::as_const(options)) {
        if (option.stage.key == current)
            return options;
    }
    options.append(
        {PipelineStage(current, CardMeta::label(current), CardMeta::dotColor(current), CardMeta::symbol(current),
                       std::nullopt, QStringLiteral("stone"), current.isBuiltin()),
         false});
    return options;
}

namespace PipelineStages {

// A stored pipeline wins as soon as it has one entry, even a hidden one. If every entry is hidden
// or archived the result is empty; the column order is not consulted then.
QList<PipelineStage> of(const PlannerBoard &board)
{
    if (board.settings && board.settings->pipeline && !board.settings->pipeline->isEmpty()) {
        QList<PipelineStage> stages;
        for (const PipelineStageOverride &entry : *board.settings->pipeline) {
            if (entry.visible && entry.key != CardStatus::archived())
                stages.append(PipelineStage::resolving(entry));
        }
        return stages;
    }
    QList<CardStatus> statuses;
    if (board.columnsOrder && !board.columnsOrder->isEmpty()) {
        // Keys are taken as they stand, so an unknown one becomes a custom stage with a
        // title-cased label.
        for (const QString &key : *board.columnsOrder)
            statuses.append(CardStatus(key));
    } else {
        statuses = PipelineStage::defaultPipeline();
    }
    QList<PipelineStage> stages;
    for (const CardStatus &status : std::as_const(statuses)) {
        // Archived is filtered here too, so a column order that lists it gives no archived column.
        if (status != CardStatus::archived())
            stages.append(defaultStage(status));
    }
    return stages;
}

QList<StatusPickerOption> statusPickerOptions(const PlannerBoard &board, const CardStatus &current)
{
    return StatusPickerOption::build(of(board), current);
}

QList<StatusPickerOption> fallbackStatusOptions(const CardStatus &current)
{
    QList<PipelineStage> stages;
    for (const CardStatus &status : CardStatus::builtins())
        stages.append(defaultStage(status));
    // The built-in stages are passed on unfiltered; build adds archived after them.
    return StatusPickerOption::build(stages, current);
}

} // namespace PipelineStages
