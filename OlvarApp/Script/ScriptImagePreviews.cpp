#include "OlvarApp/Script/ScriptImagePreviews.h"

#include "OlvarData/ScriptImages/ImageContent.h"
#include "OlvarData/ScriptImages/ImageDecoding.h"
#include "OlvarData/ScriptImages/PlannerImageUpload.h"

QImage scriptImageThumbnail(const QByteArray &data)
{
    const std::optional<QByteArray> format = ImageContent::allowedFormat(data);
    if (!format)
        return {};
    return ImageDecoding::upright(data, *format, ScriptPreviewCache::thumbnailMaxSide, PlannerImageUpload::pixelLimit);
}

ScriptPreviewCache &ScriptPreviewCache::shared()
{
    static ScriptPreviewCache cache;
    return cache;
}

qint64 ScriptPreviewCache::costOf(const QImage &image)
{
    return qint64(image.width()) * image.height() * 4;
}

QImage ScriptPreviewCache::find(const QUrl &url)
{
    const auto found = m_images.find(url);
    if (found == m_images.end())
        return {};
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->first;
}

void ScriptPreviewCache::insert(const QUrl &url, const QImage &image)
{
    if (image.isNull())
        return;
    if (const auto found = m_images.find(url); found != m_images.end()) {
        m_cost -= costOf(found->first);
        m_order.erase(found->second);
        m_images.erase(found);
    }
    const qint64 cost = costOf(image);
    if (cost > costLimit)
        return;
    m_order.push_front(url);
    m_images.insert(url, {image, m_order.begin()});
    m_cost += cost;
    while (m_images.size() > countLimit || m_cost > costLimit) {
        const QUrl oldest = m_order.back();
        m_order.pop_back();
        m_cost -= costOf(m_images.value(oldest).first);
        m_images.remove(oldest);
    }
}

void ScriptPreviewCache::clear()
{
    m_order.clear();
    m_images.clear();
    m_cost = 0;
}
