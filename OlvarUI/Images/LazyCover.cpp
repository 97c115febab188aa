#include "OlvarUI/Images/LazyCover.h"

void LazyCover::forget()
{
    ++m_generation;
    m_pixmap = QPixmap();
    m_asked.reset();
}

void LazyCover::request(const std::optional<QUrl> &url, const OImageLoader::CoverShape &shape, QObject *context,
                        std::function<void()> arrived)
{
    if (!url || m_asked == shape)
        return;
    m_asked = shape;
    OImageLoader &loader = OImageLoader::shared();
    if (const auto hit = loader.cachedCover(*url, shape)) {
        m_pixmap = *hit;
        m_shape = shape;
        return;
    }
    const quint64 generation = m_generation;
    loader.cover(*url, shape, context, [this, generation, shape, arrived = std::move(arrived)](const QPixmap &made) {
        // An answer for an earlier address, or for a size left while one of the present size is
        // coming, is not shown.
        if (generation != m_generation || made.isNull() || (m_asked != shape && !m_pixmap.isNull()))
            return;
        m_pixmap = made;
        m_shape = shape;
        arrived();
    });
}
