/*
 * Holds one picture, taken from the shared loader at once or through a later callback.
 */
#include "OlvarUI/Images/LazyPicture.h"

#include "OlvarUI/Images/ImageLoader.h"

void LazyPicture::forget()
{
    // Callbacks of earlier requests carry the old number and are ignored.
    ++m_generation;
    m_pixmap = QPixmap();
    m_requested = false;
}

void LazyPicture::request(const std::optional<QUrl> &url, QObject *context, std::function<void()> arrived)
{
    if (m_requested)
        return;
    // Set before the address is checked, so a request without one also counts: call forget()
    // before asking for a later address.
    m_requested = true;
    if (!url)
        return;
    if (const auto hit = OImageLoader::shared().cached(*url)) {
        m_pixmap = *hit;
        return;
    }
    const quint64 generation = m_generation;
    // The context owns this picture: while it lives, so does `this`.
    OImageLoader::shared().image(*url, context,
                                 [this, generation, arrived = std::move(arrived)](const QPixmap &pixmap) {
                                     if (generation != m_generation || pixmap.isNull())
                                         return;
                                     m_pixmap = pixmap;
                                     arrived();
                                 });
}
