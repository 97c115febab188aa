/*
 * Brings the notification center's pending requests in line with the tasks and cards it is given,
 * and passes on the links of clicked notifications. Both syncs run the same way: pick the
 * reminders still ahead, ask for permission, read what is pending, add what is wanted and remove
 * what is stale. Identifier prefixes tell task reminders from card reminders and one board from
 * another. The syncs are coroutines, so the service may be destroyed while they wait, and they
 * check for that before going on.
 */
#include "OlvarApp/Services/NotificationService.h"

#include "OlvarCore/Rules/DateKey.h"

#include <QHash>
#include <QSet>

#include <exception>

namespace {
// The QPointer turns null when the service is destroyed, so shared() then returns null instead of
// a dangling pointer.
QPointer<NotificationService> &sharedService()
{
    static QPointer<NotificationService> service;
    return service;
}

const QString todoPrefix = QStringLiteral("todo-");
const QString cardDuePrefix = QStringLiteral("card-due-");
// "card-due-" and a 36-character id: the form before reminders were kept per board.
constexpr qsizetype oldFormMaxLength = 45;

// Nine in the morning of the day a due date names; where the clock skips it, Qt moves on to the
// next time that exists.
std::optional<QDateTime> dueReminderTime(const QString &dueDate, const Calendar &calendar)
{
    const std::optional<QDateTime> day = DateKey::date(dueDate, calendar);
    if (!day)
        return std::nullopt;
    // The parsed moment is converted to the calendar's zone before its date is taken, since the
    // same moment can fall on another day in another zone.
    const QDateTime at(day->toTimeZone(calendar.timeZone).date(), QTime(9, 0), calendar.timeZone);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

QVariantMap withURL(QVariantMap info, const QString &urlText)
{
    // A link that does not parse strictly is left out, and the notification then carries no "url"
    // entry.
    if (QUrl(urlText, QUrl::StrictMode).isValid())
        info.insert(QStringLiteral("url"), urlText);
    return info;
}
} // namespace

NotificationService::NotificationService(NotificationCenter *center, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(center, &NotificationCenter::activated, this, &NotificationService::deliverClicked);
}

NotificationService *NotificationService::shared()
{
    return sharedService();
}

void NotificationService::setShared(NotificationService *service)
{
    sharedService() = service;
}

// Tells whether reminders may be scheduled. The user is asked only while the choice is still open
// and there is something to schedule, so an empty list brings up no prompt. With permission
// already given, an empty list still yields true, which lets the caller go on and remove stale
// reminders.
QCoro::Task<bool> NotificationService::permissionGate(qsizetype wanted)
{
    const NotificationAuthorization status = co_await m_center->authorizationStatus();
    if (status == NotificationAuthorization::Authorized || status == NotificationAuthorization::Provisional)
        co_return true;
    if (status == NotificationAuthorization::NotDetermined && wanted > 0) {
        try {
            co_return co_await m_center->requestAuthorization();
        } catch (const std::exception &) {
            co_return false;
        }
    }
    co_return false;
}

QCoro::Task<void> NotificationService::syncTodoReminders(QList<PlannerTodo> todos)
{
    // Checked after the waits below, because the service can be gone by the time the coroutine
    // resumes.
    QPointer<NotificationService> self(this);
    QList<std::pair<PlannerTodo, QDateTime>> candidates;
    const QDateTime current = now();
    for (const PlannerTodo &todo : todos) {
        // Completed tasks and tasks without a reminder are not candidates, so a request still
        // pending for them counts as stale further down.
        if (todo.completedAt || !todo.reminderAt)
            continue;
        const std::optional<QDateTime> at = DateKey::timestamp(*todo.reminderAt);
        if (at && *at > current)
            candidates.append({todo, *at});
    }
    // Without permission the pass ends here, and nothing is added, removed or reported.
    if (!co_await permissionGate(candidates.size()) || !self)
        co_return;
    QSet<QString> existing;
    for (const NotificationRequest &r : co_await m_center->pendingRequests())
        if (r.identifier.startsWith(todoPrefix))
            existing.insert(r.identifier);
    if (!self)
        co_return;
    QSet<QString> wanted;
    for (const auto &[todo, at] : candidates) {
        NotificationRequest request{
            todoPrefix + todo.id, QStringLiteral("Reminder"), todo.title,
            withURL({{QStringLiteral("reminder_at"), *todo.reminderAt}}, QStringLiteral("olvarplanner://tasks")), at};
        // Noted before the request is moved away, and before the outcome of adding is known: a
        // reminder that fails to be added does not have its earlier request removed as stale.
        wanted.insert(request.identifier);
        try {
            co_await m_center->add(std::move(request));
        } catch (const std::exception &) {
            // One reminder that cannot be kept does not stop the others.
        }
        if (!self)
            co_return;
    }
    const QSet<QString> stale = existing - wanted;
    if (!stale.isEmpty())
        m_center->removePending(QStringList(stale.cbegin(), stale.cend()));
    co_await reportLocalReminders();
}

QCoro::Task<void> NotificationService::syncCardDueReminders(QList<PlannerCard> cards, std::optional<QString> boardID)
{
    // The board's id is part of the identifiers, so without one there is no telling which
    // reminders belong to this list.
    if (!boardID || boardID->isEmpty())
        co_return;
    QPointer<NotificationService> self(this);
    const Calendar calendar = DateKey::gregorianLocal();
    const QDateTime current = now();
    QList<std::pair<PlannerCard, QDateTime>> candidates;
    // A big board has thousands of due cards on a few dozen days, and each reading of the zone's
    // rules is slow: every day's reminder is worked out once a pass.
    QHash<QString, std::optional<QDateTime>> reminderOfDay;
    for (const PlannerCard &card : cards) {
        if (card.status.rawValue == CardStatus::archived().rawValue || !card.dueDate)
            continue;
        auto at = reminderOfDay.constFind(*card.dueDate);
        // Dates that cannot be read are stored as well, as an empty value, so they too are worked
        // out once.
        if (at == reminderOfDay.cend())
            at = reminderOfDay.insert(*card.dueDate, dueReminderTime(*card.dueDate, calendar));
        if (*at && **at > current)
            candidates.append({card, **at});
    }
    if (!co_await permissionGate(candidates.size()) || !self)
        co_return;
    // The closing hyphen keeps boards apart: "card-due-b1-" does not match the reminders of board
    // "b12".
    const QString prefix = cardDuePrefix + *boardID + QLatin1Char('-');
    QStringList existing;
    QStringList oldForm;
    for (const NotificationRequest &r : co_await m_center->pendingRequests()) {
        if (r.identifier.startsWith(prefix))
            existing.append(r.identifier);
        // The prefix has 9 characters and the id 36, which gives the limit of 45. Such requests
        // are removed whichever board is being synced.
        if (r.identifier.startsWith(cardDuePrefix) && r.identifier.size() <= oldFormMaxLength)
            oldForm.append(r.identifier);
    }
    if (!self)
        co_return;
    QSet<QString> wanted;
    QList<NotificationRequest> requests;
    requests.reserve(candidates.size());
    for (const auto &[card, at] : candidates) {
        // The link has the form that DeepLinkRouter::parse() reads as a card destination.
        NotificationRequest request{prefix + card.id, QStringLiteral("Due today"), card.title,
                                    withURL({}, QStringLiteral("olvarplanner://boards/card/") + card.id), at};
        wanted.insert(request.identifier);
        requests.append(std::move(request));
    }
    // All at once, so that a board of thousands of due cards is written down once. Not awaited:
    // failures of due reminders go unobserved.
    if (!requests.isEmpty())
        m_center->addAll(std::move(requests));
    QStringList removals;
    // Only this board's requests are compared, so a sync of one board leaves the current reminders
    // of the others in place.
    for (const QString &id : existing)
        if (!wanted.contains(id))
            removals.append(id);
    removals.append(oldForm);
    if (!removals.isEmpty())
        m_center->removePending(removals);
}

QCoro::Task<NotificationAuthorization> NotificationService::authorizationStatus()
{
    co_return co_await m_center->authorizationStatus();
}

void NotificationService::sendTestNotification()
{
    m_center->add(
        NotificationRequest{QStringLiteral("olvar-test"),
                            QStringLiteral("Olvar Planner"),
                            QStringLiteral("Notifications are on \u2014 you'll get reminders here. \U0001F389"),
                            {},
                            now().addSecs(2)});
}

QCoro::Task<void> NotificationService::reportLocalReminders()
{
    if (!m_onReportLocalReminders)
        co_return;
    // The handler is copied because it may be replaced, or the service destroyed, during the wait
    // below.
    const ReminderReport report = m_onReportLocalReminders;
    QList<LocalReminder> reminders;
    // Requests that are not task reminders, or lack a readable time, are skipped.
    for (const NotificationRequest &r : co_await m_center->pendingRequests())
        if (std::optional<LocalReminder> reminder = localReminder(r))
            reminders.append(*reminder);
    co_await report(reminders);
}

QCoro::Task<int> NotificationService::scheduledReminderCount()
{
    int count = 0;
    for (const NotificationRequest &r : co_await m_center->pendingRequests())
        count += r.identifier.startsWith(todoPrefix) || r.identifier.startsWith(cardDuePrefix) ? 1 : 0;
    co_return count;
}

std::optional<LocalReminder> NotificationService::localReminder(const NotificationRequest &request)
{
    if (!request.identifier.startsWith(todoPrefix))
        return std::nullopt;
    const QVariant text = request.userInfo.value(QStringLiteral("reminder_at"));
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    const std::optional<QDateTime> at = DateKey::timestamp(text.toString());
    if (!at)
        return std::nullopt;
    return LocalReminder{request.identifier.mid(todoPrefix.size()), *at};
}

void NotificationService::setOnDeepLink(DeepLinkHandler handler)
{
    m_onDeepLink = std::move(handler);
    if (m_onDeepLink && m_pendingDeepLink) {
        const QString link = *m_pendingDeepLink;
        // Cleared before the handler runs, so a handler that sets another one does not cause the
        // link to be delivered twice.
        m_pendingDeepLink.reset();
        m_onDeepLink(link);
    }
}

void NotificationService::deliverClicked(const QVariantMap &userInfo)
{
    QString text;
    // "url" takes precedence, and "deep_link" is read only when "url" holds no string.
    if (userInfo.value(QStringLiteral("url")).typeId() == QMetaType::QString)
        text = userInfo.value(QStringLiteral("url")).toString();
    else if (userInfo.value(QStringLiteral("deep_link")).typeId() == QMetaType::QString)
        text = userInfo.value(QStringLiteral("deep_link")).toString();
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return;
    if (m_onDeepLink)
        m_onDeepLink(text);
    else
        m_pendingDeepLink = text;
}
