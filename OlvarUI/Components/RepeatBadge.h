#pragma once

#include "OlvarCore/Rules/TodoRecurrence.h"

#include <QWidget>

// The small repeat mark of a task row; the rule in words is its accessible name and tooltip.
class RepeatBadge : public QWidget
{
    Q_OBJECT

public:
    explicit RepeatBadge(const TodoRecurrence &rule, QWidget *parent = nullptr);

    void setRule(const TodoRecurrence &rule);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
