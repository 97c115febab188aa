#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QWidget;

// The shell's few calls into the shared theme: colours, type and symbols by the names the shell
// uses, light and dark.
namespace ShellLook {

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

// Installs the shared theme, which follows the desktop unless the user forced an appearance.
void applyAppearance(QApplication &app);

QColor color(Ink ink);
QFont font(Type type);
// The symbol for one of the shell's names ("square.grid.2x2", "checklist", …), from the icon theme,
// tinted with the given ink so that it follows the appearance.
QIcon symbol(const QString &name, Ink ink = Ink::Ink);
// A plain style sheet fragment: text colour and font of a label.
void dress(QWidget *widget, Type type, Ink ink);

} // namespace ShellLook
