#pragma once

#include "OlvarData/AppUpdate/AppUpdateVerdict.h"
#include "OlvarData/AppUpdate/AppVersionGate.h"
#include "OlvarData/Backend/SupabaseConfig.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

class QNetworkAccessManager;

// Asks the backend whether the running build may still be used: the platform's row of
// "app_version_gates" against the build number of this program. Main thread only.
class AppUpdateGateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool snoozedThisLaunch READ snoozedThisLaunch WRITE setSnoozedThisLaunch NOTIFY snoozedThisLaunchChanged)
    Q_PROPERTY(QDateTime lastCheck READ lastCheck NOTIFY lastCheckChanged)
    Q_PROPERTY(bool requiresUpdate READ requiresUpdate NOTIFY verdictChanged)
    Q_PROPERTY(bool offersUpdate READ offersUpdate NOTIFY offersUpdateChanged)

public:
    AppUpdateGateChecker(SupabaseConfig config, QString platform, QObject *parent = nullptr);
    // With the build number given rather than read from the running program.
    AppUpdateGateChecker(SupabaseConfig config, QString platform, qint64 currentBuild, QObject *parent = nullptr);

    const AppUpdateVerdict &verdict() const { return m_verdict; }
    bool snoozedThisLaunch() const { return m_snoozedThisLaunch; }
    void setSnoozedThisLaunch(bool snoozed);
    // Invalid until a fetch returned a row.
    QDateTime lastCheck() const { return m_lastCheck; }
    qint64 currentBuild() const { return m_currentBuild; }
    const QString &platform() const { return m_platform; }

    bool requiresUpdate() const { return m_verdict.kind == AppUpdateVerdict::Kind::UpdateRequired; }
    bool offersUpdate() const
    {
        return m_verdict.kind == AppUpdateVerdict::Kind::UpdateAvailable && !m_snoozedThisLaunch;
    }

    // Fetches the gate unless the last fetch is younger than `minimumIntervalSeconds`; a required
    // update is fetched again every time, so that lifting it takes effect at once. Never fails:
    // any failure leaves the state as it was.
    QCoro::Task<> check(double minimumIntervalSeconds);
    // The platform's row, or nothing on any failure.
    QCoro::Task<std::optional<AppVersionGate>> fetchGate();

    static AppUpdateVerdict verdict(const AppVersionGate &gate, qint64 build);
    // The row an answer carries: status exactly 200 and a JSON array of rows, the first one.
    static std::optional<AppVersionGate> gateFromAnswer(int httpStatus, const QByteArray &body);
    // The build number of the running program (the application object's "buildNumber" property,
    // set by the shell from its build); 0 when it is missing or not a plain whole number.
    static qint64 currentBuildNumber();
    static constexpr const char *buildNumberProperty = "buildNumber";
    // An optional sign and decimal digits within 64 bits; anything else (such as "1.2.3") is 0.
    static qint64 parseBuildNumber(const QString &text);

signals:
    void verdictChanged();
    void snoozedThisLaunchChanged();
    void lastCheckChanged();
    void offersUpdateChanged();

private:
    void setVerdict(AppUpdateVerdict verdict);

    AppUpdateVerdict m_verdict;
    bool m_snoozedThisLaunch = false;
    SupabaseConfig m_config;
    QString m_platform;
    qint64 m_currentBuild;
    QDateTime m_lastCheck;
    QNetworkAccessManager *m_network;
};
