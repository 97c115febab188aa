#pragma once

#include <QAbstractButton>

#include <functional>

// A small button of the chat that paints itself through a function: card chips, reaction chips,
// reply and review buttons. It names itself to assistive technology and wears the focus ring.
class ChatPaintedButton : public QAbstractButton
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &painter, const QRectF &box)>;

    ChatPaintedButton(const QString &accessibleName, QSize size, Painter painter, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_minimum.isValid() ? m_minimum : m_size; }
    void setMinimumHint(QSize size) { m_minimum = size; }
    // The radius of the focus ring around the button's shape.
    void setFocusRadius(qreal radius) { m_focusRadius = radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_size;
    QSize m_minimum;
    Painter m_painter;
    qreal m_focusRadius = 999;
};
