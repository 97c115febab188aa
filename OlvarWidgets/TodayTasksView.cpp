/*
 * Paints today's tasks, either as one big count or as a list of rows with checkboxes. Each paint
 * reduces the entry to a Content value with contentOf, then hands it to paintSmall or paintList,
 * so the drawing code does not look at the snapshot itself. Both layouts start with paintHeader,
 * reserve room at the bottom through overdueHeight and finish with paintOverdue. Clickable areas
 * are collected as hotspots while painting, which keeps them in line with what was drawn.
 */
#include "OlvarWidgets/TodayTasksView.h"

#include "OlvarWidgets/WidgetPieces.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace {
// The list asks for a colour only from priority 1 upwards, so there the default serves values
// above 3.
QColor priorityColor(int priority)
{
    switch (priority) {
    case 1:
        return oColor(WidgetPieces::standardYellow);
    case 2:
        return oColor(WidgetPieces::standardOrange);
    case 3:
        return oColor(OColors::priorityHigh);
    default:
        return oColor(OColors::inkTertiary);
    }
}
} // namespace

TodayTasksView::TodayTasksView(WidgetFamily family, QWidget *parent)
    : WidgetView(WidgetKind::TodayTasks, family, parent)
{ }

TodayTasksView::Content TodayTasksView::contentOf(const OlvarEntry &entry, WidgetFamily family)
{
    Content c;
    // An entry for another day, or one without a snapshot, returns here with zero counts and no
    // rows. Both layouts then fall through to their empty text, and no progress or overdue line
    // appears.
    c.usable = entry.isToday && entry.snapshot;
    if (!c.usable)
        return c;
    const WidgetSnapshot &s = *entry.snapshot;
    c.openCount = s.openCount;
    c.doneCount = s.doneCount;
    c.overdueCount = s.overdueCount;
    QList<WidgetSnapshot::Todo> open;
    QList<WidgetSnapshot::Todo> completed;
    // Splitting into two lists keeps the snapshot's order within each group.
    for (const WidgetSnapshot::Todo &t : s.todayTodos)
        (t.isCompleted ? completed : open).append(t);
    c.hasOpenTask = !open.isEmpty();
    if (c.hasOpenTask)
        c.firstOpenTitle = open.constFirst().title;
    // Open tasks go first, so the row limit cuts completed ones before it cuts an open one.
    c.rows = (open + completed).mid(0, rowLimit(family));
    const qsizetype openRows = std::count_if(c.rows.cbegin(), c.rows.cend(), [](const auto &t) { return !t.isCompleted; });
    // Only open tasks count as left out. In the medium family, five open and two completed tasks
    // give three open rows and moreOpen 2; two open and four completed give two open rows, one
    // completed row and moreOpen 0.
    c.moreOpen = int(open.size() - openRows);
    return c;
}

QString TodayTasksView::progressText(const Content &c)
{
    // Summed in 64 bits so that two large counts cannot overflow int. Two done and three open make
    // "2/5"; a total of 0 gives no text.
    const qint64 total = qint64(c.doneCount) + c.openCount;
    if (!c.usable || total < 1)
        return {};
    const QLocale locale;
    return tr("%1/%2").arg(locale.toString(c.doneCount), locale.toString(total));
}

QString TodayTasksView::emptyText(const Content &c, WidgetFamily family)
{
    // The "all done" wording needs at least one finished task, so an empty day and an unusable
    // entry both read as nothing planned.
    const bool allDone = c.usable && c.doneCount >= 1;
    if (family == WidgetFamily::Small)
        return allDone ? tr("All done \U0001F389") : tr("Nothing today");
    return allDone ? tr("All done for today \U0001F389") : tr("Nothing scheduled today");
}

std::optional<QUrl> TodayTasksView::contentLink() const
{
    // Only the small family is one link; in the list a click off the checkboxes does nothing.
    if (family() == WidgetFamily::Small)
        return WidgetLinks::tasks();
    return std::nullopt;
}

// Returns the eyebrow's height, from which the callers place their content. The progress text
// shares that band, aligned right.
qreal TodayTasksView::paintHeader(QPainter &painter, const QRectF &content, const Content &c)
{
    const qreal height = WidgetPieces::eyebrow(painter, content, QStringLiteral("TODAY"));
    if (const QString progress = progressText(c); !progress.isEmpty())
        Painting::text(painter, QRectF(content.left(), content.top(), content.width(), height), progress,
                       WidgetPieces::font(11, QFont::DemiBold), oColor(OColors::inkSecondary),
                       Qt::AlignRight | Qt::AlignVCenter);
    return height;
}

