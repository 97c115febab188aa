/*
 * Draws a list of values as one line in a small fixed frame, working out the points from the
 * values on each paint.
 */
#include "OlvarApp/LivePosts/Sparkline.h"

#include "OlvarApp/LivePosts/LivePostsSectionRules.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QPainterPath>

Sparkline::Sparkline(QList<double> values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    setFixedSize(96, 26);
    // Clicks and hovering pass through to the widget beneath, as if the line were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Sparkline::paintEvent(QPaintEvent *)
{
    const QList<QPointF> points = LivePostsSectionRules::sparklinePoints(m_values, QSizeF(size()));
    if (points.isEmpty())
        return;
    // The path starts at the first point, so the loop begins with the second.
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points.at(i));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(oColor(OColors::ink), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
}
