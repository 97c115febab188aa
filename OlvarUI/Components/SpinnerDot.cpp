/*
 * Runs a timer only between show and hide events; each tick advances the step and asks for a
 * repaint.
 */
#include "OlvarUI/Components/SpinnerDot.h"

#include "OlvarUI/Components/SpinnerPainting.h"
#include "OlvarUI/Theme/Theme.h"

#include <QPainter>

SpinnerDot::SpinnerDot(QWidget *parent, int side, ODynamicColor color)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(side, side);
}

void SpinnerDot::showEvent(QShowEvent *)
{
    if (!m_timer)
        m_timer = startTimer(80);
}

void SpinnerDot::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero means no timer runs, so the next show event starts one.
    m_timer = 0;
}

void SpinnerDot::timerEvent(QTimerEvent *)
{
    // Twelve steps of 80 ms make one turn in 0.96 s.
    m_step = (m_step + 1) % 12;
    update();
}

void SpinnerDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SpinnerPainting::paint(painter, QRectF(rect()), oColor(m_color), m_step);
}
