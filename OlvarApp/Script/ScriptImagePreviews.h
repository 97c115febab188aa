#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QUrl>

#include <list>

// A small picture of an image figure for the editor: at most 640 pixels on its longer side, turned
// upright. Only the formats a script image may be are decoded, judged by content; anything else,
// or bytes that do not decode, give a null image. Any thread.
QImage scriptImageThumbnail(const QByteArray &data);

// The previews of script figures by image address, shared by every editor of the run: a figure
// seen once shows at once in any card. Bounded in count and in pixel bytes; the least recently
// used go first. Main thread only.
class ScriptPreviewCache
{
public:
    static ScriptPreviewCache &shared();

    static constexpr int countLimit = 40;
    static constexpr qint64 costLimit = 32LL * 1024 * 1024;
    static constexpr int thumbnailMaxSide = 640;

    QImage find(const QUrl &url);
    void insert(const QUrl &url, const QImage &image);
    static qint64 costOf(const QImage &image);

    qsizetype count() const { return m_images.size(); }
    qint64 cost() const { return m_cost; }
    void clear();

private:
    ScriptPreviewCache() = default;

    // Most recently used at the front.
    std::list<QUrl> m_order;
    QHash<QUrl, std::pair<QImage, std::list<QUrl>::iterator>> m_images;
    qint64 m_cost = 0;
};
