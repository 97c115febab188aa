#include "OlvarUI/Theme/ThemeStyle.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QWidget>

ThemeStyle::ThemeStyle(QStyle *base)
    : QProxyStyle(base)
{ }

namespace {
const char *const themeStyleQuietScrollBars = "olvarQuietScrollBars";
}

void ThemeStyle::useQuietScrollBars(QAbstractScrollArea *area)
{
    area->setProperty(themeStyleQuietScrollBars, true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bars read the hint when they lay out; let them do it again with it.
    for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setAttribute(Qt::WA_Hover);
        bar->updateGeometry();
    }
    area->updateGeometry();
}

bool ThemeStyle::hasQuietScrollBars(const QWidget *widget)
{
    // A scroll bar sits in a container of its area: look up two levels.
    for (int level = 0; widget && level < 3; ++level, widget = widget->parentWidget()) {
        if (widget->property(themeStyleQuietScrollBars).toBool())
            return true;
    }
    return false;
}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient && hasQuietScrollBars(widget))
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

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
        edge.setCosmetic(true);
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
