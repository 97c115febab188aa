/*
 * Answers Qt's two questions about a placeholder character: how much room it takes and how it is
 * painted. Both answers start from the HTML kept in the character's format and ask the controller
 * for a pixmap, a null one leading to the chip. Measuring and painting the chip rely on the same
 * font, title, symbol side and spacing, so a change to one must be matched in the other.
 */
#include "OlvarApp/Script/ScriptPlaceholderObject.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal placeholderSymbolSide = 15;

QFont chipFont()
{
    return OFont::system(13, QFont::Medium);
}

bool isFigure(const QTextFormat &format)
{
    return ScriptImageBlock::isImageFigure(format.stringProperty(ScriptText::oRaw));
}

} // namespace

ScriptPlaceholderObject::ScriptPlaceholderObject(ScriptEditorController *controller)
    : QObject(controller)
    , m_controller(controller)
{ }

QSizeF ScriptPlaceholderObject::previewSize(QSizeF image)
{
    // The floor of 1 keeps an empty size from dividing by zero. A 560 × 360 image gives min(1,
    // 0.5, 0.667), so it shows at 280 × 180.
    const qreal factor = std::min({1.0, 280 / std::max(image.width(), 1.0), 240 / std::max(image.height(), 1.0)});
    return image * factor;
}

QSizeF ScriptPlaceholderObject::chipSize(bool figure)
{
    const QFontMetricsF metrics(chipFont());
    const QString title = ScriptText::placeholderTitle(figure);
    // The 26 is the spacing drawObject uses: 10 before the symbol, 6 between symbol and title, 10
    // after the title.
    return {std::ceil(metrics.horizontalAdvance(title) + placeholderSymbolSide + 26),
            std::ceil(12 + std::max(placeholderSymbolSide, metrics.height()))};
}

QPixmap ScriptPlaceholderObject::previewFor(const QTextFormat &format) const
{
    const std::optional<QUrl> url = ScriptImageBlock::imageURL(format.stringProperty(ScriptText::oRaw));
    return url ? m_controller->preview(*url) : QPixmap();
}

QSizeF ScriptPlaceholderObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const QPixmap image = previewFor(format);
    if (!image.isNull())
        return previewSize(image.deviceIndependentSize());
    return chipSize(isFigure(format));
}

void ScriptPlaceholderObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                         const QTextFormat &format)
{
    const QPixmap image = previewFor(format);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        // The source rectangle counts the pixmap's own pixels, while intrinsicSize works from its
        // device-independent size: 400 pixels at a ratio of 2 are measured as 200 but drawn from
        // all 400.
        painter->drawPixmap(rect, image, image.rect());
        painter->restore();
        return;
    }
    const bool figure = isFigure(format);
    QColor fill = oColor(OColors::inkSecondary);
    fill.setAlphaF(0.08f);
    Painting::roundedRect(*painter, rect, 7, fill, oColor(OColors::hairline), 1);
    // Rounding keeps the symbol a whole number of units below the top: a height of 30 gives 7.5,
    // drawn as 8.
    const QRectF symbol(rect.left() + 10, rect.top() + std::round((rect.height() - placeholderSymbolSide) / 2), placeholderSymbolSide,
                        placeholderSymbolSide);
    Symbols::paint(*painter, symbol, figure ? QStringLiteral("photo") : QStringLiteral("square.on.square"),
                    oColor(OColors::inkSecondary));
    painter->setFont(chipFont());
    painter->setPen(oColor(OColors::inkSecondary));
    painter->drawText(QRectF(symbol.right() + 6, rect.top(), rect.width(), rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, ScriptText::placeholderTitle(figure));
    painter->restore();
}
