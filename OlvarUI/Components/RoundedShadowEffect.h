#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointF>

// The soft shadow under a rounded card, painted from one small blurred tile stretched around the
// card's edge, and the card itself painted straight through. A drop-shadow effect renders the
// whole widget into a picture and blurs it at every paint, which on a card as tall as a long task
// list costs more than the frame; this costs the same whatever the card's size, and only the
// exposed part of the card is painted.
class RoundedShadowEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    RoundedShadowEffect(qreal cornerRadius, QObject *parent = nullptr);

    void setBlurRadius(qreal blur);
    void setOffset(qreal dx, qreal dy);
    void setColor(const QColor &color);
    qreal blurRadius() const { return m_blur; }
    QPointF offset() const { return m_offset; }
    QColor color() const { return m_color; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    int margin() const;
    QPixmap tile() const;

    qreal m_radius;
    qreal m_blur = 14;
    QPointF m_offset{0, 6};
    QColor m_color{0, 0, 0, 40};
};
