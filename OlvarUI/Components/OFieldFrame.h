#pragma once

#include <QWidget>

// The rounded surface around a text field that has no frame of its own; its hairline turns ink
// while the field inside has keyboard focus.
class OFieldFrame : public QWidget
{
    Q_OBJECT

public:
    OFieldFrame(QWidget *field, QMargins padding, qreal radius = 12, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_field;
    qreal m_radius;
};
