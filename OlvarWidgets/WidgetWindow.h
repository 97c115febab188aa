#pragma once

#include "OlvarWidgets/WidgetKind.h"

#include <QWidget>

class WidgetHost;
class WidgetView;

// One widget on the desktop: a small frameless window the user drags into place. Under X11 it
// keeps below other windows and comes back where it was left; Wayland places it itself.
class WidgetWindow : public QWidget
{
    Q_OBJECT

public:
    WidgetWindow(WidgetKind kind, WidgetFamily family, WidgetHost &host, QWidget *parent = nullptr);

    WidgetView *view() const { return m_view; }
    // The settings group of one kind in one family, e.g. "widgets/OlvarTodayTasks-medium".
    static QString settingsGroup(WidgetKind kind, WidgetFamily family);
    static bool restoresPosition();
    // Whether the window came back to a place the user left it at.
    bool hasSavedPosition() const { return m_hasSavedPosition; }

protected:
    void moveEvent(QMoveEvent *event) override;

private:
    QString m_group;
    WidgetView *m_view;
    bool m_hasSavedPosition = false;
};
