/*
 * Paints a ring of twelve round-capped spokes whose brightest one moves on a place every 80 ms, so
 * a full turn takes 960 ms.
 */
#include "OlvarUI/Components/InkSpinner.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

#include <cmath>

InkSpinner::InkSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(28, 28);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void InkSpinner::showEvent(QShowEvent *)
{
    m_timer.start(80);
}

void InkSpinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void InkSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect().center());
    for (int i = 0; i < 12; ++i) {
        QColor ink = oColor(OColors::ink);
        // The spoke at m_step is opaque and those behind it fade: with m_step 3, spoke 3 gets 1.0,
        // spoke 2 gets 12/13 and spoke 4, the oldest, 2/13.
        ink.setAlphaF(float(1.0 - ((m_step - i + 12) % 12) / 13.0));
        painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = i * M_PI / 6;
        painter.drawLine(QPointF(std::cos(angle) * 6, std::sin(angle) * 6),
                         QPointF(std::cos(angle) * 12, std::sin(angle) * 12));
    }
}
