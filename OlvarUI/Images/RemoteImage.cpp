#include "OlvarUI/Images/RemoteImage.h"

#include "OlvarUI/Images/ImageLoader.h"

#include <QPainter>

ORemoteImage::ORemoteImage(std::optional<QUrl> url, ContentMode mode, QWidget *placeholder, QWidget *failure,
                           QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_mode(mode)
    , m_placeholder(placeholder)
    , m_failure(failure)
{
    for (QWidget *child : {placeholder, failure}) {
        // Reparenting hands the widget to this one, which deletes it with its other children;
        // either may be null.
        if (child)
            child->setParent(this);
    }
    refresh();
    load();
}

void ORemoteImage::setUrl(std::optional<QUrl> url)
{
    if (url == m_url)
        return;
    m_url = std::move(url);
    ++m_generation; // the old load, if any, no longer writes here
    load();
    refresh();
}

void ORemoteImage::load()
{
    if (!m_url)
        return;
    if (const auto hit = OImageLoader::shared().cached(*m_url)) {
        m_image = *hit;
        refresh();
        return;
    }
    m_image = QPixmap();
    m_failed = false;
    // The state is reset and the number taken before image() is called, because the loader may
    // answer within that call, as it does for an address it cannot fetch.
    const quint64 generation = ++m_generation;
    OImageLoader::shared().image(*m_url, this, [this, generation](const QPixmap &pixmap) {
        if (generation != m_generation)
            return;
        if (pixmap.isNull())
            m_failed = true;
        else
            m_image = pixmap;
        refresh();
    });
}

void ORemoteImage::refresh()
{
    const bool showImage = !m_image.isNull();
    // A picture wins over a failure, and the placeholder shows only when neither applies.
    const bool showFailure = !showImage && (m_failed || !m_url);
    if (m_placeholder)
        m_placeholder->setVisible(!showImage && !showFailure);
    if (m_failure)
        m_failure->setVisible(showFailure);
    for (QWidget *child : {m_placeholder.data(), m_failure.data()}) {
        if (child)
            child->setGeometry(rect());
    }
    update();
    emit stateChanged();
}

QRectF ORemoteImage::placement(const QSizeF &size, const QRectF &bounds, ContentMode mode)
{
    // An empty size has no aspect ratio to keep.
    if (size.isEmpty())
        return bounds;
    // A 400 by 300 picture in 100 by 100 bounds at the origin becomes 100 by 75 at y 12.5 for Fit,
    // and about 133 by 100 at x -16.7 for Fill.
    const QSizeF scaled
        = size.scaled(bounds.size(), mode == ContentMode::Fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return {bounds.center().x() - scaled.width() / 2, bounds.center().y() - scaled.height() / 2, scaled.width(),
            scaled.height()};
}

void ORemoteImage::resizeEvent(QResizeEvent *)
{
    for (QWidget *child : {m_placeholder.data(), m_failure.data()}) {
        if (child)
            child->setGeometry(rect());
    }
}

void ORemoteImage::showEvent(QShowEvent *)
{
    refresh();
}

void ORemoteImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(placement(m_image.size(), rect(), m_mode), m_image, QRectF(m_image.rect()));
}
