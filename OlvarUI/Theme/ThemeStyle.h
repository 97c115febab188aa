#pragma once

#include <QProxyStyle>

// The application's style: Fusion, drawing from the theme's palette, with the few pieces the palette
// alone cannot set right.
//
// A popover is a framed popup window. Fusion draws its frame a shade darker than the window colour,
// which in the dark appearance is near black on near black, and without a compositor there is no
// shadow either; so popovers take the sheets' edge colour, drawn here for all of them at once.
//
// A toolbar's or menu bar's overflow icon is read when first drawn (see DeferredStyleIcon).
class ThemeStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of `base`; without one, Qt's default style stands under it.
    explicit ThemeStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    static bool isPopover(const QWidget *widget);
};
