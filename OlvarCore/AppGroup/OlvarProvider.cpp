/*
 * Builds the dated entries a widget draws from the stored snapshot and the sign-in copy. loadEntry
 * reads the snapshot, asks for the sign-in copy only when there is one, and has entryFor drop a
 * snapshot of another user. timeline passes the result to timelineFrom, which repeats it at the
 * next day's start with the day check made afresh. The same moment and calendar are handed through
 * all these steps, so a slow keychain does not shift the dates.
 */
#include "OlvarCore/AppGroup/OlvarProvider.h"

#include "OlvarCore/AppGroup/WidgetAuthStore.h"
#include "OlvarCore/Rules/DateKey.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWidgetProvider, "com.olvar.planner.widgets.provider")

namespace OlvarProvider {

const WidgetSnapshot &preview()
{
    // The day key and update time are fixed at the first call. placeholder sets its today flag
    // outright, so the sample still counts as today after midnight.
    static const WidgetSnapshot sample = [] {
        const QDateTime now = QDateTime::currentDateTime();
        WidgetSnapshot s;
        s.todayTodos = {{QStringLiteral("1"), QStringLiteral("Script the Q3 launch video"), false, 3},
                        {QStringLiteral("2"), QStringLiteral("Record voiceover"), false, 2},
                        {QStringLiteral("3"), QStringLiteral("Reply to brand DM"), false, 0},
                        {QStringLiteral("4"), QStringLiteral("Post the Reel"), true, 1}};
        // These counts are set by hand and have to match the rows above: three open, one done.
        s.openCount = 3;
        s.doneCount = 1;
        s.overdueCount = 1;
        s.boardTitle = QStringLiteral("Content Pipeline");
        s.boardCounts = {{QStringLiteral("idea"), QStringLiteral("Ideas"), 6},
                         {QStringLiteral("scripting"), QStringLiteral("Scripting"), 2},
                         {QStringLiteral("in_production"), QStringLiteral("Filming"), 1},
                         {QStringLiteral("in_editing"), QStringLiteral("Editing"), 3}};
        s.updatedAt = double(now.toMSecsSinceEpoch()) / 1000.0;
        s.userID = QStringLiteral("preview");
        s.todayKey = DateKey::format(now, DateKey::gregorianLocal());
        return s;
    }();
    return sample;
}

OlvarEntry placeholder(const QDateTime &now)
{
    return {now, preview(), true};
}

OlvarEntry entryFor(std::optional<WidgetSnapshot> snapshot, const std::optional<SharedAuth> &auth,
                    const QDateTime &now, const Calendar &calendar)
{
    // An expired token does not hide the day: only the user is compared here.
    if (snapshot && (!auth || auth->userID != snapshot->userID))
        snapshot.reset();
    // Worked out before the snapshot is moved into the entry. A snapshot of an earlier day is
    // kept, only with the flag false.
    const bool isToday = snapshot && snapshot->todayKey == DateKey::format(now, calendar);
    return {now, std::move(snapshot), isToday};
}

namespace {
// The first instant the day shows 00:00:05 on the clock; when a clock change skips that time, the
// first instant after the gap.
std::optional<QDateTime> fiveSecondsPast(const QDate &day, const QTimeZone &zone)
{
    const QTime wanted(0, 0, 5);
    // Reading the wanted time as UTC and subtracting a zone offset gives the real instant: at two
    // hours ahead, 00:00:05 becomes 22:00:05 UTC the day before.
    const QDateTime asIfUtc(day, wanted, QTimeZone::utc());
    // The offsets in force around that day; a repeated hour gives two instants that show the time.
    QList<int> offsets;
    // Probing more than a day to both sides finds the offsets before and after a clock change near
    // midnight.
    for (const int hours : {-26, -12, -3, -1, 0, 1, 3, 12, 26}) {
        const int offset = zone.offsetFromUtc(asIfUtc.addSecs(qint64(hours) * 3600));
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    std::optional<QDateTime> first;
    for (const int offset : std::as_const(offsets)) {
        const QDateTime instant = asIfUtc.addSecs(-offset);
        const QDateTime local = instant.toTimeZone(zone);
        // An offset not in force at its own instant fails this check back to local time. If clocks
        // go from 01:00 back to 00:00, both instants pass and the earlier one wins.
        if (local.date() == day && local.time() == wanted && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return first->toTimeZone(zone);
    const QDateTime start = day.startOfDay(zone);
    // Where clocks jump from 00:00 to 01:00, the day starts at 01:00:00 and that is the answer. A
    // date the zone skips entirely has no valid start and gives nothing.
    return start.isValid() && start.time() > wanted ? std::optional(start) : std::nullopt;
}
} // namespace

std::optional<QDateTime> nextDayStart(const QDateTime &now, const Calendar &calendar)
{
    const QDate today = now.toTimeZone(calendar.timeZone).date();
    // Today comes first because at 00:00:02 its own moment is still three seconds ahead; the third
    // day helps when the zone skips tomorrow's date.
    for (const QDate &day : {today, today.addDays(1), today.addDays(2)}) {
        const std::optional<QDateTime> candidate = fiveSecondsPast(day, calendar.timeZone);
        if (candidate && *candidate > now)
            return candidate;
    }
    return std::nullopt;
}

WidgetTimeline timelineFrom(const OlvarEntry &first, const QDateTime &now, const Calendar &calendar)
{
    WidgetTimeline timeline;
    timeline.entries.append(first);
    if (const std::optional<QDateTime> next = nextDayStart(now, calendar)) {
        // Usually false, since the snapshot describes the day before. It stays true when the next
        // moment falls on the snapshot's own day, as at 00:00:02.
        const bool isToday = first.snapshot && first.snapshot->todayKey == DateKey::format(*next, calendar);
        timeline.entries.append({*next, first.snapshot, isToday});
    }
    // Counted from now, not from the second entry: at 23:50 the reload is due at 00:05, and the
    // second entry covers the minutes after midnight.
    timeline.reloadAt = now.addSecs(reloadAfterSeconds);
    return timeline;
}

QCoro::Task<OlvarEntry> loadEntry(QDateTime now, Calendar calendar)
{
    const std::optional<QString> container = sharedContainerURL();
    std::optional<WidgetSnapshot> snapshot = container ? WidgetSnapshotStore::load() : std::nullopt;
    std::optional<SharedAuth> auth;
    if (snapshot)
        auth = co_await WidgetAuthStore::load();
    OlvarEntry entry = entryFor(std::move(snapshot), auth, now, calendar);
    qCDebug(lcWidgetProvider).noquote()
        << QStringLiteral("widget read: container=%1 snapshot=%2")
               .arg(container.value_or(QStringLiteral("nil")),
                    entry.snapshot ? QStringLiteral("loaded(%1open)").arg(entry.snapshot->openCount)
                                   : QStringLiteral("nil"));
    co_return entry;
}

QCoro::Task<WidgetTimeline> timeline(QDateTime now, Calendar calendar)
{
    const OlvarEntry first = co_await loadEntry(now, calendar);
    co_return timelineFrom(first, now, calendar);
}

QCoro::Task<OlvarEntry> snapshotEntry(bool isPreview)
{
    if (isPreview)
        co_return placeholder();
    co_return co_await loadEntry();
}

} // namespace OlvarProvider
