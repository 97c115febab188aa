/*
 * Builds small capsule buttons, each a TaskButton given a size hint and a closure that paints it.
 * The hint comes from textHint, which measures the text and adds room for symbol and padding; the
 * closure later draws inside the button's real rectangle, so the numbers in hint and closure have
 * to agree. Colours are looked up inside the closures, at paint time, while texts and the selected
 * flag are captured copies. FlowChips keeps a row of preset chips and turns a click on one into
 * its tapped signal.
 */
#include "OlvarApp/Tasks/TaskEditorChips.h"

#include "OlvarApp/Tasks/TaskButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

namespace {

// Rounds up so that a fractional text size never clips. A text of 40.2 by 14 with extraWidth 18
// and paddings 12 and 9 gives 40.2 + 18 + 24 = 82.2, so 83 wide, and 14 + 18 = 32 high.
QSize textHint(const QFont &font, const QString &text, qreal extraWidth, qreal paddingX, qreal paddingY)
{
    const QSizeF size = Painting::textSize(font, text);
    return QSize(int(std::ceil(size.width() + extraWidth + 2 * paddingX)), int(std::ceil(size.height() + 2 * paddingY)));
}

// Symbol and text side by side, centred in the rectangle.
void symbolAndText(QPainter &painter, const QRectF &rect, const QString &symbol, qreal symbolSize, qreal spacing,
                   const QString &text, const QFont &font, const QColor &symbolColor, const QColor &textColor)
{
    const qreal side = symbol.isEmpty() ? 0 : Symbols::boxSize(symbolSize);
    // Without a symbol the gap goes too, so the text alone is centred. With a side of 12, a gap of
    // 4 and a text 40 wide, the group is 56 wide and starts 28 left of the centre.
    const qreal gap = symbol.isEmpty() ? 0 : spacing;
    const qreal textWidth = Painting::textSize(font, text).width();
    const qreal left = rect.center().x() - (side + gap + textWidth) / 2;
    if (side > 0)
        Symbols::paint(painter, QRectF(left, rect.center().y() - side / 2, side, side), symbol, symbolColor);
    // The extra unit of width is slack for rounding and does not enter the centring above.
    Painting::text(painter, QRectF(left + side + gap, rect.top(), textWidth + 1, rect.height()), text, font, textColor);
}

} // namespace

namespace TaskEditorChips {

// Serves both a new chip and a change of selection. The closure holds its own copy of selected, so
// calling setChecked alone would change the checked state but leave the old colours; go through
// here to keep the two together.
void setPriorityChipSelected(TaskButton *chip, TodoPriority option, bool selected)
{
    chip->setCheckable(true);
    chip->setChecked(selected);
    const QString title = label(option);
    chip->setPaint([=](QPainter &painter, const QRectF &rect, const TaskButton &button) {
        QColor fill = oColor(OColors::surface);
        if (selected)
            fill = oColor(OColors::ink);
        else if (button.hover() > 0)
            fill = TaskButton::faded(OColors::ink, 0.05 * button.hover());
        Painting::capsule(painter, rect, fill, selected ? QColor() : oColor(OColors::hairline), selected ? 0 : 1);
        const QColor content = oColor(selected ? OColors::onInk : OColors::ink);
        const QString flag = option == TodoPriority::None ? QString() : QStringLiteral("flag.fill");
        // The flag carries the priority's own colour only while unselected; on the dark fill it
        // takes the text's colour.
        symbolAndText(painter, rect, flag, 10, 4, title, OFont::caption(), selected ? content : oColor(CardMeta::color(option)),
                      content);
    });
}

TaskButton *priorityChip(TodoPriority option, bool selected, QWidget *parent)
{
    const QString title = label(option);
    // The 18 reserves room for the flag and its gap of 4, which the None chip does not draw. The
    // paint closure is left empty here because setPriorityChipSelected sets it before the chip is
    // returned.
    auto *chip = new TaskButton(title + QStringLiteral(" priority"),
                                textHint(OFont::caption(), title, option == TodoPriority::None ? 0 : 18, 12, 9), {},
                                parent);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPriorityChipSelected(chip, option, selected);
    return chip;
}

TaskButton *quietDeleteButton(QWidget *parent)
{
    const QString title = QStringLiteral("Delete task");
    auto *button = new TaskButton(title, textHint(OFont::subheadline(), title, 20, 12, 8),
                                  [title](QPainter &painter, const QRectF &rect, const TaskButton &button) {
                                      // At rest no capsule is drawn, only the red symbol and text;
                                      // halfway through the hover the fill has a strength of 0.04.
                                      if (button.hover() > 0)
                                          Painting::capsule(painter, rect, TaskButton::faded(OColors::priorityHigh, 0.08 * button.hover()));
                                      const QColor red = oColor(OColors::priorityHigh);
                                      symbolAndText(painter, rect, QStringLiteral("trash"), 14, 6, title,
                                                    OFont::subheadline(), red, red);
                                  },
                                  parent);
    return button;
}

TaskButton *presetChip(const QString &label, QWidget *parent)
{
    return new TaskButton(label, textHint(OFont::caption(), label, 0, 8, 5),
                          [label](QPainter &painter, const QRectF &rect, const TaskButton &button) {
                              const QColor fill = button.hover() > 0 ? TaskButton::faded(OColors::ink, 0.06 * button.hover())
                                                                     : oColor(OColors::paper);
                              Painting::capsule(painter, rect, fill, oColor(OColors::hairline), 1);
                              Painting::text(painter, rect, label, OFont::caption(), oColor(OColors::ink),
                                             Qt::AlignCenter);
                          },
                          parent);
}

TaskButton *outlinedCapsule(const QString &label, const QString &symbol, qreal paddingX, qreal paddingY, QWidget *parent)
{
    // Must match the symbol size 9 and spacing 3 passed to symbolAndText below, or the padding
    // around the group would be off.
    const qreal symbolWidth = symbol.isEmpty() ? 0 : Symbols::boxSize(9) + 3;
    return new TaskButton(label, textHint(OFont::caption(), label, symbolWidth, paddingX, paddingY),
                          [label, symbol](QPainter &painter, const QRectF &rect, const TaskButton &) {
                              Painting::capsule(painter, rect, oColor(OColors::surface), oColor(OColors::hairline), 1);
                              const QColor ink = oColor(symbol.isEmpty() ? OColors::ink : OColors::inkSecondary);
                              symbolAndText(painter, rect, symbol, 9, 3, label, OFont::caption(), ink, ink);
                          },
                          parent);
}

} // namespace TaskEditorChips

FlowChips::FlowChips(QWidget *parent)
    : QWidget(parent)
{
    new OFlowLayout(6, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FlowChips::setItems(const QStringList &items)
{
    // Equal texts in the same order keep the existing chips, and with them their hover and focus.
    if (items == m_items)
        return;
    m_items = items;
    // The chips are owned as child widgets; deleting one also takes it out of the layout, so only
    // the list of pointers is left to clear.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const QString &item : items) {
        TaskButton *chip = TaskEditorChips::presetChip(item, this);
        connect(chip, &QAbstractButton::clicked, this, [this, item] { emit tapped(item); });
        layout()->addWidget(chip);
        m_chips.append(chip);
    }
}

// Relies on m_items and m_chips having the same order. An unknown label gives null, and if a text
// occurs twice the first chip is returned.
TaskButton *FlowChips::chip(const QString &label) const
{
    const qsizetype at = m_items.indexOf(label);
    return at < 0 ? nullptr : m_chips.value(at);
}
