#include "OlvarApp/Ideas/IdeaControls.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/InboxRules.h"

#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace IdeaControls {

QLabel *caption(const QString &text, QWidget *parent)
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return SheetLook::label(text.toUpper(), font, OColors::inkTertiary, parent);
}

QString noteStyle()
{
    return QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                          " padding: 5px; color: %3; }"
                          "QPlainTextEdit:focus { border-color: %3; }")
        .arg(oColor(OColors::surface).name(), oColor(OColors::hairline).name(), oColor(OColors::ink).name());
}

void followAppearance(QWidget *widget, const std::function<QString()> &style)
{
    widget->setStyleSheet(style());
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, widget,
                     [widget, style] { widget->setStyleSheet(style()); });
}

QString pillStyle()
{
    return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 15px; color: %3;"
                          " padding: 6px 12px; }"
                          "QToolButton:focus { border-color: %4; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(oColor(OColors::surface).name(), oColor(OColors::hairline).name(), oColor(OColors::ink).name(),
             oColor(OColors::priorityLow).name());
}

QToolButton *menuPill(const QString &accessibleName, QWidget *parent)
{
    auto *pill = new QToolButton(parent);
    dressAsMenuPill(pill, accessibleName);
    return pill;
}

void dressAsMenuPill(QToolButton *pill, const QString &accessibleName)
{
    pill->setAccessibleName(accessibleName);
    pill->setPopupMode(QToolButton::InstantPopup);
    pill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pill->setFont(OFont::callout());
    // Tab reaches it; a click opens its menu without leaving the keyboard's ring on it, which the
    // style would draw for any focus.
    pill->setFocusPolicy(Qt::TabFocus);
    followAppearance(pill, pillStyle);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void fillPlatformMenu(QMenu *menu, std::optional<ContentPlatform> current,
                      const std::function<void(std::optional<ContentPlatform>)> &chosen)
{
    menu->clear();
    for (const InboxRules::PlatformItem &item : InboxRules::platformMenu(current)) {
        QAction *action = menu->addAction(Symbols::icon(item.symbol, oColor(OColors::ink)), item.label);
        const std::optional<ContentPlatform> platform = item.platform;
        QObject::connect(action, &QAction::triggered, menu, [chosen, platform] { chosen(platform); });
    }
}

void showPlatform(QToolButton *pill, std::optional<ContentPlatform> platform)
{
    // The chevron trails the label as a character, so the pill sizes itself.
    pill->setText(InboxRules::platformLabel(platform) + QStringLiteral("  \u25BE"));
    pill->setIcon(platform ? Symbols::icon(CardMeta::symbol(*platform), oColor(OColors::ink), 11) : QIcon());
}

QWidget *section(const QString &name, QWidget *content, Qt::Alignment alignment, QWidget *parent)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, alignment);
    return section(name, layout, parent);
}

QWidget *section(const QString &name, QLayout *content, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(name, box));
    column->addLayout(content);
    return box;
}

void attachSheet(QDialog *sheet, QWidget *section)
{
    const QWidget *window = section->window();
    const QPoint windowTop = window->mapToGlobal(QPoint(0, 0));
    const int top = section->mapToGlobal(QPoint(0, 0)).y();
    // Placed before it is shown, so the dialog's own centring leaves it where it is.
    sheet->move(windowTop.x() + (window->width() - sheet->width()) / 2, top);
}

QVBoxLayout *sheetLayout(QDialog *sheet, const QString &title, const QSize &size)
{
    sheet->setWindowTitle(title);
    sheet->setAccessibleName(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(size);
    SheetPresenter::attach(sheet);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    return outer;
}

QVBoxLayout *scrollingColumn(QVBoxLayout *outer, const QString &name, QWidget *owner)
{
    auto *scroll = new QScrollArea(owner);
    scroll->setAccessibleName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Thin and drawn only while something lies out of view, as every other list of the application.
    QuietScrollBar::install(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    // The bar keeps its room inside the right margin, so the content lines up with the title bar.
    column->setContentsMargins(16, 16, 16 - QuietScrollBar::thickness, 16);
    column->setSpacing(24);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return column;
}

QLineEdit *plainField(const QString &placeholder, const QFont &font, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(font);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    return field;
}

OCapsuleButton *textButton(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    auto *button = new OCapsuleButton(text, OCapsuleButton::Look{font, color, std::nullopt, 0, 4}, parent);
    button->setAccessibleName(text);
    return button;
}

NoteEditor noteEditor(const QString &text, const QString &placeholder, int minimumHeight, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QPlainTextEdit(text, box);
    edit->setAccessibleName(QStringLiteral("Note"));
    edit->setFont(OFont::body());
    edit->setMinimumHeight(minimumHeight);
    edit->setTabChangesFocus(true);
    followAppearance(edit, noteStyle);
    // Beneath the text and deaf to clicks, so a click on it puts the caret in the editor.
    QLabel *hint = SheetLook::label(placeholder, OFont::body(), OColors::inkTertiary, box);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setContentsMargins(10, 10, 9, 10);
    grid->addWidget(edit, 0, 0);
    grid->addWidget(hint, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    hint->setVisible(text.isEmpty());
    QObject::connect(edit, &QPlainTextEdit::textChanged, hint, [edit, hint] { hint->setVisible(edit->toPlainText().isEmpty()); });
    return {box, edit};
}

} // namespace IdeaControls
