#pragma once

#include <QWidget>

// A surface-filled rounded rectangle outlined by a hairline, behind the chat's panels and chips.
class ChatOutlinedSurface : public QWidget
{
public:
    explicit ChatOutlinedSurface(qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};
