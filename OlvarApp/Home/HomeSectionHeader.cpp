/*
 * Paints a section's title and optional detail on one line, with an optional link button at the
 * right edge. The link is a child widget placed by resizeEvent, and paintEvent reads its position
 * to keep the text clear of it. The link paints itself: its hover events drive an animated value
 * that shifts the colour of its label and chevron.
 */
#include "OlvarApp/Home/HomeSectionHeader.h"

#include "OlvarApp/Home/HomeHoverCard.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

HomeSectionHeader::HomeSectionHeader(const QString &title, std::optional<QString> detail,
                                     std::optional<QString> actionLabel, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_detail(std::move(detail))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A label without an action, or the reverse, makes no link.
    if (actionLabel && action) {
        m_link = new HomeHeaderLink(*actionLabel, this);
        connect(m_link, &QAbstractButton::clicked, this, [action] { action(); });
    }
    // Follows the making of the link, whose height counts in sizeHint.
    setFixedHeight(sizeHint().height());
}

// The detail has no part in sizeHint, so a repaint is enough.
void HomeSectionHeader::setDetail(std::optional<QString> detail)
{
    if (detail == m_detail)
        return;
    m_detail = std::move(detail);
    update();
}

QSize HomeSectionHeader::sizeHint() const
{
    const qreal text = QFontMetricsF(OFont::caption()).height();
    const int link = m_link ? m_link->sizeHint().height() : 0;
    return {400, std::max(qCeil(text), link)};
}

void HomeSectionHeader::resizeEvent(QResizeEvent *)
{
    if (m_link) {
        const QSize size = m_link->sizeHint();
        m_link->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void HomeSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont tracked = titleFont();
    // Measured with the tracked font: its 0.8 per letter adds 8 to a ten-letter title, and the
    // detail starts from this width.
    const qreal titleW = QFontMetricsF(tracked).horizontalAdvance(m_title);
    const qreal linkLeft = m_link ? m_link->x() - 8 : width();
    Painting::text(painter, QRectF(0, 0, std::min<qreal>(titleW + 1, linkLeft), height()), m_title, tracked,
                   oColor(OColors::inkTertiary));
    if (m_detail && !m_detail->isEmpty()) {
        // With a width of 400 and a link 80 wide, linkLeft is 312; a title 100 wide puts the
        // detail at 106 with 206 to fill. The lower bound of 0 keeps the width from going negative
        // when the title reaches the link.
        const qreal left = titleW + 6;
        Painting::text(painter, QRectF(left, 0, std::max<qreal>(0, linkLeft - left), height()),
                       QStringLiteral("\u00B7 ") + *m_detail, OFont::caption(), oColor(OColors::inkTertiary));
    }
}

QFont HomeSectionHeader::titleFont()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

HomeHeaderLink::HomeHeaderLink(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(new OAnimatedValue(0, this))
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Adds up what paintEvent lays out: 2 at the left, the label and a gap of 3, the chevron, 2 at the
// right. An empty label drops its gap too. Change the two together, or the chevron is cut off or
// stands away from the edge.
QSize HomeHeaderLink::sizeHint() const
{
    const QFontMetricsF caption(OFont::caption());
    const qreal chevron = Symbols::boxSize(9);
    const qreal labelW = text().isEmpty() ? 0 : caption.horizontalAdvance(text()) + 3;
    return {qCeil(labelW + chevron + 4), qCeil(caption.height() + 4)};
}

// The event goes on to the base class, so the button's own handling is kept.
bool HomeHeaderLink::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovering = event->type() == QEvent::HoverEnter;
        m_hover->animateTo(m_hovering ? 1 : 0, OCurve::easeOut(0.12));
    }
    return QAbstractButton::event(event);
}

void HomeHeaderLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at paint time, so a repaint during the animation shows the colour part of the way.
    const QColor colour = HomeHoverCard::mix(oColor(OColors::inkSecondary), oColor(OColors::ink), m_hover->value());
    const QFontMetricsF caption(OFont::caption());
    const qreal chevron = Symbols::boxSize(9);
    qreal x = 2;
    if (!text().isEmpty()) {
        const qreal w = caption.horizontalAdvance(text());
        Painting::text(painter, QRectF(x, 0, w + 1, height()), text(), OFont::caption(), colour);
        x += w + 3;
    }
    Symbols::paint(painter, QRectF(x, (height() - chevron) / 2, chevron, chevron), QStringLiteral("chevron.right"),
                   colour);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
}
