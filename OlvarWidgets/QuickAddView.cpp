/*
 * Paints the small tile that opens the new-task form: a plus symbol at the top left, the title and
 * a status line at the bottom. The entry is read at paint time, and it only affects the status
 * line. The link comes from contentLink, so painting adds no hotspots.
 */
#include "OlvarWidgets/QuickAddView.h"

#include "OlvarWidgets/WidgetPieces.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>

QuickAddView::QuickAddView(QWidget *parent)
    : WidgetView(WidgetKind::QuickAdd, WidgetFamily::Small, parent)
{ }

QString QuickAddView::statusLine(const OlvarEntry &entry)
{
    // A count from another day's entry is never shown: a missing snapshot, a different day and
    // zero open tasks all end in the same fallback text.
    if (entry.isToday && entry.snapshot && entry.snapshot->openCount != 0)
        return tr("%1 open today").arg(entry.snapshot->openCount);
    return tr("Nothing today yet");
}

void QuickAddView::paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &)
{
    const qreal symbol = Symbols::boxSize(30);
    Symbols::paint(painter, QRectF(content.topLeft(), QSizeF(symbol, symbol)), QStringLiteral("plus.circle.fill"),
                   oColor(OColors::ink));
    const QFont statusFont = WidgetPieces::font(11);
    const QFont titleFont = WidgetPieces::font(17, QFont::DemiBold);
    const qreal statusHeight = QFontMetricsF(statusFont).height();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    // The lines are stacked upwards from the bottom edge, so the title needs the status line's top
    // first. With a bottom of 154 and heights of 14 and 22, the status starts at 140 and the title
    // at 110.
    const QRectF status(content.left(), content.bottom() - statusHeight, content.width(), statusHeight);
    const QRectF title(content.left(), status.top() - 8 - titleHeight, content.width(), titleHeight);
    Painting::text(painter, title, tr("New task"), titleFont, oColor(OColors::ink));
    Painting::text(painter, status, statusLine(entry()), statusFont, oColor(OColors::inkSecondary));
}
