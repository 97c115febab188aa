/*
 * Paints a row from left to right: background, focus ring, leading mark, trailing count or check,
 * and last the text in the space that remains. The kind decides font, height, colours and what may
 * stand on the trailing side. The setters only store a value and ask for a repaint, since the size
 * depends on nothing but kind and font.
 */
#include "OlvarApp/Ideas/InboxRowButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QPainterPath>

InboxRowButton::InboxRowButton(Kind kind, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InboxRowButton::setSymbol(const QString &symbol, qreal size)
{
    m_symbol = symbol;
    m_symbolSize = size;
    m_hasDot = false;
    update();
}

// The dot wins over a symbol set earlier, and a later setSymbol() takes the place back.
void InboxRowButton::setDot(std::optional<QColor> color)
{
    m_hasDot = true;
    m_dot = color;
    update();
}

void InboxRowButton::setTrailing(const QString &text)
{
    m_trailing = text;
    update();
}

void InboxRowButton::setSelected(bool selected)
{
    m_selected = selected;
    // Qt ignores setChecked() on a button that isn't checkable, so this comes first. Painting goes
    // by m_selected; rows that never get this call stay plain buttons.
    setCheckable(true);
    setChecked(selected);
    update();
}

QSize InboxRowButton::sizeHint() const
{
    // The font has to be the one paintEvent() uses for the text. With a font height of 16, a
    // filter row is 16 + 2 * 7 = 30 high and the others 26.
    const QFont font = m_kind == Kind::Filter ? OFont::subheadline() : OFont::callout();
    const int vertical = m_kind == Kind::Filter ? 7 : 5;
    return {180, QFontMetrics(font).height() + 2 * vertical};
}

void InboxRowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const bool filled = m_kind == Kind::Filter && m_selected;
    if (filled) {
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        p.fillPath(path, oColor(OColors::ink));
    }
    QColor fg;
    if (filled)
        fg = oColor(OColors::onInk);
    else if (m_kind == Kind::Filter || m_selected)
        fg = oColor(OColors::ink);
    else
        fg = oColor(OColors::inkSecondary);
    if (Painting::showsFocusRing(*this)) {
        p.setPen(QPen(oColor(OColors::priorityLow), 1.5));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
    }
    qreal x = 8;
    const QRectF mark(x, 0, 18, r.height());
    if (m_hasDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_dot.value_or(oColor(OColors::inkSecondary)));
        p.drawEllipse(QRectF(mark.center().x() - 4, mark.center().y() - 4, 8, 8));
    } else if (!m_symbol.isEmpty()) {
        const qreal box = Symbols::boxSize(m_symbolSize);
        Symbols::paint(p, QRectF(mark.center().x() - box / 2, mark.center().y() - box / 2, box, box), m_symbol, fg);
    }
    // The text starts at 8 + 18 + 8 = 34 even without a mark, so all rows line up.
    x += 18 + 8;
    qreal right = r.width() - 8;
    // A trailing text on other kinds is stored but not drawn. In a row 180 wide, a count 14 wide
    // starts at 172 - 14 = 158 and moves the right edge to 150, which leaves 150 - 34 = 116 for
    // the text.
    if (m_kind == Kind::Filter && !m_trailing.isEmpty()) {
        p.setFont(OFont::caption());
        QColor count = filled ? oColor(OColors::onInk) : oColor(OColors::inkTertiary);
        if (filled)
            count.setAlphaF(0.8f);
        p.setPen(count);
        const int w = QFontMetrics(OFont::caption()).horizontalAdvance(m_trailing);
        p.drawText(QRectF(right - w, 0, w, r.height()), Qt::AlignVCenter | Qt::AlignRight, m_trailing);
        right -= w + 8;
    } else if (m_kind == Kind::Choice && m_selected) {
        const qreal box = Symbols::boxSize(10);
        Symbols::paint(p, QRectF(right - box, (r.height() - box) / 2, box, box), QStringLiteral("checkmark"), fg);
        right -= box + 8;
    }
    const QFont font = m_kind == Kind::Filter ? OFont::subheadline() : OFont::callout();
    p.setFont(font);
    p.setPen(fg);
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(right - x));
    p.drawText(QRectF(x, 0, right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}
