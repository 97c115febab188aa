#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate spinner in ink, 28 pixels square, for content that is on its way. It turns
// only while it shows: a screen that shows its content wakes nobody.
class InkSpinner : public QWidget
{
public:
    explicit InkSpinner(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
