/*
 * Keeps the current widget entry up to date by reading timelines and scheduling the next read.
 * Folder changes, bus messages, timers and finished toggles all lead to reload, which lets one
 * runReloads loop work at a time. Each timeline read goes to apply, which stores it, sets both
 * timers and emits the signals.
 */
#include "OlvarWidgets/WidgetHost.h"

#include "OlvarWidgets/ToggleTodoIntent.h"

#include "OlvarCore/AppGroup/WidgetReloadSignal.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <limits>

WidgetHost::WidgetHost(QObject *parent)
    : QObject(parent)
{
    // The application replaces the snapshot atomically, which changes the folder, not the file
    // the watcher saw; a burst of changes is read once.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &WidgetHost::reload);
    // Starting a running timer restarts it, so the read comes debounceMs after the last change of
    // a burst.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_debounce, qOverload<>(&QTimer::start));
    m_nextEntry.setSingleShot(true);
    m_nextEntry.setTimerType(Qt::PreciseTimer);
    connect(&m_nextEntry, &QTimer::timeout, this, [this] {
        // The next day's entry needs no read of its own; the reload that follows brings the new day.
        if (m_timeline.entries.size() > 1) {
            m_current = m_timeline.entries.at(1);
            emit entryChanged(m_current);
        }
        reload();
    });
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &WidgetHost::reload);
}

void WidgetHost::start(QDBusConnection bus)
{
    // Watching and listening begin before the first read, so a change made during that read still
    // triggers another.
    watchFolder();
    bus.connect(QString(), QLatin1String(WidgetReloadSignal::path),
                                          QLatin1String(WidgetReloadSignal::interface),
                                          QLatin1String(WidgetReloadSignal::member), this, SLOT(reload()));
    reload();
}

void WidgetHost::watchFolder()
{
    // Called again before each read, so a folder that could not be watched earlier gets another
    // try, while one already watched is not added twice.
    if (!m_watcher.directories().isEmpty())
        return;
    if (const std::optional<QString> folder = sharedContainerURL())
        m_watcher.addPath(*folder);
}

void WidgetHost::reload()
{
    // Requests during a read collapse into one flag: five of them cause a single further read.
    if (m_loading) {
        m_again = true;
        return;
    }
    m_loading = true;
    runReloads();
}

QCoro::Task<void> WidgetHost::runReloads()
{
    QPointer<WidgetHost> self(this);
    do {
        m_again = false;
        watchFolder();
        const WidgetTimeline timeline = co_await OlvarProvider::timeline();
        // The host may be destroyed while the timeline is being read, so no member is touched
        // before this check.
        if (!self)
            co_return;
        apply(timeline);
    } while (m_again);
    m_loading = false;
}

namespace {
// A timer's wait until a moment: never negative, never beyond what a timer holds.
int msecsUntil(const QDateTime &now, const QDateTime &moment)
{
    // A moment already past gives 0 and fires at once. Thirty days are 2,592,000,000 ms, which is
    // cut to 2,147,483,647.
    return int(std::clamp<qint64>(now.msecsTo(moment), 0, std::numeric_limits<int>::max()));
}
} // namespace

void WidgetHost::apply(const WidgetTimeline &timeline)
{
    ++m_reloads;
    m_timeline = timeline;
    // The timeline must hold at least one entry, as the first is taken without a check.
    m_current = timeline.entries.constFirst();
    const QDateTime now = QDateTime::currentDateTime();
    if (timeline.entries.size() > 1)
        m_nextEntry.start(msecsUntil(now, timeline.entries.at(1).date));
    else
        m_nextEntry.stop();
    m_reloadTimer.start(msecsUntil(now, timeline.reloadAt));
    emit entryChanged(m_current);
    emit reloaded();
}

void WidgetHost::toggle(const QString &todoID)
{
    QPointer<WidgetHost> self(this);
    const std::function<void()> reloadAll = [self] {
        if (self)
            self->reload();
    };
    ToggleTodoIntent(todoID).perform(m_network, reloadAll);
}
