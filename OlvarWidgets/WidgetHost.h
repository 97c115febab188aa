#pragma once

#include "OlvarCore/AppGroup/OlvarProvider.h"

#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

// Stands in for a desktop widget host: asks the provider for a timeline at start, when the group
// folder changes, at each entry's date, when the timeline's reload time comes and when the
// application says so over the session bus, and hands every widget the entry of the moment.
class WidgetHost : public QObject
{
    Q_OBJECT

public:
    static constexpr int debounceMs = 100;

    explicit WidgetHost(QObject *parent = nullptr);

    // Starts watching the folder and listening on the bus, and reads the first timeline.
    void start(QDBusConnection bus = QDBusConnection::sessionBus());
    // Reads a new timeline; a reload asked for while one runs runs once more after it.
    Q_SLOT void reload();
    const OlvarEntry &current() const { return m_current; }
    const WidgetTimeline &timeline() const { return m_timeline; }
    int reloadCount() const { return m_reloads; }

    // A checkbox of a widget: runs the completion intent for the task.
    void toggle(const QString &todoID);
    QNetworkAccessManager &network() { return m_network; }

signals:
    void entryChanged(const OlvarEntry &entry);
    // Each timeline read to its end; for the tests and the benchmark.
    void reloaded();

private:
    QCoro::Task<void> runReloads();
    void apply(const WidgetTimeline &timeline);
    void watchFolder();

    QFileSystemWatcher m_watcher;
    QTimer m_debounce;
    QTimer m_nextEntry;
    QTimer m_reloadTimer;
    QNetworkAccessManager m_network;
    WidgetTimeline m_timeline;
    OlvarEntry m_current;
    bool m_loading = false;
    bool m_again = false;
    int m_reloads = 0;
};
