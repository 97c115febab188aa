#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The width the card panel takes while its edge is dragged: the start width less the whole
// pointer travel, kept within the range, so the edge stays under the pointer.
struct PanelResizeDrag
{
    qreal minimum = 360;
    qreal maximum = 900;
    std::optional<qreal> anchor;

    // One change of a drag, from the width shown and the travel since the drag began.
    qreal change(qreal shownWidth, qreal translationX);
    // The end of the drag: the final width; the next drag anchors anew.
    qreal end(qreal shownWidth, qreal translationX);

private:
    qreal clamp(qreal width) const;
};

// The one-point line on the panel's left edge, with a grab area reaching five points beyond each
// side, that resizes the panel.
class CardPanelResizeHandle : public QWidget
{
    Q_OBJECT

public:
    static constexpr int grabWidth = 11;

    CardPanelResizeHandle(qreal minimum, qreal maximum, QWidget *parent = nullptr);

    // The width the panel shows now; a drag anchors on it.
    void setShownWidth(qreal width) { m_shownWidth = width; }
    qreal shownWidth() const { return m_shownWidth; }

signals:
    void resized(qreal width);
    void committed(qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PanelResizeDrag m_drag;
    qreal m_shownWidth = 460;
    std::optional<qreal> m_pressX;
    bool m_dragging = false;
};
