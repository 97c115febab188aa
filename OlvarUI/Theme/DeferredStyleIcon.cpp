/*
 * Stands in for a style's standard icon and forwards painting and measuring to it. Those calls go
 * through icon(), which asks the style on first use and keeps the answer; isNull(), key() and
 * clone() do their work without loading it.
 */
#include "OlvarUI/Theme/DeferredStyleIcon.h"

#include <QPainter>

DeferredStyleIcon::DeferredStyleIcon(QStyle *style, QStyle::StandardPixmap pixmap)
    : m_style(style)
    , m_pixmap(pixmap)
{ }

const QIcon &DeferredStyleIcon::icon()
{
    // An icon already made outlives its style. If the style is gone before the first use, an empty
    // icon is stored instead and the style is not asked again.
    if (!m_icon)
        m_icon = m_style ? m_style->standardIcon(m_pixmap) : QIcon();
    return *m_icon;
}

void DeferredStyleIcon::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap DeferredStyleIcon::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap DeferredStyleIcon::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return icon().pixmap(size, scale, mode, state);
}

QSize DeferredStyleIcon::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QList<QSize> DeferredStyleIcon::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

bool DeferredStyleIcon::isNull()
{
    // Asked while a widget is built (a null icon takes no room): known without reading the file.
    return !m_style;
}

QString DeferredStyleIcon::key() const
{
    return QStringLiteral("DeferredStyleIcon");
}

QIconEngine *DeferredStyleIcon::clone() const
{
    auto *copy = new DeferredStyleIcon(m_style, m_pixmap);
    // A copy of a loaded engine starts loaded; otherwise the copy loads its own icon when first
    // used.
    copy->m_icon = m_icon;
    return copy;
}
