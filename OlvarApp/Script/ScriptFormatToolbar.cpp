/*
 * Builds a row of buttons and menus that change text through a script editor's controller. Mark
 * buttons toggle their mark directly, while the three menus are emptied and filled again whenever
 * they are about to open, so their entries match that moment. State comes back the other way: a
 * change of the controller's active marks or of the theme leads to refreshMarks, which redraws the
 * mark buttons. The controller is held in a QPointer and may be destroyed before the toolbar, so
 * the click handlers and fill methods check it before use.
 */
#include "OlvarApp/Script/ScriptFormatToolbar.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>

using ScriptText::BlockStyle;

namespace {

// A short upright rule between groups of controls.
QWidget *divider(QWidget *parent)
{
    auto *line = new Hairline(parent);
    line->setFixedSize(1, 16);
    return line;
}

// An active mark is drawn inverted, with the symbol in onInk on a plate of ink. An inactive one
// sets no plate and draws the symbol in ink.
OSymbolButton::Look markLook(const QString &symbol, bool active)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 14;
    look.frame = QSizeF(28, 26);
    look.round = false;
    look.plateRadius = 6;
    look.tint = active ? OColorRef(OColors::onInk) : OColorRef(OColors::ink);
    if (active)
        look.plate = OColorRef(OColors::ink);
    return look;
}

struct MarkButton
{
    InlineMarks mark;
    const char *symbol;
    const char *name;
};

// The order here is the order of the buttons in the strip.
const MarkButton markButtons[] = {
    {InlineMarks::bold, "bold", "Bold"},
    {InlineMarks::italic, "italic", "Italic"},
    {InlineMarks::underline, "underline", "Underline"},
    {InlineMarks::strikethrough, "strikethrough", "Strikethrough"},
    {InlineMarks::code, "chevron.left.forwardslash.chevron.right", "Code"},
    {InlineMarks::highlight, "highlighter", "Highlight"},
};

} // namespace

const QList<ScriptFormatToolbar::Option> &ScriptFormatToolbar::textSizeOptions()
{
    // The sizes are in em, so they follow the surrounding text: on a base of 20 pixels, Large
    // comes to 26 and Small to 17. Default carries no value rather than 1em, which lets
    // fillOptionsMenu match it to text with no size set.
    static const QList<Option> options = {{QStringLiteral("Small"), QStringLiteral("0.85em")},
                                          {QStringLiteral("Default"), std::nullopt},
                                          {QStringLiteral("Large"), QStringLiteral("1.3em")},
                                          {QStringLiteral("Huge"), QStringLiteral("1.7em")}};
    return options;
}

const QList<ScriptFormatToolbar::Option> &ScriptFormatToolbar::textColorOptions()
{
    static const QList<Option> options = {
        {QStringLiteral("Default"), std::nullopt},   {QStringLiteral("Gray"), QStringLiteral("#64748b")},
        {QStringLiteral("Brown"), QStringLiteral("#92400e")}, {QStringLiteral("Red"), QStringLiteral("#dc2626")},
        {QStringLiteral("Orange"), QStringLiteral("#ea580c")}, {QStringLiteral("Amber"), QStringLiteral("#b45309")},
        {QStringLiteral("Green"), QStringLiteral("#16a34a")}, {QStringLiteral("Teal"), QStringLiteral("#0d9488")},
        {QStringLiteral("Blue"), QStringLiteral("#2563eb")},  {QStringLiteral("Pink"), QStringLiteral("#db2777")},
    };
    return options;
}

