#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include "OlvarUI/Theme/ColorRef.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFont>
#include <QWidget>

#include <optional>

// The one capsule look of chips and chip-shaped buttons: an optional colour dot, an optional
// symbol and a text, inset 9 by 5, on a fill with a border inside its edge.
class OChip : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    struct Look
    {
        std::optional<OColorRef> dot; // 7 by 7
        QString symbol;
        qreal symbolSize = 10;
        QString text; // shown verbatim
        QFont font;
        qreal spacing = 5;
        OColorRef foreground = OColors::inkSecondary;
        std::optional<OColorRef> symbolColor; // foreground when absent
        OColorRef fill = OColors::paper;
        OColorRef border = OColors::hairline;
        qreal borderWidth = 1;
        bool dashed = false;
        qreal paddingX = 9;
        qreal paddingY = 5;
        qreal maxWidth = 0; // 0: no limit
        bool trailingSymbol = false;
        std::optional<OColorRef> trailingDot; // 6 by 6, after the text
        std::optional<OColorRef> overBorder; // drawn over the capsule, e.g. the overdue mark
        qreal overBorderOpacity = 1;
        std::optional<OColorRef> overFill; // a wash over the fill, e.g. a hovered button's
        qreal overFillOpacity = 1;
        QString endSymbol; // at the far end, after everything else: a menu's chevron
        qreal endSymbolSize = 9;
        OColorRef endSymbolColor = OColors::inkTertiary;
        bool centred = false; // on a capsule wider than itself, the content sits in the middle
    };

    explicit OChip(QWidget *parent = nullptr);
    OChip(Look look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(Look look);

    // The look measured and drawn without a widget, for components that paint chips themselves.
    static QSize measure(const Look &look);
    static void paint(QPainter &painter, const QRectF &bounds, const Look &look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Read as its text; a chip that means more says so through its accessible name.
    AccessibleElement accessibleSelf() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
