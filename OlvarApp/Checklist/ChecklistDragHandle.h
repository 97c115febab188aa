#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

// The grip of a reorderable checklist line: a drag carries the line's id as plain text, shown
// under the pointer as a chip with the line's title. Used by the card's rows and the template
// editor's rows alike.
class ChecklistDragHandle : public QWidget
{
public:
    struct Payload
    {
        QString id;
        QString title; // shown verbatim on the drag's chip
    };
    ChecklistDragHandle(std::function<Payload()> payload, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPixmap preview(const QString &title) const;

    std::function<Payload()> m_payload;
    QPoint m_pressedAt;
};
