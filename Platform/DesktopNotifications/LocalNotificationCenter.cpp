/*
 * Keeps scheduled notifications in a JSON file and hands each to the notifier once its moment has
 * come. m_pending is the working list, filled from the file at construction; adding and removing
 * write the file and then call schedule(), which arms the single-shot timer for the earliest
 * request. The timer runs deliverDue(), which takes out what is due, shows it and arms the timer
 * again. The authorization answer shares the file, so each save writes both.
 */
#include "Platform/DesktopNotifications/LocalNotificationCenter.h"

#include "Platform/DesktopNotifications/DesktopNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace {
// A timer waits at most this long, so that a clock change or a long sleep is caught up with.
constexpr qint64 longestWaitMs = 60 * 1000;

// The moment is stored in UTC, so a change of time zone does not shift it. userInfo passes through
// JSON, so after a restart its values have JSON's types, not necessarily the QVariant types put
// in.
QJsonObject toJson(const NotificationRequest &r)
{
    return {{QStringLiteral("identifier"), r.identifier},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(r.userInfo)},
            {QStringLiteral("fireAt"), r.fireAt.toUTC().toString(Qt::ISODateWithMs)}};
}

std::optional<NotificationRequest> fromJson(const QJsonObject &o)
{
    NotificationRequest r;
    r.identifier = o.value(QStringLiteral("identifier")).toString();
    r.title = o.value(QStringLiteral("title")).toString();
    r.body = o.value(QStringLiteral("body")).toString();
    r.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
    r.fireAt = QDateTime::fromString(o.value(QStringLiteral("fireAt")).toString(), Qt::ISODateWithMs);
    // An entry without an identifier or a readable time is dropped alone; a missing title, body or
    // userInfo just loads empty.
    if (r.identifier.isEmpty() || !r.fireAt.isValid())
        return std::nullopt;
    return r;
}
} // namespace

LocalNotificationCenter::LocalNotificationCenter(QString storePath, DesktopNotifier *notifier, QObject *parent)
    : NotificationCenter(parent)
    , m_storePath(std::move(storePath))
    , m_notifier(notifier)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LocalNotificationCenter::deliverDue);
    connect(m_notifier, &DesktopNotifier::activated, this, &NotificationCenter::activated);
    load();
    // Needs the loaded list. An overdue request gets a wait of 0 and is shown from the event loop,
    // after the constructor has returned, which leaves the creator a chance to connect to
    // activated.
    schedule();
}

QCoro::Task<NotificationAuthorization> LocalNotificationCenter::authorizationStatus()
{
    co_return m_authorization;
}

QCoro::Task<bool> LocalNotificationCenter::requestAuthorization()
{
    // Only an undecided state turns into Authorized; any other stored answer stands and decides
    // the result.
    if (m_authorization == NotificationAuthorization::NotDetermined) {
        m_authorization = NotificationAuthorization::Authorized;
        save();
    }
    co_return m_authorization == NotificationAuthorization::Authorized;
}

QCoro::Task<QList<NotificationRequest>> LocalNotificationCenter::pendingRequests()
{
    // A copy: a returned member would be moved out of the centre.
    QList<NotificationRequest> pending = m_pending;
    co_return pending;
}

QCoro::Task<void> LocalNotificationCenter::add(NotificationRequest request)
{
    QList<NotificationRequest> one;
    one.append(std::move(request));
    co_await addAll(std::move(one));
}

QCoro::Task<void> LocalNotificationCenter::addAll(QList<NotificationRequest> requests)
{
    // Each identifier once, at the place of its first request, with its last one's content.
    QList<NotificationRequest> adding;
    QHash<QString, qsizetype> places;
    for (NotificationRequest &request : requests) {
        // For requests a, b, a the places are a=0 and b=1; the third overwrites index 0, giving
        // the later a, then b.
        if (const auto place = places.constFind(request.identifier); place != places.cend()) {
            adding[*place] = std::move(request);
        } else {
            // The identifier must be copied before the next line moves the request away.
            places.insert(request.identifier, adding.size());
            adding.append(std::move(request));
        }
    }
    // The list changes before the write is known to work, so this copy lets a failed save put
    // memory back in step with the file; the timer has not been touched by then.
    const QList<NotificationRequest> before = m_pending;
    m_pending.removeIf([&](const NotificationRequest &r) { return places.contains(r.identifier); });
    m_pending.append(std::move(adding));
    if (!save()) {
        m_pending = before;
        throw std::runtime_error("the scheduled notifications could not be stored");
    }
    schedule();
    co_return;
}

void LocalNotificationCenter::removePending(const QStringList &identifiers)
{
    m_pending.removeIf([&](const NotificationRequest &r) { return identifiers.contains(r.identifier); });
    save();
    schedule();
}

void LocalNotificationCenter::removeAllPending()
{
    m_pending.clear();
    save();
    schedule();
}

void LocalNotificationCenter::removeAllDelivered()
{
    m_notifier->closeAll();
}

void LocalNotificationCenter::deliverDue()
{
    const QDateTime now = m_clock();
    QList<NotificationRequest> due;
    // A request due exactly now counts as due. The due ones keep their order in the list, which
    // need not be the order of their times.
    m_pending.removeIf([&](const NotificationRequest &r) {
        if (r.fireAt > now)
            return false;
        due.append(r);
        return true;
    });
    // Written before showing, so that a crash in between does not bring the same notifications
    // back at the next start.
    if (!due.isEmpty())
        save();
    for (const NotificationRequest &r : due)
        m_notifier->show(r.title, r.body, r.userInfo);
    // Needed even when nothing was due: the timer is single-shot and may have woken early because
    // of the cap on its wait.
    schedule();
}

void LocalNotificationCenter::load()
{
    QFile file(m_storePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not valid JSON yields an empty object, so the centre starts with no requests
    // and the default authorization.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const int authorization = root.value(QStringLiteral("authorization")).toInt(0);
    // A missing value reads as 0; a number outside 0 to 4 leaves the default in place.
    if (authorization >= 0 && authorization <= 4)
        m_authorization = NotificationAuthorization(authorization);
    for (const QJsonValue &v : root.value(QStringLiteral("pending")).toArray())
        if (std::optional<NotificationRequest> r = fromJson(v.toObject()))
            m_pending.append(*r);
}

bool LocalNotificationCenter::save() const
{
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    QJsonArray pending;
    for (const NotificationRequest &r : m_pending)
        pending.append(toJson(r));
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failed write
    // returns false and leaves the former contents whole.
    QSaveFile file(m_storePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any content is written, since the texts are for this user alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("authorization"), int(m_authorization)},
                                         {QStringLiteral("pending"), pending}})
                   .toJson(QJsonDocument::Compact));
    return file.commit();
}

void LocalNotificationCenter::schedule()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    const auto earliest = std::min_element(m_pending.cbegin(), m_pending.cend(),
                                           [](const auto &a, const auto &b) { return a.fireAt < b.fireAt; });
    // A request 5 minutes away gives 300000 ms, cut to 60000: the timer wakes, finds nothing due
    // and measures again. One 20 seconds away waits 20000, and one already past gives a negative
    // number, raised to 0.
    const qint64 wait = std::clamp<qint64>(m_clock().msecsTo(earliest->fireAt), 0, longestWaitMs);
    m_timer.start(int(wait));
}
