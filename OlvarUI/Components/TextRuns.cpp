/*
 * Draws several strings as one wrapping paragraph. Sizing and painting both go through layOut,
 * which builds the QTextLayout afresh from the runs, so the height given for a width fits what is
 * painted at that width. Colours are looked up during that layout too, so a repaint picks up the
 * current ones.
 */
#include "OlvarUI/Components/TextRuns.h"

#include "OlvarUI/Theme/Theme.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

TextRuns::TextRuns(QList<Run> runs, QFont font, QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(runs))
    , m_font(std::move(font))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString TextRuns::text() const
{
    QString all;
    for (const Run &run : m_runs)
        all += run.text;
    return all;
}

qreal TextRuns::layOut(QTextLayout &layout, qreal width) const
{
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const Run &run : m_runs) {
        QTextLayout::FormatRange range;
        // Positions count into the string that text() joins: runs of 3 and 5 characters cover 0 to
        // 3 and 3 to 8. A separator added in text() would shift the later formats.
        range.start = start;
        range.length = int(run.text.size());
        range.format.setForeground(oColor(run.color));
        if (run.semibold)
            range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
        start += int(run.text.size());
    }
    layout.setText(text());
    layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int TextRuns::heightForWidth(int width) const
{
    QTextLayout layout;
    // Rounded up, so 33.2 gives 34 and the last line keeps its full height.
    return qCeil(layOut(layout, width));
}

QSize TextRuns::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void TextRuns::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}
