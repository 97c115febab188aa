#pragma once

#include <QPixmap>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// The picture of a painted component, asked of the shared loader only once the component is
// drawn, so that tiles scrolled out of sight never fetch. Forgetting it (for a new address) drops
// whatever the earlier request still brings.
class LazyPicture
{
public:
    const QPixmap &pixmap() const { return m_pixmap; }
    bool isNull() const { return m_pixmap.isNull(); }

    void forget();
    // Asks once for the address, until forgotten. `arrived` runs on the main thread when the
    // picture comes later; a picture already in memory is there at once, without a call. A
    // deleted context drops the call.
    void request(const std::optional<QUrl> &url, QObject *context, std::function<void()> arrived);

private:
    QPixmap m_pixmap;
    bool m_requested = false;
    quint64 m_generation = 0;
};
