/*
 * Turns the colour tokens into the two things stock widgets are drawn from: a QPalette and the
 * text of a style sheet. Both functions resolve the tokens for the appearance passed in and keep
 * no state, so a switch of appearance means building both again. Ordinary text is ink on paper or
 * surface, while a selection or a default button turns this round to onInk on ink.
 */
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
        // Active and inactive get the same colours, so a window that loses focus looks no
        // different; only the disabled group departs.
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, disabled ? tertiary : ink);
        p.setColor(group, QPalette::Base, surface);
        // Alternate rows take the window's colour against the surface of Base: in the dark,
        // #0F0F10 beside #1B1B1D.
        p.setColor(group, QPalette::AlternateBase, paper);
        p.setColor(group, QPalette::Text, disabled ? tertiary : ink);
        p.setColor(group, QPalette::PlaceholderText, tertiary);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, disabled ? tertiary : ink);
        p.setColor(group, QPalette::BrightText, OColors::priorityHigh.resolve(a));
        p.setColor(group, QPalette::ToolTipBase, raised);
        p.setColor(group, QPalette::ToolTipText, ink);
        // A disabled selection stays visible but quiet: in the light appearance #EDEBE6 under
        // #6B6862 text, where an enabled one is #17150F under #FAF9F7.
        p.setColor(group, QPalette::Highlight, disabled ? hairline : ink);
        p.setColor(group, QPalette::HighlightedText, disabled ? secondary : onInk);
        p.setColor(group, QPalette::Link, OColors::priorityLow.resolve(a));
        p.setColor(group, QPalette::LinkVisited, OColors::priorityLow.resolve(a));
        // Fusion draws frames and bevels from these.
        p.setColor(group, QPalette::Light, raised);
        p.setColor(group, QPalette::Midlight, hairline);
        // lighter(140) multiplies the HSV value by 1.4 and darker(115) divides it by 1.15. The
        // dark hairline's value of 44 rises to about 62 for Mid and 75 for Dark; the light one's
        // 237 falls to about 206 and 176. On a near-black window a darker bevel would vanish, so
        // the dark appearance goes the other way.
        p.setColor(group, QPalette::Mid, a == Appearance::Dark ? hairline.lighter(140) : hairline.darker(115));
        p.setColor(group, QPalette::Dark, a == Appearance::Dark ? hairline.lighter(170) : hairline.darker(135));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, a == Appearance::Dark ? 160 : 60));
    }
    return p;
}

// Where two matching rules of the sheet weigh the same the later one wins, so their order counts:
// a default button that is disabled keeps its ink fill but takes the tertiary text of the
// :disabled rule further down.
QString styleSheet(Appearance a)
{
    // name() gives #rrggbb without alpha. The single arg() call fills %1 to %8 in the order
    // declared here, paper first and onInk last; a new colour has to go at the end, or the numbers
    // in the sheet shift.
    const QString paper = OColors::paper.resolve(a).name();
    const QString surface = OColors::surface.resolve(a).name();
    const QString raised = OColors::surfaceRaised.resolve(a).name();
    const QString ink = OColors::ink.resolve(a).name();
    const QString secondary = OColors::inkSecondary.resolve(a).name();
    const QString tertiary = OColors::inkTertiary.resolve(a).name();
    const QString hairline = OColors::hairline.resolve(a).name();
    const QString onInk = OColors::onInk.resolve(a).name();
    // The buttons of stock button boxes take the product's capsules: secondary, and primary for the
    // default button. Tabs are quiet pills, the date picker sits on the palette.
    return QStringLiteral(
               "QToolTip { color: %4; background-color: %3; border: 1px solid %7; padding: 4px 6px; }"
               "QDialogButtonBox QPushButton { color: %4; background-color: %2;"
               " border: 1px solid %7; border-radius: 17px; padding: 7px 18px; min-width: 56px;"
               " font-size: 15px; font-weight: 600; }"
               "QDialogButtonBox QPushButton:pressed { background-color: %7; }"
               "QDialogButtonBox QPushButton:default { color: %8;"
               " background-color: %4; border-color: %4; }"
               "QDialogButtonBox QPushButton:disabled { color: %6; }"
               "QTabWidget::pane { border: none; }"
               "QTabBar::tab { color: %5; background: transparent; border: 1px solid transparent;"
               " border-radius: 8px; padding: 5px 12px; margin: 6px 2px; }"
               "QTabBar::tab:selected { color: %4; background-color: %2; border-color: %7; }"
               "QTabBar::tab:hover:!selected { color: %4; }"
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }"
               "QCalendarWidget QToolButton { color: %4; background: transparent; border: none;"
               " border-radius: 6px; padding: 4px 8px; font-weight: 600; }"
               "QCalendarWidget QToolButton:hover { background-color: %7; }"
               "QCalendarWidget QAbstractItemView { color: %4; background-color: %2; outline: none;"
               " selection-color: %8; selection-background-color: %4; }"
               "QCalendarWidget QAbstractItemView:disabled { color: %6; }")
        .arg(paper, surface, raised, ink, secondary, tertiary, hairline, onInk);
}

} // namespace ThemePalette
