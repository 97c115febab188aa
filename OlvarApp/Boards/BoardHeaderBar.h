#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QWidget>

class QAbstractButton;
class ViewModePicker;

// Above the board content: the Archive capsule on the left, the kanban/list/calendar picker on
// the right.
class BoardHeaderBar : public QWidget
{
    Q_OBJECT

public:
    explicit BoardHeaderBar(QWidget *parent = nullptr);

    void setViewMode(const QString &mode);
    QString viewMode() const;
    void setArchiveEnabled(bool enabled);
    void setCalendarAvailable(bool available);
    QAbstractButton *archiveButton() const { return m_archive; }
    ViewModePicker *picker() const { return m_picker; }

signals:
    void archiveRequested();
    void viewModeChosen(const QString &mode);

private:
    QAbstractButton *m_archive;
    ViewModePicker *m_picker;
};

// Three segments, a symbol each: kanban, list, calendar. Read as a tab list named "View".
class ViewModePicker : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    explicit ViewModePicker(QWidget *parent = nullptr);

    static const QStringList &modes();
    // Any value but "list" and "calendar" shows the kanban.
    static QString shownMode(const QString &stored);

    void setMode(const QString &mode);
    QString mode() const { return m_mode; }
    void setCalendarAvailable(bool available);
    QSize sizeHint() const override { return {156, 30}; }

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override { return 3; }
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

signals:
    void chosen(const QString &mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF segment(int index) const;
    void choose(int index);

    QString m_mode = QStringLiteral("kanban");
    bool m_calendarAvailable = true;
};
