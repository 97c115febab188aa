#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// The widgets wear the application's appearance: the light or dark the user forced there (its
// settings' "olvar.appearance"), else the desktop's, as the application follows it. A change in
// the application shows on the widgets a moment later.
class ApplicationAppearance : public QObject
{
    Q_OBJECT

public:
    static constexpr int debounceMs = 200;

    explicit ApplicationAppearance(QObject *parent = nullptr);

    // The application's settings file, which it writes and the widgets only read.
    static QString settingsPath();
    // Reads the application's choice again and applies it.
    void reread();

private:
    void watch();

    QFileSystemWatcher m_watcher;
    QTimer m_debounce;
};
