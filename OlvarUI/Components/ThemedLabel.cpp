/*
 * Builds labels that recolour themselves: text hands its label to ThemedInk, while symbol renders
 * its pixmap again.
 */
#include "OlvarUI/Components/ThemedLabel.h"

#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/ThemedInk.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include <QLabel>

namespace ThemedLabel {

QLabel *text(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    QLabel *l = plainLabel(text, font, parent);
    ThemedInk::keep(l, color);
    return l;
}

QLabel *symbol(const QString &symbol, qreal size, const ODynamicColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    const auto redraw = [l, symbol, size, color] {
        l->setPixmap(Symbols::pixmap(symbol, size, oColor(color), l->devicePixelRatioF()));
    };
    // The label is the connection's context, so the connection ends with it and the captured
    // pointer isn't used afterwards. The other captures are copies that outlive this call.
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, l, redraw);
    redraw();
    return l;
}

} // namespace ThemedLabel
