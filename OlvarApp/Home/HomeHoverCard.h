#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

class OAnimatedValue;
class QPainter;
class QWidget;

// The card surface of the home tiles with its hover lift: a surface fill, a hairline inside the
// edge, a resting shadow when asked for, and under the pointer a stronger shadow, a darker edge and
// a slight growth, eased over 0.16 s. It follows the pointer through its widget's hover events.
// The widget is larger than the card by `outset` on every side, room for the shadow.
class HomeHoverCard : public QObject
{
    Q_OBJECT

public:
    struct Look
    {
        qreal cornerRadius = 18;
        std::optional<qreal> padding;
        bool shadowed = false;
    };

    static constexpr qreal outset = 16;
    static constexpr qreal hoverScale = 1.008;
    static constexpr double seconds = 0.16;

    HomeHoverCard(QWidget *owner, Look look);

    const Look &look() const { return m_look; }
    bool isHovering() const { return m_hovering; }
    // 0 at rest, 1 fully lifted.
    double lift() const;

    // The card inside its widget, and the content inside the card's padding.
    QRectF cardRect() const;
    QRectF contentRect() const;
    // The card's own shadow as it is drawn now: blur radius, y offset and opacity of `oShadow`.
    struct Shadow
    {
        qreal blur = 0;
        qreal y = 0;
        qreal strength = 0; // 0 none, 1 full `oShadow`
    };
    Shadow shadow() const;

    // Grows the painter about the card's centre and draws shadow and fill; then the caller draws
    // the content, then `paintEdge` the hairline over it.
    void paintSurface(QPainter &painter) const;
    void paintEdge(QPainter &painter) const;

    // The colour `t` of the way from `a` to `b`, opaque: how hover colours move.
    static QColor mix(const QColor &a, const QColor &b, double t);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovering(bool hovering);

    QPointer<QWidget> m_owner;
    Look m_look;
    bool m_hovering = false;
    OAnimatedValue *m_lift;
};
