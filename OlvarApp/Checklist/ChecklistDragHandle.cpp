/*
 * Paints a small grip and turns a left-button drag on it into a drag and drop. A press stores its
 * position, each move is measured against it, and once the pointer has gone far enough the
 * callback supplies the id to carry and the title for the chip.
 */
#include "OlvarApp/Checklist/ChecklistDragHandle.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

ChecklistDragHandle::ChecklistDragHandle(std::function<Payload()> payload, QWidget *parent)
    : QWidget(parent)
    , m_payload(std::move(payload))
{
    setFixedSize(26, 26);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(QStringLiteral("Reorder"));
}

void ChecklistDragHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(6, 6, 14, 14), QStringLiteral("line.3.horizontal"), oColor(OColors::inkTertiary));
}

void ChecklistDragHandle::mousePressEvent(QMouseEvent *event)
{
    m_pressedAt = event->position().toPoint();
}

void ChecklistDragHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Asked for only now, so the drag carries the id and title as they are when it starts.
    const Payload payload = m_payload();
    auto *mime = new QMimeData;
    mime->setText(payload.id);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(preview(payload.title));
    drag->exec(Qt::MoveAction);
}

QPixmap ChecklistDragHandle::preview(const QString &title) const
{
    const QFont font = OFont::callout();
    const QSizeF text = Painting::textSize(font, title).boundedTo(QSizeF(320, 40));
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a text of 100 by 16 at ratio 2 makes a pixmap of 248 by 64, which
    // the painter then addresses as 124 by 32.
    QPixmap pixmap((QSizeF(text.width() + 24, text.height() + 16) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, text.width() + 24, text.height() + 16);
    Painting::roundedRect(painter, box, 12, oColor(OColors::surface));
    Painting::text(painter, box.adjusted(12, 8, -12, -8), title, font, oColor(OColors::ink));
    return pixmap;
}
