/*
 * Draws a text button whose size follows its text and whose appearance comes from the look given
 * at construction. Press and release animate a value that paintEvent hands to the look's feedback,
 * if it has one. Disabling fades either the fill or, where there is no fill, the text.
 */
#include "OlvarUI/Components/OCapsuleButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

OCapsuleButton::OCapsuleButton(const QString &text, Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
    , m_pressed(new OAnimatedValue(0, this))
{
    // A default-constructed font means that none was chosen. It is settled here once, so that
    // sizeHint and paintEvent use the same font.
    if (m_look.font == QFont())
        m_look.font = OFont::subheadline();
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressed->animateTo(1, OCurve::easeOut(0.12)); });
    connect(this, &QAbstractButton::released, this, [this] { m_pressed->animateTo(0, OCurve::easeOut(0.12)); });
}

QSize OCapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(m_look.font);
    return {qCeil(metrics.horizontalAdvance(text()) + 2 * m_look.paddingX),
            qCeil(metrics.height() + 2 * m_look.paddingY)};
}

void OCapsuleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look.feedback)
        m_look.feedback->apply(painter, rect(), m_pressed->value());
    if (m_look.fill) {
        QColor fill = m_look.fill->resolve();
        // Only the fill fades and the text keeps its full colour: at a disabledOpacity of 0.4, a
        // fill with alpha 0.5 is drawn at 0.2.
        if (!isEnabled())
            fill.setAlphaF(fill.alphaF() * float(m_look.disabledOpacity));
        Painting::capsule(painter, rect(), fill);
    }
    // Without a fill the text has to carry the fade. Multiplying keeps whatever opacity the press
    // feedback has already set.
    if (!m_look.fill && !isEnabled())
        painter.setOpacity(painter.opacity() * m_look.disabledOpacity);
    painter.setFont(m_look.font);
    painter.setPen(m_look.foreground.resolve());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    painter.setOpacity(1);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
}
