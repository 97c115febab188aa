/*
 * Asks a feed whether a newer version exists, at start, once a day and when the user wishes. The
 * three ways meet in runCheck, a coroutine that stores the update it finds in m_latest and then
 * either answers the user by signal or raises updateAvailable. canCheckForUpdates is false from
 * the start of a check until its answer.
 */
#include "OlvarApp/Shell/SoftwareUpdate.h"

#include "OlvarApp/Shell/ShellLog.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>

#include <exception>

UpdaterViewModel::UpdaterViewModel(QUrl feedURL, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_feedURL(std::move(feedURL))
    , m_currentVersion(std::move(currentVersion))
    , m_network(new QNetworkAccessManager(this))
{
    openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    m_schedule.setInterval(scheduledIntervalMs);
    connect(&m_schedule, &QTimer::timeout, this, [this] { runCheck(false); });
}

UpdaterViewModel::~UpdaterViewModel() = default;

QUrl UpdaterViewModel::configuredFeedURL(const QUrl &backendURL)
{
    const QString setting = QSettings().value(QStringLiteral("olvar.updateFeedURL")).toString();
    if (!setting.isEmpty())
        return QUrl(setting);
    const QString environment = qEnvironmentVariable("OLVAR_UPDATE_FEED_URL");
    if (!environment.isEmpty())
        return QUrl(environment);
    // The leading slash makes the path replace the backend's own: the scheme and host stay, and a
    // path such as "/rest/v1" is dropped.
    return backendURL.resolved(QUrl(QStringLiteral("/updates/feed.json")));
}

void UpdaterViewModel::setUpdateAvailable(bool available)
{
    if (m_updateAvailable == available)
        return;
    m_updateAvailable = available;
    emit updateAvailableChanged();
}

void UpdaterViewModel::setCanCheck(bool can)
{
    if (m_canCheck == can)
        return;
    m_canCheck = can;
    emit canCheckForUpdatesChanged();
}

void UpdaterViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    m_schedule.start();
    // The timer first fires after a whole interval of 24 hours, so the first check is made by
    // hand.
    runCheck(false);
}

void UpdaterViewModel::checkForUpdates()
{
    // A request made while a check is running is dropped, and no answer follows for it.
    if (m_canCheck)
        runCheck(true);
}

void UpdaterViewModel::openDownloadPage()
{
    if (m_latest && openURL)
        openURL(m_latest->downloadPage);
    setUpdateAvailable(false);
}

void UpdaterViewModel::runCheck(bool userInitiated)
{
    setCanCheck(false);
    auto task = [](QPointer<UpdaterViewModel> self, bool userInitiated) -> QCoro::Task<void> {
        UserCheckResult result;
        try {
            result.update = co_await UpdateFeed::check(*self->m_network, self->m_feedURL, self->m_currentVersion);
        } catch (const std::exception &error) {
            result.error = QString::fromStdString(error.what());
        }
        // The model may have been destroyed during the wait; nothing of it may be touched before
        // this test.
        if (!self)
            co_return;
        self->setCanCheck(true);
        // A check that finds nothing leaves the update found earlier in place, so the download
        // page can still be opened.
        if (result.update)
            self->m_latest = result.update;
        if (result.error)
            qCInfo(lcUpdate).noquote() << "update check failed:" << *result.error;
        // The user hears of each outcome, failure included. A failed scheduled check goes no
        // further than the log.
        if (userInitiated)
            emit self->userCheckFinished(result);
        else if (result.update)
            self->setUpdateAvailable(true);
    };
    task(QPointer<UpdaterViewModel>(this), userInitiated);
}