// Zero means there is no overdue line. The layouts use this height to reserve space and
// paintOverdue uses it to draw, so the two must keep sharing it or the line could run into the
// content above.
qreal TodayTasksView::overdueHeight(const Content &c) const
{
    return c.usable && c.overdueCount >= 1 ? QFontMetricsF(WidgetPieces::font(11, QFont::Medium)).height() : 0;
}

void TodayTasksView::paintOverdue(QPainter &painter, const QRectF &content, const Content &c,
                                  QList<Hotspot> &hotspots)
{
    const qreal height = overdueHeight(c);
    if (height <= 0)
        return;
    const QFont textFont = WidgetPieces::font(11, QFont::Medium);
    const QString text = tr("%1 overdue").arg(QLocale().toString(c.overdueCount));
    const qreal symbol = Symbols::boxSize(10);
    const QColor tint = oColor(OColors::priorityHigh);
    const qreal top = content.bottom() - height;
    Symbols::paint(painter, QRectF(content.left(), top + (height - symbol) / 2, symbol, symbol),
                   QStringLiteral("exclamationmark.circle"), tint);
    // The text gets what is left beside the symbol and its gap of 4. The capped width also sizes
    // the hotspot, so the clickable area ends with the text instead of spanning the whole line.
    const qreal textWidth = qMin(QFontMetricsF(textFont).horizontalAdvance(text), content.width() - symbol - 4);
    const QRectF textRect(content.left() + symbol + 4, top, textWidth, height);
    Painting::text(painter, textRect, text, textFont, tint);
    // In the list families contentLink gives nothing, so there this hotspot is the link to the
    // task list.
    hotspots.append({QRectF(content.left(), top, symbol + 4 + textWidth, height), text, WidgetLinks::tasks(), {}});
}

void TodayTasksView::paintSmall(QPainter &painter, const QRectF &content, const Content &c, QList<Hotspot> &hotspots)
{
    constexpr qreal spacing = 6;
    const qreal top = content.top() + paintHeader(painter, content, c) + spacing;
    const qreal overdue = overdueHeight(c);
    // The gap is reserved only together with an overdue line; without one the content may use the
    // full height.
    const qreal bottom = content.bottom() - (overdue > 0 ? overdue + spacing : 0);
    const QLocale locale;
    if (c.usable && c.openCount != 0) {
        const QFont numberFont = WidgetPieces::font(34, QFont::Bold);
        const QFont unitFont = WidgetPieces::font(13, QFont::Medium);
        const QFont titleFont = WidgetPieces::font(12);
        const QFontMetricsF numberMetrics(numberFont);
        // The count comes from the snapshot's counter and the title from its task list, so a
        // number can appear without a title. The title then takes neither height nor spacing.
        const qreal titleHeight = c.hasOpenTask
            ? WidgetPieces::wrappedHeight(c.firstOpenTitle, titleFont, content.width(), 2)
            : 0;
        const qreal blockHeight = numberMetrics.height() + (c.hasOpenTask ? spacing + titleHeight : 0);
        // Centres the block in the free space. With 100 available and a block of 80 it moves down
        // by 10; a block of 120 would give -10, which the clamp turns into 0 so that it does not
        // climb over the header.
        const qreal y = top + qMax(0.0, (bottom - top - blockHeight) / 2);
        const QString number = locale.toString(c.openCount);
        // The cap at 70% of the width leaves room for the unit when the number is long.
        const qreal numberWidth = qMin(numberMetrics.horizontalAdvance(number), content.width() * 0.7);
        Painting::text(painter, QRectF(content.left(), y, numberWidth, numberMetrics.height()), number, numberFont,
                       oColor(OColors::ink));
        // The unit shares the number's baseline.
        const QFontMetricsF unitMetrics(unitFont);
        // Top alignment plus this offset puts both texts on one line: with y at 40 and a number
        // ascent of 32 the baseline is 72, and a unit ascent of 12 starts the unit at 60.
        const qreal baseline = y + numberMetrics.ascent();
        const QRectF unit(content.left() + numberWidth + 4, baseline - unitMetrics.ascent(),
                          content.width() - numberWidth - 4, unitMetrics.height());
        Painting::text(painter, unit, c.openCount == 1 ? tr("task") : tr("tasks"), unitFont,
                       oColor(OColors::inkSecondary), Qt::AlignLeft | Qt::AlignTop);
        if (c.hasOpenTask)
            WidgetPieces::wrappedText(painter,
                                      QRectF(content.left(), y + numberMetrics.height() + spacing, content.width(),
                                             titleHeight),
                                      c.firstOpenTitle, titleFont, oColor(OColors::inkSecondary), 2);
    } else {
        Painting::text(painter, QRectF(content.left(), top, content.width(), bottom - top),
                       emptyText(c, WidgetFamily::Small), WidgetPieces::font(15, QFont::DemiBold),
                       oColor(OColors::ink), Qt::AlignLeft | Qt::AlignVCenter);
    }
    paintOverdue(painter, content, c, hotspots);
}

