#include "OlvarUI/Theme/ThemePalette.h"

#include "OlvarUI/Theme/Tokens.h"

namespace ThemePalette {

QPalette palette(Appearance a)
{
    const QColor paper = OColors::paper.resolve(a);
    const QColor surface = OColors::surface.resolve(a);
    const QColor raised = OColors::surfaceRaised.resolve(a);
    const QColor ink = OColors::ink.resolve(a);
    const QColor secondary = OColors::inkSecondary.resolve(a);
    const QColor tertiary = OColors::inkTertiary.resolve(a);
    const QColor hairline = OColors::hairline.resolve(a);
    const QColor onInk = OColors::onInk.resolve(a);

    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, disabled ? tertiary : ink);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, paper);
        p.setColor(group, QPalette::Text, disabled ? tertiary : ink);
        p.setColor(group, QPalette::PlaceholderText, tertiary);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, disabled ? tertiary : ink);
        p.setColor(group, QPalette::BrightText, OColors::priorityHigh.resolve(a));
        p.setColor(group, QPalette::ToolTipBase, raised);
        p.setColor(group, QPalette::ToolTipText, ink);
        p.setColor(group, QPalette::Highlight, disabled ? hairline : ink);
        p.setColor(group, QPalette::HighlightedText, disabled ? secondary : onInk);
        p.setColor(group, QPalette::Link, OColors::priorityLow.resolve(a));
        p.setColor(group, QPalette::LinkVisited, OColors::priorityLow.resolve(a));
        // Fusion draws frames and bevels from these.
        p.setColor(group, QPalette::Light, raised);
        p.setColor(group, QPalette::Midlight, hairline);
        p.setColor(group, QPalette::Mid, a == Appearance::Dark ? hairline.lighter(140) : hairline.darker(115));
        p.setColor(group, QPalette::Dark, a == Appearance::Dark ? hairline.lighter(170) : hairline.darker(135));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, a == Appearance::Dark ? 160 : 60));
    }
    return p;
}

QString styleSheet(Appearance a)
{
    const QString ink = OColors::ink.resolve(a).name();
    const QString raised = OColors::surfaceRaised.resolve(a).name();
    const QString hairline = OColors::hairline.resolve(a).name();
    return QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; padding: 4px 6px; }")
        .arg(ink, raised, hairline);
}

} // namespace ThemePalette
