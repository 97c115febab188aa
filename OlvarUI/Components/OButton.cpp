/*
 * Draws a capsule button that spreads sideways and animates how it looks while held. The pressed
 * and released signals steer one animated value between 0 and 1, and paintEvent reads it to set
 * the strength of the style's press effect. The size hints measure the same headline font that
 * paintEvent draws with, so a font change must reach all three. A static helper separately fades
 * disabled buttons of any kind.
 */
#include "OlvarUI/Components/OButton.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PressFeedback.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QtMath>

OButton::OButton(Style style, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_pressed(new OAnimatedValue(0, this))
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { m_pressed->animateTo(1, OCurve::easeOut(0.15)); });
    connect(this, &QAbstractButton::released, this, [this] { m_pressed->animateTo(0, OCurve::easeOut(0.15)); });
}

QSize OButton::sizeHint() const
{
    const QFontMetricsF metrics(OFont::headline());
    return {qCeil(metrics.horizontalAdvance(text()) + 48), qCeil(metrics.height() + 32)};
}

QSize OButton::minimumSizeHint() const
{
    // Half the side room of the hint: a label 100 wide asks for 148 but can be squeezed to 124,
    // which leaves 12 on each side.
    return {qCeil(QFontMetricsF(OFont::headline()).horizontalAdvance(text()) + 24), sizeHint().height()};
}

void OButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool primary = m_style == Style::Primary;
    const PressFeedback feedback = primary ? PressFeedback{0.99, 0.86} : PressFeedback{1.0, 0.7};
    feedback.apply(painter, rect(), m_pressed->value());
    Painting::capsule(painter, rect(), oColor(primary ? OColors::ink : OColors::surface),
                      primary ? QColor() : oColor(OColors::hairline), primary ? 0 : 1);
    painter.setFont(OFont::headline());
    painter.setPen(oColor(primary ? OColors::onInk : OColors::ink));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    // Undoes any fade left by the press feedback, so that the focus ring is drawn at full
    // strength.
    painter.setOpacity(1);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
}

void OButton::setEnabledFaded(QAbstractButton *button, bool enabled)
{
    button->setEnabled(enabled);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    // A widget holds one graphics effect: an opacity effect is reused by later calls, while an
    // effect of another type is deleted and replaced.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.55);
}
