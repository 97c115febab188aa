#pragma once

#include <QScrollBar>

// A thin scroll bar in the theme's colours: a rounded thumb without arrows, and nothing at all
// while there is nothing to scroll. Its area keeps its room whether it shows or not (set the
// area's policy to always on): an area whose width followed the bar would make a sheet that fits
// its height to its width lay itself out again and again.
class QuietScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Whether the thumb is drawn: there is something to scroll.
    bool showsThumb() const { return maximum() > minimum(); }
    QSize sizeHint() const override;

    static constexpr int thickness = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
};
