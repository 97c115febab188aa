#pragma once

#include <QWidget>

// A one-pixel rule in the hairline colour of the current appearance, across the width it gets.
class Hairline : public QWidget
{
    Q_OBJECT

public:
    explicit Hairline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
