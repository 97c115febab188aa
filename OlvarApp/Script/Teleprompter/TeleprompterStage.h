#pragma once

#include "OlvarApp/Script/Teleprompter/PrompterLayout.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class TeleprompterPlayback;

// The teleprompter's reading surface: black, the text column moving up past the reading line,
// the countdown and the end message. The column is drawn into one viewport-sized image per frame
// (only the blocks in view), faded at the top and bottom by a mask, and mirrored when asked. A
// click toggles playback; a drag of 6 pixels or more scrolls by hand.
class TeleprompterStage : public QWidget
{
    Q_OBJECT

public:
    TeleprompterStage(TeleprompterPlayback *playback, QList<PrompterBlock> blocks, QWidget *parent = nullptr);

    const QList<PrompterBlock> &blocks() const { return m_blocks; }
    // The column as laid out for the current size and width.
    const PrompterLayout &layout();
    QRectF columnRect();

    // Draws one frame into `target` (the screen's size at its device pixel ratio); for the
    // benchmark, which draws frames the way the screen does.
    void drawFrame(QPainter &painter);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drawColumn(QPainter &painter);
    void drawReadingLine(QPainter &painter);
    void drawOverlays(QPainter &painter);

    QPointer<TeleprompterPlayback> m_playback;
    QList<PrompterBlock> m_blocks;
    PrompterLayout m_layout;
    QImage m_frame; // reused from frame to frame
    QTimer m_fadeFrame; // repaints while a countdown number fades
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};
