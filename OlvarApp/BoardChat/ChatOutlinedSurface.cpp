/*
 * Fills the widget's whole area with one rounded box and looks its colours up at each repaint.
 */
#include "OlvarApp/BoardChat/ChatOutlinedSurface.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

ChatOutlinedSurface::ChatOutlinedSurface(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{ }

void ChatOutlinedSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, a one-pixel stroke centred on the edge stays inside the
    // widget.
    Painting::roundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, oColor(OColors::surface),
                          oColor(OColors::hairline), 1);
}
