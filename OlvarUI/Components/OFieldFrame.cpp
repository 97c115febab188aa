/*
 * Wraps a field in a padded, rounded surface and recolours the border with the field's focus. The
 * layout makes the field a child of the frame, and an event filter on it triggers the repaint in
 * which paintEvent asks for the focus state afresh.
 */
#include "OlvarUI/Components/OFieldFrame.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

OFieldFrame::OFieldFrame(QWidget *field, QMargins padding, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
    , m_radius(radius)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(field);
    field->installEventFilter(this);
}

bool OFieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events go to the field and not to its parent, so the frame has to ask for its own
    // repaint. The event is only observed and still reaches the field.
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void OFieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool focused = m_field->hasFocus();
    QColor border = oColor(focused ? OColors::ink : OColors::hairline);
    if (focused)
        border.setAlphaF(0.45f);
    Painting::roundedRect(painter, rect(), m_radius, oColor(OColors::surface), border, 1);
}
