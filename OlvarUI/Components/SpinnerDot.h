/*
 * Keeps the colour in its dynamic form, to be resolved at paint time, and a step that a timer
 * advances.
 */
#pragma once

#include "OlvarUI/Theme/Tokens.h"

#include <QWidget>

// A small spinner that turns while it shows.
class SpinnerDot : public QWidget
{
public:
    explicit SpinnerDot(QWidget *parent, int side = 14, ODynamicColor color = OColors::inkTertiary);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ODynamicColor m_color;
    // Zero while no timer runs.
    int m_timer = 0;
    // The leading spoke, 0 to 11.
    int m_step = 0;
};
