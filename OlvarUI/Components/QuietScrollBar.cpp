#include "OlvarUI/Components/QuietScrollBar.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionSlider>

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // The colours are looked up when painting, so a change of appearance only needs a repaint.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

QuietScrollBar *QuietScrollBar::install(QAbstractScrollArea *area)
{
    auto *bar = new QuietScrollBar(Qt::Vertical, area);
    area->setVerticalScrollBar(bar);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return bar;
}

QSize QuietScrollBar::sizeHint() const
{
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(thickness, base.height()) : QSize(base.width(), thickness);
}

void QuietScrollBar::paintEvent(QPaintEvent *)
{
    if (!showsThumb())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The thumb where the style places it, so that dragging it follows the pointer.
    QRectF thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    thumb = orientation() == Qt::Vertical ? thumb.adjusted(3, 1, -2, -1) : thumb.adjusted(1, 3, -1, -2);
    QColor ink = oColor(OColors::inkTertiary);
    ink.setAlphaF(isSliderDown() || underMouse() ? 0.9 : 0.6);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Painting::capsule(painter, thumb, ink);
}
