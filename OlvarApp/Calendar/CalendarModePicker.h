#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QWidget>

// "Month" or "Week", as two segments read as a tab list named "Calendar view".
class CalendarModePicker : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    explicit CalendarModePicker(QWidget *parent = nullptr);

    // "week" selects the second segment; anything else the first.
    void setMode(const QString &raw);
    QString mode() const;
    void choose(int index);

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override { return 2; }
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override { return m_index; }

signals:
    void chosen(const QString &raw);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF segment(int index) const;

    int m_index = 0;
};
