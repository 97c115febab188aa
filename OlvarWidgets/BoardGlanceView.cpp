/*
 * Paints a summary of a board: a heading, the board's title, then card counts. An empty list of
 * counts gives a short notice; otherwise the small family shows one total and the medium one a
 * column per stage. Each part is placed under the one before by moving y down, and the numbers are
 * centred in the height that remains. The data comes from the entry's snapshot, which has to be
 * present when painting.
 */
#include "OlvarWidgets/BoardGlanceView.h"

#include "OlvarWidgets/WidgetPieces.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

// A family other than Small becomes Medium, so paintContent() has just two layouts to choose from.
BoardGlanceView::BoardGlanceView(WidgetFamily family, QWidget *parent)
    : WidgetView(WidgetKind::BoardGlance, family == WidgetFamily::Small ? family : WidgetFamily::Medium, parent)
{ }

QString BoardGlanceView::boardLine(const WidgetSnapshot &snapshot)
{
    return snapshot.boardTitle.value_or(QStringLiteral("Pipeline"));
}

int BoardGlanceView::pipelineTotal(const OlvarEntry &entry)
{
    // An entry without a snapshot counts as 0.
    int total = 0;
    if (entry.snapshot)
        for (const WidgetSnapshot::StatusCount &c : entry.snapshot->boardCounts)
            total += c.count;
    return total;
}

void BoardGlanceView::paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &)
{
    constexpr qreal spacing = 8;
    const WidgetSnapshot &snapshot = *entry().snapshot;
    qreal y = content.top() + WidgetPieces::eyebrow(painter, content, QStringLiteral("BOARD")) + spacing;
    const QFont lineFont = WidgetPieces::font(15, QFont::DemiBold);
    const qreal lineHeight = QFontMetricsF(lineFont).height();
    Painting::text(painter, QRectF(content.left(), y, content.width(), lineHeight), boardLine(snapshot), lineFont,
                   oColor(OColors::ink));
    y += lineHeight + spacing;
    // The stage area sits centred in what is left below the board line.
    const QRectF area(content.left(), y, content.width(), content.bottom() - y);
    const QLocale locale;
    // Leaving here on an empty list also keeps the division by columns.size() below from a zero
    // count, given a maxColumns of at least 1.
    if (snapshot.boardCounts.isEmpty()) {
        Painting::text(painter, area, tr("No cards yet"), WidgetPieces::font(12), oColor(OColors::inkSecondary),
                       Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    if (family() == WidgetFamily::Small) {
        const int total = pipelineTotal(entry());
        const QFont numberFont = WidgetPieces::font(30, QFont::Bold);
        const QFont captionFont = WidgetPieces::font(11);
        const qreal numberHeight = QFontMetricsF(numberFont).height();
        const qreal captionHeight = QFontMetricsF(captionFont).height();
        // Half the spare height goes above: in an area 70 high, a number of 36 and a caption of 14
        // leave 20, so the block starts 10 down.
        const qreal top = area.top() + (area.height() - numberHeight - captionHeight) / 2;
        Painting::text(painter, QRectF(area.left(), top, area.width(), numberHeight), locale.toString(total),
                       numberFont, oColor(OColors::ink));
        Painting::text(painter, QRectF(area.left(), top + numberHeight, area.width(), captionHeight),
                       total == 1 ? tr("card in pipeline") : tr("cards in pipeline"), captionFont,
                       oColor(OColors::inkSecondary));
        return;
    }
    // mid() stops at the end of a shorter list. Stages past maxColumns are left out here, while
    // the small layout's total counts them.
    const QList<WidgetSnapshot::StatusCount> columns = snapshot.boardCounts.mid(0, maxColumns);
    const QFont countFont = WidgetPieces::font(19, QFont::Bold);
    const QFont labelFont = WidgetPieces::font(9, QFont::Medium);
    const qreal countHeight = QFontMetricsF(countFont).height();
    const qreal labelHeight = QFontMetricsF(labelFont).height();
    const qreal top = area.top() + (area.height() - countHeight - 3 - labelHeight) / 2;
    // The columns share the full width evenly: three in 300 take 100 each, at offsets 0, 100 and
    // 200.
    const qreal width = area.width() / columns.size();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QRectF column(area.left() + i * width, top, width, countHeight + 3 + labelHeight);
        Painting::text(painter, QRectF(column.left(), column.top(), width, countHeight),
                       locale.toString(columns[i].count), countFont, oColor(OColors::ink), Qt::AlignCenter);
        // The label lies 3 below its count, the same 3 that the centring of top allows for.
        WidgetPieces::shrinkingText(painter, QRectF(column.left(), column.top() + countHeight + 3, width, labelHeight),
                                    columns[i].label, labelFont, oColor(OColors::inkSecondary), labelMinimumScale,
                                    Qt::AlignCenter);
    }
}
