#include "OlvarApp/Script/ScriptImagePreviews.h"

#include "OlvarData/ScriptImages/ImageContent.h"
#include "OlvarData/ScriptImages/ImageDecoding.h"
#include "OlvarData/ScriptImages/PlannerImageUpload.h"
#include "OlvarUI/Images/ImageLoader.h"

QImage scriptImageThumbnail(const QByteArray &data)
{
    const std::optional<QByteArray> format = ImageContent::allowedFormat(data);
    if (!format)
        return {};
    return ImageDecoding::upright(data, *format, ScriptPreviews::thumbnailMaxSide, PlannerImageUpload::pixelLimit);
}

namespace ScriptPreviews {

namespace {

// The loader's own entries are named by their address; a preview went through stricter reading
// (content-checked formats, no redirects) and must not be mistaken for a cover of the same address.
QString nameOf(const QUrl &url)
{
    return QStringLiteral("script-figure:") + url.toString();
}

} // namespace

QPixmap find(const QUrl &url)
{
    return OImageLoader::shared().kept(nameOf(url)).value_or(QPixmap());
}

void keep(const QUrl &url, const QImage &image)
{
    if (!image.isNull())
        OImageLoader::shared().keep(nameOf(url), QPixmap::fromImage(image));
}

} // namespace ScriptPreviews
