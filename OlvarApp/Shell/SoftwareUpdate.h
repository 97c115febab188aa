#pragma once

#include "Platform/SoftwareUpdate/UpdateFeed.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// The one model of software update. A scheduled check that finds a newer version raises the
// banner; a check the user starts answers in a dialog instead. Nothing is downloaded or run: the
// download page opens in the browser. Main thread only.
class UpdaterViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable WRITE setUpdateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // What a check the user started found.
    struct UserCheckResult
    {
        std::optional<AvailableUpdate> update;
        std::optional<QString> error;
    };

    static constexpr int scheduledIntervalMs = 24 * 60 * 60 * 1000;

    UpdaterViewModel(QUrl feedURL, QString currentVersion, QObject *parent = nullptr);
    ~UpdaterViewModel() override;

    // The feed named by "olvar.updateFeedURL" (setting) or OLVAR_UPDATE_FEED_URL, else the one the
    // backend serves beside its interfaces.
    static QUrl configuredFeedURL(const QUrl &backendURL);

    bool updateAvailable() const { return m_updateAvailable; }
    void setUpdateAvailable(bool available);
    bool canCheckForUpdates() const { return m_canCheck; }
    const std::optional<AvailableUpdate> &latest() const { return m_latest; }

    // Starts the scheduled checks, once per process.
    void start();
    bool isStarted() const { return m_started; }
    // A check the user asked for; `userCheckFinished` follows.
    void checkForUpdates();
    // Opens the download page in the browser; the user has attended to the update.
    void openDownloadPage();

    std::function<bool(const QUrl &)> openURL;

signals:
    void updateAvailableChanged();
    void canCheckForUpdatesChanged();
    void userCheckFinished(const UserCheckResult &result);

private:
    void runCheck(bool userInitiated);
    void setCanCheck(bool can);

    QUrl m_feedURL;
    QString m_currentVersion;
    QNetworkAccessManager *m_network;
    QTimer m_schedule;
    bool m_updateAvailable = false;
    bool m_canCheck = true;
    bool m_started = false;
    std::optional<AvailableUpdate> m_latest;
};
