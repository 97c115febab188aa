#pragma once

#include "OlvarCore/Model/CoreEnums.h"

#include <QString>

#include <functional>
#include <optional>

class OCapsuleButton;
class QDialog;
class QFont;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSize;
class QToolButton;
class QVBoxLayout;
class QWidget;
struct ODynamicColor;

// Pieces the ideas screens share: section captions and the capsule menus.
namespace IdeaControls {

// A section's name upper-cased, in the caption face, tertiary ink.
QLabel *caption(const QString &text, QWidget *parent);
// A pull-down drawn as a surface capsule with a hairline, sized to its label.
QToolButton *menuPill(const QString &accessibleName, QWidget *parent);
// The same look on a pull-down made elsewhere.
void dressAsMenuPill(QToolButton *pill, const QString &accessibleName);
// Fills `menu` with "None" and the seven platforms, the current one checked; a choice calls `chosen`.
void fillPlatformMenu(QMenu *menu, std::optional<ContentPlatform> current,
                      const std::function<void(std::optional<ContentPlatform>)> &chosen);
// Shows the platform on a menu pill: its symbol (none for "None"), its label and a chevron.
void showPlatform(QToolButton *pill, std::optional<ContentPlatform> platform);
// The style sheets of the pills and of the note editors, in the current appearance.
QString pillStyle();
QString noteStyle();
// Keeps a widget's style sheet following the appearance.
void followAppearance(QWidget *widget, const std::function<QString()> &style);

// A titled block: the caption, 8 below it the content.
QWidget *section(const QString &name, QWidget *content, Qt::Alignment alignment, QWidget *parent);
QWidget *section(const QString &name, QLayout *content, QWidget *parent);
// A sheet of a fixed size on paper; its layout, with no margins, for the bar and the body.
QVBoxLayout *sheetLayout(QDialog *sheet, const QString &title, const QSize &size);
// Hangs a sheet of the main window from the top of the section that opens it, centred across the
// window, as a sheet is attached to its window. Shown where the dialog's own placement puts it,
// it floats loose over the section when no window manager places it.
void attachSheet(QDialog *sheet, QWidget *section);
// A vertical scroll area at the end of `outer`; its column is padded 16 with 24 between rows.
QVBoxLayout *scrollingColumn(QVBoxLayout *outer, const QString &name, QWidget *owner);
// A frameless one-line field; its placeholder is also its accessible name.
QLineEdit *plainField(const QString &placeholder, const QFont &font, QWidget *parent);
// A text button without a fill, as in a sheet's bar.
OCapsuleButton *textButton(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);

// A note editor on a surface with a hairline, its placeholder beneath the text while it is empty.
struct NoteEditor
{
    QWidget *box;
    QPlainTextEdit *edit;
};
NoteEditor noteEditor(const QString &text, const QString &placeholder, int minimumHeight, QWidget *parent);

} // namespace IdeaControls
