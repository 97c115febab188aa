#include "OlvarUI/Components/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace {

struct Lines
{
    QStringList texts;
    qreal lineHeight = 0;
};

Lines wrap(const QString &text, const QFont &font, qreal width, int maxLines)
{
    Lines out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.lineSpacing();
    QString flat = text;
    flat.replace(QChar::LineFeed, QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const int shown = std::min<int>(maxLines, int(ranges.size()));
    for (int i = 0; i < shown; ++i) {
        QString piece = flat.mid(ranges.at(i).first, ranges.at(i).second);
        if (i == shown - 1 && shown < ranges.size())
            piece = metrics.elidedText(flat.mid(ranges.at(i).first).replace(QChar::LineSeparator, u' '), Qt::ElideRight,
                                       width);
        out.texts.append(piece.remove(QChar::LineSeparator).trimmed());
    }
    return out;
}

} // namespace

namespace TextBlock {

qreal height(const QString &text, const QFont &font, qreal width, int maxLines)
{
    const Lines lines = wrap(text, font, width, maxLines);
    return std::max<qsizetype>(1, lines.texts.size()) * lines.lineHeight;
}

void draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
          int maxLines, bool struckThrough)
{
    const Lines lines = wrap(text, font, rect.width(), maxLines);
    QFont shown = font;
    shown.setStrikeOut(struckThrough);
    painter.save();
    painter.setFont(shown);
    painter.setPen(color);
    qreal y = rect.top();
    for (const QString &line : lines.texts) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), lines.lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lines.lineHeight;
    }
    painter.restore();
}

} // namespace TextBlock
