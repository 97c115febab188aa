#pragma once

#include <QScrollArea>

// A row of controls that keeps its natural width and, where its place is narrower, scrolls
// sideways without showing a scroll bar: with a touchpad's sideways swipe, or a mouse wheel turned
// over it. It asks for no width of its own, so a row of many controls never widens a narrow panel.
class SidewaysStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit SidewaysStrip(QWidget *row, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};
