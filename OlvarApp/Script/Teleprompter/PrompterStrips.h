#pragma once

#include <QImage>

#include <functional>
#include <map>

class QPainter;

// The teleprompter's text column drawn once, in strips of device pixels, so that a frame only
// copies the strips in view. Drawing the text itself is what costs: past 64 device pixels Qt
// fills every glyph as a path, which at a device pixel ratio of 2 or a large text size takes
// 10-40 times a frame's budget for one screen of text.
//
// Strips are made on demand: those in view while the frame is drawn, the others ahead of the
// scroll in idle turns, one per turn. Memory stays bounded: at most one and a half screens' worth
// of strips plus three (the view, half a screen ahead, a strip behind, and the strips the view's
// edges cut), each as wide as the column and `rows` tall, and one more to draw on; strips without
// text hold no pixels. Any change of the look (layout, device pixel ratio, mirroring, the
// column's place within a strip) drops them all.
class PrompterStrips
{
public:
    // Device rows per strip: small enough that making one in an idle turn holds the next frame
    // up little, large enough that a frame copies few and few lines are drawn into two strips.
    static constexpr int rows = 256;

    // What a strip's pixels depend on.
    struct Look
    {
        quint64 layout = 0; // changes whenever the column is laid out again
        qreal ratio = 1;
        bool mirror = false;
        qreal columnX = 0; // the column's left edge within a strip, logical pixels
        qreal columnWidth = 0;
        int widthPx = 0; // a strip's width in device pixels
        bool operator==(const Look &) const = default;
    };
    // Paints the column's stretch [top, bottom) (logical pixels from the column's top) with the
    // column's origin at the painter's origin; false when nothing was there to paint.
    using Paint = std::function<bool(QPainter &painter, qreal top, qreal bottom)>;

    // Device rows of the column, counted from its top; the view is [first, end).
    struct Rows
    {
        int first = 0;
        int end = 0;
    };

    void setLook(const Look &look, Paint paint);
    const Look &look() const { return m_look; }
    // Copies the strips that meet `view` onto `painter`, the column's row 0 at `origin` (logical
    // pixels), covering the column's span of the view whatever was there.
    void draw(QPainter &painter, QPointF origin, Rows view);
    // Makes the next strip the scroll will need around `view`; false when every one is ready.
    bool prepareAhead(Rows view);

    int count() const { return int(m_strips.size()); }
    // How many strips were made since the look last changed.
    int made() const { return m_made; }
    qsizetype bytes() const;
    int capacity(Rows view) const;

private:
    const QImage &strip(int index, Rows view);
    // Makes strips [first, last] with one pass of drawing.
    void make(int first, int last, Rows view);
    void evictFarFrom(Rows view);

    Look m_look;
    Paint m_paint;
    std::map<int, QImage> m_strips; // by index; a null image is a strip without text
    int m_made = 0;
    QImage m_clear; // where a strip's text is drawn before it goes onto black
};
