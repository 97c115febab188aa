#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>

class QPainter;

// The teleprompter's text column drawn once, in strips of device pixels, so that a frame only
// copies the strips in view. Drawing the text itself is what costs: past 64 device pixels Qt
// fills every glyph as a path, which at a device pixel ratio of 2 or a large text size takes
// 10-40 times a frame's budget for one screen of text.
//
// Strips are made on demand: those in view while a frame of moving text is drawn, right there; the
// others on a worker thread, one at a time, the view's first and then ahead of the scroll, so that
// a frame never waits for text being drawn unless the text in view is missing. A frame of text
// standing still draws what it lacks straight and leaves the strips to the worker; strips drawn
// from the same layout show the very pixels it showed. A strip the worker made for a look that
// has changed meanwhile is dropped. Memory stays bounded: at most one and a half screens' worth
// of strips plus three (the view, half a screen ahead, a strip behind, and the strips the view's
// edges cut), each as wide as the column and `lead` + `rows` tall, and the one the worker is
// making; strips without text hold no pixels. Any change of the look (layout, device pixel ratio,
// mirroring, the column's place within a strip) drops them all.
class PrompterStrips
{
public:
    // Device rows per strip: small enough that making one in an idle turn holds the next frame
    // up little, large enough that a frame copies few and few lines are drawn into two strips.
    static constexpr int rows = 256;
    // Device rows drawn above each strip and not shown. Qt's antialiasing shades the first rows
    // under an image's top edge a level or three off where the edge cuts an outline (a glyph
    // filled as a path); a strip drawn from higher up shows those rows as text drawn whole does.
    static constexpr int lead = 8;

    PrompterStrips();
    ~PrompterStrips();
    PrompterStrips(const PrompterStrips &) = delete;
    PrompterStrips &operator=(const PrompterStrips &) = delete;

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
    // Makes, on the worker thread, a Paint of the column for the worker alone: a text layout and
    // its fonts may be used by one thread only, so it lays the column out anew from copies of
    // what it draws and shares nothing with the screen's. Called once per look.
    using PaintMaker = std::function<Paint()>;

    // Device rows of the column, counted from its top; the view is [first, end).
    struct Rows
    {
        int first = 0;
        int end = 0;
    };

    // Without a maker, strips ahead are made on the calling thread.
    void setLook(const Look &look, Paint paint, PaintMaker maker = {});
    const Look &look() const { return m_look; }
    // Copies the strips that meet `view` onto `painter`, the column's row 0 at `origin` (logical
    // pixels), covering the column's span of the view whatever was there.
    void draw(QPainter &painter, QPointF origin, Rows view);
    // Makes the strips that meet `view` and are missing, after a jump or a change of look while
    // the text moves: its frames cannot do without them.
    void makeInView(Rows view);
    // Whether every strip that meets `view` is made.
    bool hasInView(Rows view) const;
    // Paints the column's device rows from `firstRow` down onto `image`, whose pixels must be
    // clear, as the strips hold them before they are made opaque; the image's left edge is
    // `leftPx` device pixels right of a strip's. For a frame that cannot wait for its strips.
    // False when no text reaches those rows.
    bool drawStraight(QImage &image, int firstRow, int leftPx) const;
    // What putting clear-based pixels onto the black screen does to them.
    static void makeOpaque(QRgb *pixels, int count);
    // Device row `row` of the column, `look().widthPx` opaque pixels, from the strips made; null
    // where the column has no text.
    const QRgb *row(int row) const;
    // Sets the worker making the next strip the scroll will need around `view`, unless it is
    // making one; false when every one is ready and none is on its way.
    bool prepareAhead(Rows view);
    // Called on this object's thread whenever a strip made ahead has come back, so that the next
    // one can be asked for.
    void setOnArrival(std::function<void()> onArrival) { m_onArrival = std::move(onArrival); }
    // Waits for the strip on its way and takes it in; the event loop does that on its own.
    void waitForAhead();

    int count() const { return int(m_strips.size()); }
    // How many strips were made since the look last changed.
    int made() const { return m_made; }
    qsizetype bytes() const;
    int capacity(Rows view) const;

private:
    struct Worker;
    const QImage &strip(int index, Rows view);
    void make(int index, Rows view);
    void receive(quint64 look, int index, QImage image);
    void evictFarFrom(Rows view);
    int nextMissing(Rows view) const;

    Look m_look;
    quint64 m_lookSerial = 0; // counts changes of look, so a strip made for an old one is known
    Paint m_paint;
    PaintMaker m_maker;
    std::map<int, QImage> m_strips; // by index; a null image is a strip without text
    int m_made = 0;
    bool m_onItsWay = false;
    Rows m_aheadView; // the view the strip on its way was asked for
    QFuture<void> m_onItsWayDone;
    std::function<void()> m_onArrival;
    std::shared_ptr<Worker> m_worker;
    QObject m_receiver; // the worker's strips come back through its thread's event loop
    QThreadPool m_pool; // last, so it is gone (the strip being made finished) before the rest
};
