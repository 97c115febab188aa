#include "OlvarUI/Components/ClampedLabel.h"

#include "OlvarUI/Components/TextBlock.h"

#include <QCache>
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
    // A list shows its rows anew on every change: an unchanged text asks for no new layout.
    if (text == m_text)
        return;
    m_text = text;
    forgetMeasures();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setColor(OColorRef color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ClampedLabel::setStruckThrough(bool struck)
{
    if (struck == m_struck)
        return;
    m_struck = struck;
    update();
}

void ClampedLabel::setItalic(bool italic)
{
    if (italic == m_font.italic())
        return;
    m_font.setItalic(italic);
    forgetFont();
    updateGeometry();
    update();
}

void ClampedLabel::forgetMeasures()
{
    m_measuredWidth = -1;
    m_advance = -1;
}

void ClampedLabel::forgetFont()
{
    m_fontKey.clear();
    forgetMeasures();
}

int ClampedLabel::heightForWidth(int width) const
{
    // Layouts ask again and again at the same width; the text's wrapping is looked up only when
    // the width or the text changed.
    if (width != m_measuredWidth) {
        m_measuredHeight = qCeil(TextBlock::height(m_text, m_font, width, m_maxLines));
        m_measuredWidth = width;
    }
    return m_measuredHeight;
}

QSize ClampedLabel::sizeHint() const
{
    if (m_advance < 0) {
        // Rows shown anew in a list bring back texts seen a moment ago, in a few fonts: each
        // text's unwrapped width is shaped once, and only as far as the widest hint reaches.
        thread_local QCache<QString, qreal> advances(4000);
        if (m_fontKey.isEmpty())
            m_fontKey = m_font.key();
        const QString key = m_fontKey + QChar(0x1f) + m_text;
        if (const qreal *known = advances.object(key)) {
            m_advance = *known;
        } else {
            m_advance = TextBlock::advanceUpTo(m_text, m_font, widestHint);
            advances.insert(key, new qreal(m_advance));
        }
        // A text wider than the hint wraps there anyway, as a layout asks it at the hint's width;
        // a narrower one gets a pixel more, so that rounding never wraps its single line.
        const int w = qCeil(std::min<qreal>(m_advance, widestHint));
        m_hint = {w, qCeil(TextBlock::height(m_text, m_font, m_advance > widestHint ? w : w + 1, m_maxLines))};
    }
    return m_hint;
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
