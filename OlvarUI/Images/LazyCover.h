#pragma once

#include "OlvarUI/Images/ImageLoader.h"

#include <QPixmap>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The cover of a painted component, made by the shared loader for the size it is drawn at and
// asked for only once the component is drawn, so that tiles scrolled out of sight never fetch and
// the main thread only copies pixels. After a resize the cover of the earlier size stays until the
// new one arrives; forgetting it (for a new address) drops whatever an earlier request still brings.
class LazyCover
{
public:
    const QPixmap &pixmap() const { return m_pixmap; }
    bool isNull() const { return m_pixmap.isNull(); }
    // Whether the pixmap held was made for `shape`.
    bool isReadyFor(const OImageLoader::CoverShape &shape) const { return !m_pixmap.isNull() && m_shape == shape; }

    void forget();
    // Asks once per shape, until forgotten. `arrived` runs on the main thread when the cover comes
    // later; a cover already in memory is there at once, without a call. A deleted context drops
    // the call, and the context must own this cover.
    void request(const std::optional<QUrl> &url, const OImageLoader::CoverShape &shape, QObject *context,
                 std::function<void()> arrived);

private:
    QPixmap m_pixmap;
    OImageLoader::CoverShape m_shape;
    std::optional<OImageLoader::CoverShape> m_asked;
    quint64 m_generation = 0;
};
