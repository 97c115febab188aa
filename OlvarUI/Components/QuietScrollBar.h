#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

// A thin scroll bar in the theme's colours: a rounded thumb without arrows, and nothing at all
// while there is nothing to scroll. Its area keeps its room whether it shows or not: an area whose
// width followed the bar would make a page that fits its height to its width lay itself out again
// and again.
class QuietScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Gives the area a quiet vertical bar in place of the style's, its room always kept.
    static QuietScrollBar *install(QAbstractScrollArea *area);

    // Whether the thumb is drawn: there is something to scroll.
    bool showsThumb() const { return maximum() > minimum(); }
    QSize sizeHint() const override;

    static constexpr int thickness = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
};