// The controller must not be null, or the activeMarksChanged connection is not made. A null
// imageButton is fine and leaves out the divider before it as well.
ScriptFormatToolbar::ScriptFormatToolbar(ScriptEditorController *controller, QWidget *imageButton, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_blockMenu(new QMenu(this))
    , m_sizeMenu(new QMenu(this))
    , m_colorMenu(new QMenu(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    row->addWidget(menuButton(QStringLiteral("plus"), QStringLiteral("Insert block"), m_blockMenu));
    row->addWidget(divider(this));
    for (const MarkButton &entry : markButtons) {
        auto *button = new OSymbolButton(markLook(QString::fromLatin1(entry.symbol), false), this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::fromLatin1(entry.name));
        button->setCheckable(true);
        const InlineMarks mark = entry.mark;
        connect(button, &QAbstractButton::clicked, this, [this, mark] {
            if (m_controller)
                m_controller->toggleMark(mark);
            // A checkable button has already flipped its own checked state by the time clicked
            // arrives. Reading the marks back here makes the button show what the controller
            // reports, even when the toggle changed nothing.
            refreshMarks();
        });
        m_marks.append({mark, button});
        row->addWidget(button);
    }
    row->addWidget(divider(this));
    row->addWidget(menuButton(QStringLiteral("textformat.size"), QStringLiteral("Text size"), m_sizeMenu));
    row->addWidget(menuButton(QStringLiteral("paintpalette"), QStringLiteral("Text colour"), m_colorMenu));
    if (imageButton) {
        row->addWidget(divider(this));
        // The toolbar becomes the parent, so from here on it deletes the image button along with
        // itself.
        imageButton->setParent(this);
        row->addWidget(imageButton);
    }
    row->addStretch();

    connect(m_blockMenu, &QMenu::aboutToShow, this, &ScriptFormatToolbar::fillBlockMenu);
    connect(m_sizeMenu, &QMenu::aboutToShow, this, [this] {
        fillOptionsMenu(m_sizeMenu, QStringLiteral("font-size"), textSizeOptions(), true);
    });
    connect(m_colorMenu, &QMenu::aboutToShow, this, [this] {
        fillOptionsMenu(m_colorMenu, QStringLiteral("color"), textColorOptions(), false);
    });
    connect(controller, &ScriptEditorController::activeMarksChanged, this, &ScriptFormatToolbar::refreshMarks);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &ScriptFormatToolbar::refreshMarks);
    refreshMarks();
}

// The menu is opened by hand at the button's lower left corner. popup() returns at once, and the
// menu's aboutToShow signal fills it before it appears.
OSymbolButton *ScriptFormatToolbar::menuButton(const QString &symbol, const QString &help, QMenu *menu)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 15;
    look.frame = QSizeF(30, 26);
    look.round = false;
    auto *button = new OSymbolButton(look, this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(help);
    button->setAccessibleName(help);
    connect(button, &QAbstractButton::clicked, this, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

void ScriptFormatToolbar::refreshMarks()
{
    // Once the controller is gone, a default InlineMarks stands in for its marks.
    const InlineMarks active = m_controller ? m_controller->activeMarks() : InlineMarks();
    for (const auto &[mark, button] : m_marks) {
        const bool on = active.contains(mark);
        // The whole look is rebuilt because tint and plate both depend on the state; the symbol is
        // taken from the button itself, since m_marks keeps only the mark and the button.
        button->setLook(markLook(button->look().symbol, on));
        button->setChecked(on);
    }
}

void ScriptFormatToolbar::fillBlockMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them, so repeated
    // openings don't pile up entries.
    m_blockMenu->clear();
    struct Entry
    {
        const char *title;
        const char *symbol;
        std::optional<BlockStyle> style; // none: the divider
    };
    // Two kinds of missing value mean different things. A null title gives a separator line in the
    // menu, while a title without a style, as in the last entry, gives an action that inserts a
    // divider into the script.
    static const Entry entries[] = {
        {"Text", "textformat", BlockStyle::Body},
        {"Heading 1", "textformat.size.larger", BlockStyle::H1},
        {"Heading 2", "textformat.size", BlockStyle::H2},
        {"Heading 3", "textformat.size.smaller", BlockStyle::H3},
        {nullptr, nullptr, std::nullopt},
        {"Bulleted list", "list.bullet", BlockStyle::Bullet},
        {"Numbered list", "list.number", BlockStyle::Numbered},
        {"To-do list", "checklist", BlockStyle::Todo},
        {nullptr, nullptr, std::nullopt},
        {"Quote", "text.quote", BlockStyle::Quote},
        {"Code", "chevron.left.forwardslash.chevron.right", BlockStyle::Code},
        {"Divider", "minus", std::nullopt},
    };
    for (const Entry &entry : entries) {
        if (!entry.title) {
            m_blockMenu->addSeparator();
            continue;
        }
        // The icon takes the ink colour of this moment; refilling at each opening is what keeps it
        // in step with the theme.
        QAction *action = m_blockMenu->addAction(Symbols::icon(QString::fromLatin1(entry.symbol), oColor(OColors::ink)),
                                                 QString::fromLatin1(entry.title));
        const std::optional<BlockStyle> style = entry.style;
        connect(action, &QAction::triggered, this, [this, style] {
            if (!m_controller)
                return;
            if (style)
                m_controller->setBlockStyle(*style);
            else
                m_controller->insertDivider();
        });
    }
}

void ScriptFormatToolbar::fillOptionsMenu(QMenu *menu, const QString &property, const QList<Option> &options,
                                          bool checkmarks)
{
    menu->clear();
    // No value means that the controller reports none for this property, or that it no longer
    // exists.
    const std::optional<QString> current = m_controller ? m_controller->styleValue(property) : std::nullopt;
    for (const Option &option : options) {
        QIcon icon;
        // Two empty optionals compare equal, so Default gets the checkmark when no value is set.
        // The match is on the exact string: "1.3em" ticks Large, while a value outside the list,
        // such as "1.2em", ticks nothing.
        if (checkmarks && option.value == current)
            icon = Symbols::icon(QStringLiteral("checkmark"), oColor(OColors::ink));
        else if (!checkmarks)
            // The label names the colour; the dot marks the entry as one, in the menu's own ink.
            icon = Symbols::icon(option.value ? QStringLiteral("circle.fill") : QStringLiteral("circle.slash"),
                                 oColor(OColors::ink));
        QAction *action = menu->addAction(icon, option.label);
        const std::optional<QString> value = option.value;
        connect(action, &QAction::triggered, this, [this, property, value] {
            // Choosing Default passes an empty optional on to the controller.
            if (m_controller)
                m_controller->setStyle(property, value);
        });
    }
}
