/*
 * Builds the look from a name, an optional colour key and the selected state.
 */
#include "OlvarUI/Components/TagChip.h"

#include "OlvarUI/Presentation/PipelineStage.h"

TagChip::TagChip(const QString &text, const std::optional<QString> &colorKey, bool selected, QWidget *parent)
    : OChip(lookFor(text, colorKey, selected), parent)
{ }

OChip::Look TagChip::lookFor(const QString &text, const std::optional<QString> &colorKey, bool selected)
{
    Look look;
    // No key leaves the dot out. A key that PipelineStage doesn't know still gets a dot, in
    // secondary ink, so the two cases stay distinct.
    if (colorKey) {
        if (const auto color = PipelineStage::colorForKey(*colorKey))
            look.dot = OColorRef(*color);
        else
            look.dot = OColorRef(OColors::inkSecondary);
    }
    look.text = text;
    look.foreground = selected ? OColors::onInk : OColors::inkSecondary;
    look.fill = selected ? OColors::ink : OColors::paper;
    look.borderWidth = selected ? 0 : 1;
    return look;
}