void TodayTasksView::paintList(QPainter &painter, const QRectF &content, const Content &c, QList<Hotspot> &hotspots)
{
    constexpr qreal spacing = 7;
    const qreal top = content.top() + paintHeader(painter, content, c) + spacing;
    const qreal overdue = overdueHeight(c);
    const qreal bottom = content.bottom() - (overdue > 0 ? overdue + spacing : 0);
    if (c.rows.isEmpty()) {
        Painting::text(painter, QRectF(content.left(), top, content.width(), bottom - top), emptyText(c, family()),
                       WidgetPieces::font(13, QFont::Medium), oColor(OColors::inkSecondary),
                       Qt::AlignLeft | Qt::AlignVCenter);
        paintOverdue(painter, content, c, hotspots);
        return;
    }
    const QFont titleFont = WidgetPieces::font(13);
    const qreal box = Symbols::boxSize(15);
    // The taller of checkbox and text sets the row height, and the checkbox is centred within it.
    const qreal rowHeight = qMax(box, QFontMetricsF(titleFont).height());
    qreal y = top;
    for (const WidgetSnapshot::Todo &todo : c.rows) {
        const QRectF check(content.left(), y + (rowHeight - box) / 2, box, box);
        Symbols::paint(painter, check,
                       todo.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                       oColor(todo.isCompleted ? OColors::inkTertiary : OColors::inkSecondary));
        // The clickable area reaches 4 beyond the symbol on each side. It carries the task's id
        // and its drawn state with an empty link, whereas the overdue hotspot carries a link and
        // no id.
        hotspots.append({check.adjusted(-4, -4, 4, 4),
                         todo.isCompleted ? tr("Mark \u201C%1\u201D as not done").arg(todo.title)
                                          : tr("Complete \u201C%1\u201D").arg(todo.title),
                         {}, todo.id, todo.isCompleted});
        qreal x = check.right() + 8;
        if (!todo.isCompleted && todo.priority >= 1) {
            // Save and restore keep the dot's pen and brush from leaking into the next drawing
            // calls.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(priorityColor(todo.priority));
            painter.drawEllipse(QRectF(x, y + rowHeight / 2 - 3, 6, 6));
            painter.restore();
            // The dot's 6 and a gap of 8 push the title right by 14. Rows without a dot start
            // their title straight after the checkbox.
            x += 6 + 8;
        }
        const QRectF titleRect(x, y, content.right() - x, rowHeight);
        QFont font = titleFont;
        font.setStrikeOut(todo.isCompleted);
        Painting::text(painter, titleRect, todo.title, font,
                       oColor(todo.isCompleted ? OColors::inkTertiary : OColors::ink));
        y += rowHeight + spacing;
    }
    // y already includes the spacing after the last row, so this line needs no gap of its own.
    if (c.moreOpen > 0) {
        const QFont moreFont = WidgetPieces::font(11);
        Painting::text(painter, QRectF(content.left(), y, content.width(), QFontMetricsF(moreFont).height()),
                       tr("+%1 more").arg(QLocale().toString(c.moreOpen)), moreFont, oColor(OColors::inkTertiary));
    }
    paintOverdue(painter, content, c, hotspots);
}

void TodayTasksView::paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &hotspots)
{
    const Content c = contentOf(entry(), family());
    if (family() == WidgetFamily::Small)
        paintSmall(painter, content, c, hotspots);
    else
        paintList(painter, content, c, hotspots);
}
