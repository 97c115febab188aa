#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of segments of which one is chosen, drawn on a hairline track; each segment is a button
// with its own name for the keyboard and assistive technology.
class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    SegmentedPicker(const QStringList &segments, QWidget *parent = nullptr);

    int current() const;
    void setCurrent(int index);
    QAbstractButton *segment(int index) const;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QButtonGroup *m_group;
};
