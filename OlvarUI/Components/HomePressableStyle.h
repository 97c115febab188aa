#pragma once

#include "OlvarUI/Components/PressFeedback.h"

#include <QObject>
#include <QPointer>

class OAnimatedValue;
class QAbstractButton;
class QPainter;
class QRectF;

// The press feedback of the home tiles and of the task, notes, team and invite buttons: while
// the button is held down (by the pointer, Space or Return) its label shrinks slightly about its
// centre; nothing else changes. A disabled button never presses. Made as a child of the button it
// serves; the button's paint routine calls `apply` before it draws its label.
class HomePressableStyle : public QObject
{
    Q_OBJECT

public:
    static constexpr PressFeedback feedback{0.985, 1.0};
    static constexpr double seconds = 0.12;

    explicit HomePressableStyle(QAbstractButton *button);

    // How far the press has run, 0 released to 1 pressed, and where it is heading.
    double pressed() const;
    double target() const;
    qreal scale() const { return 1 + (feedback.scale - 1) * pressed(); }
    void apply(QPainter &painter, const QRectF &rect) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QPointer<QAbstractButton> m_button;
    OAnimatedValue *m_pressed;
};
