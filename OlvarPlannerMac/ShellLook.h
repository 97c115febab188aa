#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QWidget;

// The shell's colours, type and symbols in one place, light and dark, so that every window of the
// shell draws from the same pairs.
namespace ShellLook {

enum class Appearance { Light, Dark };
enum class Ink {
    Paper,
    Surface,
    Ink,
    InkSecondary,
    InkTertiary,
    Hairline,
    OnInk,
    PriorityHigh,
    SidebarInk,
    AvatarFill
};
enum class Type { Title, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption };

Appearance appearance();
// Follows OLVAR_APPEARANCE ("light" or "dark") when set, else the desktop's palette.
void applyAppearance(QApplication &app);
void setAppearance(Appearance appearance);

QColor color(Ink ink);
QFont font(Type type);
// The symbol for one of the shell's names ("square.grid.2x2", "checklist", …), from the icon theme,
// tinted with the given ink so that it follows the appearance.
QIcon symbol(const QString &name, Ink ink = Ink::Ink);
// A plain style sheet fragment: text colour and font of a label.
void dress(QWidget *widget, Type type, Ink ink);

} // namespace ShellLook
