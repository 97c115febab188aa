/*
 * Measures, words and draws one note's row in the list. The height and the painting both add up a
 * title line, a gap of 2, a caption line and the inset at top and bottom, so these must change
 * together. The painted row and the spoken text take time and snippet from the same helpers, and
 * the caller passes the current time in.
 */
#include "OlvarApp/Notes/NoteRow.h"

#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace NoteRow {

namespace {

QFont titleFont()
{
    return OFont::system(14, QFont::Medium);
}

} // namespace

qreal height()
{
    // A title line of 17 and a caption line of 13 give 17 + 2 + 13 + 2 * 8 = 48; a fraction is
    // rounded up so that the row is never shorter than its content.
    const qreal lines = QFontMetricsF(titleFont()).height() + 2 + QFontMetricsF(OFont::caption()).height();
    return std::ceil(lines + 2 * inset);
}

QString timeText(const PlannerNote &note, const QDateTime &now)
{
    return RelativeDate::sinceTimestamp(note.updatedAt, now, QLocale().name());
}

QString accessibleText(const PlannerNote &note, const QDateTime &now)
{
    QStringList parts{note.displayTitle()};
    if (note.isPinned)
        parts << QStringLiteral("Pinned");
    // Empty parts are left out, so the joined text has no stray commas: a pinned note with no time
    // reads as title, "Pinned", snippet.
    if (const QString time = timeText(note, now); !time.isEmpty())
        parts << time;
    if (const QString snippet = NotesRules::snippet(note.body); !snippet.isEmpty())
        parts << snippet.left(120);
    return parts.join(QStringLiteral(", "));
}

void paint(QPainter &painter, const QRectF &rect, const PlannerNote &note, bool active, bool hovering,
           const QDateTime &now)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (active || hovering) {
        QColor wash = oColor(OColors::ink);
        // An open note that is also hovered gets the stronger wash.
        wash.setAlphaF(active ? 0.08f : 0.04f);
        Painting::roundedRect(painter, rect, 12, wash);
    }
    const QRectF content = rect.adjusted(inset, inset, -inset, -inset);
    qreal right = content.right();
    if (note.isPinned) {
        const qreal side = Symbols::boxSize(10);
        Symbols::paint(painter, QRectF(right - side, content.center().y() - side / 2, side, side),
                       QStringLiteral("pin.fill"), oColor(OColors::inkTertiary));
        // Both text lines end at this edge, so neither runs under the pin.
        right -= side + 8;
    }
    const QFont title = titleFont();
    const qreal titleHeight = QFontMetricsF(title).height();
    Painting::text(painter, QRectF(content.left(), content.top(), right - content.left(), titleHeight),
                   note.displayTitle(), title, oColor(OColors::ink));

    const QFont caption = OFont::caption();
    const QRectF line(content.left(), content.top() + titleHeight + 2, right - content.left(),
                      QFontMetricsF(caption).height());
    // The time keeps its room; the snippet takes what is left.
    const QString time = timeText(note, now);
    qreal x = line.left();
    const qreal timeWidth = std::min(Painting::textSize(caption, time).width(), line.width());
    Painting::text(painter, QRectF(x, line.top(), timeWidth, line.height()), time, caption,
                   oColor(OColors::inkTertiary));
    x += timeWidth;
    const QString snippet = NotesRules::snippet(note.body);
    if (!snippet.isEmpty()) {
        x += 4;
        const QString dot = QStringLiteral("\u00B7");
        const qreal dotWidth = Painting::textSize(caption, dot).width();
        Painting::text(painter, QRectF(x, line.top(), dotWidth, line.height()), dot, caption,
                       oColor(OColors::inkTertiary));
        x += dotWidth + 4;
        if (x < line.right())
            Painting::text(painter, QRectF(x, line.top(), line.right() - x, line.height()), snippet.left(400),
                           caption, oColor(OColors::inkSecondary));
    }
    painter.restore();
}

} // namespace NoteRow
