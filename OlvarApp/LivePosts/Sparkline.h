#pragma once

#include <QList>
#include <QWidget>

// A post's daily views as one ink line, oldest first; the caption beside it speaks for it.
class Sparkline : public QWidget
{
    Q_OBJECT

public:
    explicit Sparkline(QList<double> values, QWidget *parent = nullptr);

    const QList<double> &values() const { return m_values; }
    QSize sizeHint() const override { return {96, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
};
