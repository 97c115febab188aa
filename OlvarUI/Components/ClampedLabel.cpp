#include "OlvarUI/Components/ClampedLabel.h"

#include "OlvarUI/Components/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

ClampedLabel::ClampedLabel(const QString &text, const QFont &font, OColorRef color, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void ClampedLabel::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setColor(OColorRef color)
{
    m_color = color;
    update();
}

void ClampedLabel::setStruckThrough(bool struck)
{
    m_struck = struck;
    update();
}

void ClampedLabel::setItalic(bool italic)
{
    m_font.setItalic(italic);
    updateGeometry();
    update();
}

int ClampedLabel::heightForWidth(int width) const
{
    return qCeil(TextBlock::height(m_text, m_font, width, m_maxLines));
}

QSize ClampedLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const qreal w = metrics.horizontalAdvance(m_text);
    return {qCeil(std::min<qreal>(w, 480)), heightForWidth(qCeil(std::min<qreal>(w, 480)) + 1)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {qCeil(QFontMetricsF(m_font).averageCharWidth() * 4), qCeil(QFontMetricsF(m_font).lineSpacing())};
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TextBlock::draw(painter, rect(), m_text, m_font, m_color.resolve(), m_maxLines, m_struck);
}
