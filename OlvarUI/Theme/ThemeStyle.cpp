/*
 * Wraps a base style and steps in at two points: the frame of popup windows and the overflow icons
 * of toolbars. Other primitives and icons go on to the base through QProxyStyle.
 */
#include "OlvarUI/Theme/ThemeStyle.h"

#include "OlvarUI/Theme/DeferredStyleIcon.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

ThemeStyle::ThemeStyle(QStyle *base)
    : QProxyStyle(base)
{ }

bool ThemeStyle::isPopover(const QWidget *widget)
{
    // A combo box's list is a popup too, but Fusion draws it as a menu panel, fill and all.
    return widget && widget->isWindow() && widget->windowType() == Qt::Popup
        && !widget->inherits("QComboBoxPrivateContainer");
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element == PE_Frame && isPopover(widget)) {
        painter->save();
        QPen edge(oColor(OColors::sheetEdge));
        // A cosmetic pen keeps its width under any painter scaling.
        edge.setCosmetic(true);
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        // An outline one pixel wide covers one pixel more than its rectangle's size, so a 100 by
        // 40 frame is drawn as 99 by 39 to keep the right and bottom edges inside.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon ThemeStyle::standardIcon(StandardPixmap pixmap, const QStyleOption *option, const QWidget *widget) const
{
    // QIcon takes ownership of the icon engine it is given.
    if (pixmap == SP_ToolBarHorizontalExtensionButton || pixmap == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredStyleIcon(baseStyle(), pixmap));
    return QProxyStyle::standardIcon(pixmap, option, widget);
}
