/*
 * Asks a REST table which builds are still accepted and turns the answer into a verdict announced
 * by signals. check() is the way in: it may stop early because of the last answer's age, otherwise
 * it fetches the gate for the platform, decodes it, and compares it with the running build. A
 * fetch without a usable gate leaves the verdict and the last-check time as they were, so a
 * failure does not delay the next attempt.
 */
#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <charconv>

namespace {
constexpr int fetchTimeoutMs = 10'000;

std::optional<QUrl> gateURL(const QUrl &base, const QString &platform)
{
    if (!base.isValid())
        return std::nullopt;
    // A path already in the base is kept: "/api" becomes "/api/rest/v1/app_version_gates".
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("rest/v1/app_version_gates"));
    // Encoded by hand: the platform text must not be able to add query items of its own.
    const QByteArray query = "select=" + QUrl::toPercentEncoding(QStringLiteral("*"))
        + "&platform=" + QUrl::toPercentEncoding(QStringLiteral("eq.") + platform);
    // A platform "a&b" is sent as "eq.a%26b", one value. StrictMode rejects malformed encoding
    // instead of repairing it, and the validity test then catches it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
} // namespace

AppUpdateGateChecker::AppUpdateGateChecker(SupabaseConfig config, QString platform, QObject *parent)
    : AppUpdateGateChecker(std::move(config), std::move(platform), currentBuildNumber(), parent)
{ }

AppUpdateGateChecker::AppUpdateGateChecker(SupabaseConfig config, QString platform, qint64 currentBuild,
                                           QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_platform(std::move(platform))
    , m_currentBuild(currentBuild)
    , m_network(new QNetworkAccessManager(this))
{ }

void AppUpdateGateChecker::setSnoozedThisLaunch(bool snoozed)
{
    if (m_snoozedThisLaunch == snoozed)
        return;
    // offersUpdate() has to be asked before the flag changes, or there is no old answer to compare
    // with and its signal could not be limited to real changes.
    const bool offered = offersUpdate();
    m_snoozedThisLaunch = snoozed;
    emit snoozedThisLaunchChanged();
    if (offered != offersUpdate())
        emit offersUpdateChanged();
}

void AppUpdateGateChecker::setVerdict(AppUpdateVerdict verdict)
{
    if (m_verdict == verdict)
        return;
    const bool offered = offersUpdate();
    m_verdict = std::move(verdict);
    emit verdictChanged();
    if (offered != offersUpdate())
        emit offersUpdateChanged();
}

QCoro::Task<> AppUpdateGateChecker::check(double minimumIntervalSeconds)
{
    // While an update is required the interval is ignored, so a lifted requirement is noticed at
    // the next call. Otherwise, with an interval of 3600, an answer 600 seconds old ends the call
    // here.
    if (m_lastCheck.isValid() && !requiresUpdate()) {
        const double elapsed = double(m_lastCheck.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        if (elapsed < minimumIntervalSeconds)
            co_return;
    }
    // Zero stands for an unknown build number; with nothing to compare, no request is sent.
    if (m_currentBuild <= 0)
        co_return;
    // The object may be destroyed while the coroutine waits. The pointer then reads null, and it
    // is tested before any member is used again.
    QPointer<AppUpdateGateChecker> self(this);
    const std::optional<AppVersionGate> gate = co_await fetchGate();
    if (!self || !gate)
        co_return;
    m_lastCheck = QDateTime::currentDateTimeUtc();
    emit lastCheckChanged();
    setVerdict(verdict(*gate, m_currentBuild));
}

QCoro::Task<std::optional<AppVersionGate>> AppUpdateGateChecker::fetchGate()
{
    const std::optional<QUrl> url = gateURL(m_config.url, m_platform);
    if (!url)
        co_return std::nullopt;
    QNetworkRequest request(*url);
    request.setTransferTimeout(fetchTimeoutMs);
    request.setRawHeader("apikey", m_config.anonKey.toUtf8());
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = m_network->get(request);
    co_await reply;
    // Deletion waits for the event loop, and nothing below suspends, so the reply can still be
    // read.
    reply->deleteLater();
    // Qt also reports errors for replies such as 404, but those carry a status and are judged by
    // gateFromAnswer. Only failures without a status, such as a refused connection, end here.
    if (reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        co_return std::nullopt;
    co_return gateFromAnswer(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
}

std::optional<AppVersionGate> AppUpdateGateChecker::gateFromAnswer(int httpStatus, const QByteArray &body)
{
    if (httpStatus != 200)
        return std::nullopt;
    try {
        // Every row must decode, as with any list answer; the first one is the gate.
        const QList<QJsonObject> rows = Json::decode<QList<QJsonObject>>(body);
        // Stays empty for an empty list, which callers see as no gate.
        std::optional<AppVersionGate> first;
        qsizetype index = 0;
        for (const QJsonObject &row : rows) {
            const Json::Path root;
            const Json::Path path(root, index++);
            AppVersionGate gate = AppVersionGate::fromJson(Json::ObjectReader(row, path));
            if (!first)
                first = std::move(gate);
        }
        return first;
    } catch (const Json::DecodeError &) {
        return std::nullopt;
    }
}

AppUpdateVerdict AppUpdateGateChecker::verdict(const AppVersionGate &gate, qint64 build)
{
    const QUrl storeURL(gate.storeURL, QUrl::StrictMode);
    // The scheme as written: QUrl lower-cases it, and "HTTPS:" is not a web address here.
    const QString writtenScheme = gate.storeURL.left(gate.storeURL.indexOf(u':'));
    // This test comes first, so without a usable store address even a forced update is reported as
    // up to date.
    if (!storeURL.isValid() || storeURL.scheme().isEmpty() || !writtenScheme.startsWith(u"http"))
        return AppUpdateVerdict::upToDate();
    // With a minimum of 40 and a recommended build of 50, build 39 must update, 45 is offered the
    // update and 50 is up to date. With forcing off, 39 is merely offered it.
    if (gate.forceEnabled && build < gate.minimumBuild)
        return AppUpdateVerdict::updateRequired(gate.latestVersion, gate.forceMessage, storeURL);
    if (build >= gate.recommendedBuild)
        return AppUpdateVerdict::upToDate();
    return AppUpdateVerdict::updateAvailable(gate.latestVersion, gate.updateMessage, storeURL);
}

qint64 AppUpdateGateChecker::currentBuildNumber()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return 0;
    const QVariant value = app->property(buildNumberProperty);
    // The property must hold a string; a number stored as an integer reads as unknown.
    if (value.typeId() != QMetaType::QString)
        return 0;
    return parseBuildNumber(value.toString());
}

qint64 AppUpdateGateChecker::parseBuildNumber(const QString &text)
{
    const QByteArray digits = text.toLatin1();
    // Qt may drop or replace characters outside Latin-1: a dropped one shows in the size, a
    // replaced one stops from_chars early.
    if (text.isEmpty() || digits.size() != text.size())
        return 0;
    const char *first = digits.constData();
    const char *last = first + digits.size();
    const bool plus = *first == '+';
    if (plus)
        ++first; // from_chars takes a minus but not a plus
    // Refuses a lone "+" and also "+-5", which from_chars would otherwise read as -5.
    if (first == last || (plus && *first == '-'))
        return 0;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Overflow sets the error and "12a" leaves `end` short; both give 0. "-5" does parse, and
    // check() treats it like an unknown build.
    if (error != std::errc() || end != last)
        return 0;
    return value;
}
