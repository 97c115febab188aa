/*
 * Holds a row in a scroll area with both bars hidden and turns wheel movement into changes of the
 * horizontal bar's value, which still does the scrolling.
 */
#include "OlvarUI/Components/SidewaysStrip.h"

#include <QScrollBar>
#include <QWheelEvent>

SidewaysStrip::SidewaysStrip(QWidget *row, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidgetResizable(true);
    setWidget(row);
    viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
}

QSize SidewaysStrip::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

QSize SidewaysStrip::minimumSizeHint() const
{
    // Width zero lets a layout make the strip narrower than its row, while the height stays that
    // of the row.
    return QSize(0, widget() ? widget()->sizeHint().height() : 0);
}

void SidewaysStrip::wheelEvent(QWheelEvent *event)
{
    // The strip never scrolls up or down, so a plain wheel turn moves it sideways.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // The larger axis wins: a delta of (3, -30) gives -30, and the bar's value then grows by 30.
    const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    // With nothing to scroll, the event is left for a scrolling parent.
    if (step == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step);
    event->accept();
}
