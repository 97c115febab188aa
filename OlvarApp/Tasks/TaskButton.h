#pragma once

#include "OlvarUI/Theme/Theme.h"

#include <QAbstractButton>

#include <functional>

class HomePressableStyle;
class OAnimatedValue;

// A button of the Tasks screens that paints its own label: the home press style, an eased hover
// value, a focus ring around its shape, and a size worked out by its owner. The painter gets the
// whole rectangle and the button, and draws with the button's hover and check state.
class TaskButton : public QAbstractButton
{
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter &, const QRectF &, const TaskButton &)>;

    TaskButton(const QString &accessibleName, QSize hint, Paint paint, QWidget *parent = nullptr);

    // 0 away … 1 over, eased over 0.12 s.
    double hover() const;
    void setHint(QSize hint);
    void setPaint(Paint paint);
    void setFocusRadius(qreal radius) { m_focusRadius = radius; }
    // Painted at 0 and left out of the keyboard's and the reader's way, keeping its place.
    void setConcealed(bool concealed);
    bool isConcealed() const { return m_concealed; }
    HomePressableStyle *pressStyle() const { return m_press; }
    // A plain button keeps its size while held.
    void setPressable(bool pressable) { m_pressable = pressable; }

    // A token of the theme at a fraction of its opacity.
    static QColor faded(const ODynamicColor &token, qreal alpha);

    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QSize m_hint;
    Paint m_paint;
    HomePressableStyle *m_press;
    OAnimatedValue *m_hover;
    OAnimatedValue *m_shown;
    qreal m_focusRadius = 999;
    bool m_concealed = false;
    bool m_pressable = true;
};
