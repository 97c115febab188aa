#pragma once

#include "OlvarApp/Script/Teleprompter/PrompterFade.h"
#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"
#include "OlvarApp/Script/Teleprompter/PrompterStrips.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class TeleprompterPlayback;
struct RasterTarget;

// The teleprompter's reading surface: black, the text column moving up past the reading line,
// the countdown and the end message. The column is drawn once per layout into strips of device
// pixels (mirrored when asked); a frame copies the strips in view, veils the top and bottom of
// the column to fade it, and has a worker thread make the strips the scroll comes to next. A click
// toggles playback; a drag of 6 pixels or more scrolls by hand.
class TeleprompterStage : public QWidget
{
    Q_OBJECT

public:
    TeleprompterStage(TeleprompterPlayback *playback, QList<PrompterBlock> blocks, QWidget *parent = nullptr);
    ~TeleprompterStage() override;

    const QList<PrompterBlock> &blocks() const { return m_blocks; }
    // The column for the current size and width: laid out as far as the screen reaches, the rest
    // in short steps between frames. Until it is laid out whole, its height is not the column's,
    // and the playback is told so.
    const PrompterLayout &layout();
    bool isLaidOut();
    // Lays out the rest of the column at once; the playback asks for it before anything that
    // depends on where the text ends.
    void finishLayout();
    QRectF columnRect();

    // Draws one frame onto the painter's device (the screen's size at its device pixel ratio);
    // the benchmark and the tests draw frames the way the screen does.
    void drawFrame(QPainter &painter);
    // Sets the worker making the next strip of the column the scroll will reach, for the last
    // frame drawn, unless one is on its way; false when they are all ready. Every frame does it,
    // and every strip that comes back asks for the next.
    bool prepareAhead();
    // Waits for the strip on its way and takes it in, as the event loop would.
    void waitForAhead();
    const PrompterStrips &strips() const { return m_strips; }
    // The part of the screen that a move of the text alone changes, at a device pixel ratio: the
    // column's span, top to bottom. While the text scrolls, only that is repainted.
    QRect scrollArea(qreal ratio);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where the column stands on the screen at a device pixel ratio, snapped to device pixels,
    // and the span of the screen it can mark (its width, with room for overhanging glyphs).
    struct Placement
    {
        qreal ratio = 1;
        qreal left = 0; // the column's left edge, snapped
        qreal from = 0; // the span's left edge, logical pixels
        qreal width = 0; // the span's width
        int topPx = 0; // the column's top, device rows from the screen's top
        PrompterStrips::Rows view; // the screen's rows, counted from the column's top
    };
    Placement span(qreal ratio);
    // The span, and the look of the strips set for it.
    Placement place(qreal ratio);
    bool showsOverlays() const;
    void repaintChanged();
    void layOutSome();
    void publishHeight();
    void drawColumn(QPainter &painter);
    void copyFaded(const RasterTarget &target, const Placement &at);
    void drawReadingLine(QPainter &painter);
    void drawOverlays(QPainter &painter);

    QPointer<TeleprompterPlayback> m_playback;
    QList<PrompterBlock> m_blocks;
    PrompterLayout m_layout;
    quint64 m_layoutGeneration = 0;
    PrompterStrips m_strips;
    PrompterFade m_fade;
    std::optional<PrompterStrips::Rows> m_lastView; // of the last frame drawn
    std::optional<QRect> m_lastArea; // the scroll area of the last frame drawn
    bool m_overlaysShown = false; // whether the last frame showed the countdown or the end
    QTimer m_fadeFrame; // repaints while a countdown number fades
    QTimer m_layingOut; // lays out the rest of the column, a step at a time
    bool m_extendingColumn = false; // a step of it is being published
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
