#pragma once

#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/PlannerBoard.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One column of a board's pipeline as it is presented. Identity is the key.
struct PipelineStage
{
    CardStatus key;
    QString label;
    QColor color;
    QString symbol;
    std::optional<QString> iconName; // as stored; absent for stages built from defaults
    QString colorKey; // as stored, untrimmed
    bool isBuiltin = false;

    PipelineStage() = default;
    PipelineStage(CardStatus key, QString label, QColor color, QString symbol, std::optional<QString> iconName,
                  QString colorKey, bool isBuiltin);
    // A status with the given label and colour, everything else from its defaults.
    PipelineStage(const CardStatus &key, const QString &label, const QColor &color);
    // One stored entry; visibility is the caller's business.
    static PipelineStage resolving(const PipelineStageOverride &entry);

    // A palette name (case and surrounding blanks ignored) or "#" and hex digits; nothing else.
    static std::optional<QColor> colorForKey(const QString &key);
    static QString defaultColorKey(const CardStatus &status);
    // The symbol of a stored icon name (matched exactly); nothing for absent, empty or unknown.
    static std::optional<QString> symbolForIconName(const std::optional<QString> &iconName);

    // (key, label) and (name, symbol) pairs offered for new and edited stages.
    static const QList<std::pair<QString, QString>> &colorPresets();
    static const QList<std::pair<QString, QString>> &iconChoices();
    // The 22 palette names with their colours, in the palette's order.
    static const QList<std::pair<QString, QColor>> &palette();

    static const QList<CardStatus> &defaultPipeline();

    friend bool operator==(const PipelineStage &, const PipelineStage &) = default;
};

// One entry of the card-status picker; the card's own status comes last and unselectable when
// the pipeline no longer has it.
struct StatusPickerOption
{
    PipelineStage stage;
    bool selectable = true;

    static QList<StatusPickerOption> build(const QList<PipelineStage> &visible, const CardStatus &current);
    friend bool operator==(const StatusPickerOption &, const StatusPickerOption &) = default;
};

namespace PipelineStages {

// The board's columns in display order: its stored pipeline (visible entries, never "archived"),
// else its column order, else the five built-in stages.
QList<PipelineStage> of(const PlannerBoard &board);
QList<StatusPickerOption> statusPickerOptions(const PlannerBoard &board, const CardStatus &current);
// For a card when no board is at hand: the built-in stages, archived, and the card's own status.
QList<StatusPickerOption> fallbackStatusOptions(const CardStatus &current);

} // namespace PipelineStages
