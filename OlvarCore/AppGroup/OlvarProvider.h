#pragma once

#include "OlvarCore/AppGroup/SharedAuth.h"
#include "OlvarCore/AppGroup/WidgetSnapshot.h"
#include "OlvarCore/Rules/Calendar.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

// What one widget draws at one moment: the snapshot when it may be shown, and whether it
// describes the day the entry stands for.
struct OlvarEntry
{
    QDateTime date;
    std::optional<WidgetSnapshot> snapshot;
    bool isToday = false;
};

// The entries for now and for the first seconds of the next local day, and when to ask again.
struct WidgetTimeline
{
    QList<OlvarEntry> entries;
    QDateTime reloadAt;
};

// Turns the group's snapshot and sign-in copy into timeline entries for every widget. Reads
// files and the keychain, never the network, and writes nothing.
namespace OlvarProvider {

inline constexpr int reloadAfterSeconds = 900;

// The sample day of the placeholder and the gallery, made once per process.
const WidgetSnapshot &preview();
OlvarEntry placeholder(const QDateTime &now = QDateTime::currentDateTime());

// The snapshot counts only beside a sign-in copy of exactly the same user.
OlvarEntry entryFor(std::optional<WidgetSnapshot> snapshot, const std::optional<SharedAuth> &auth,
                    const QDateTime &now, const Calendar &calendar);
// 00:00:05 local time after `now`: a moment skipped by a clock change gives the next existing
// one, a repeated moment the first of the two. Nothing when the zone gives no such moment.
std::optional<QDateTime> nextDayStart(const QDateTime &now, const Calendar &calendar);
// The entry for now, then the same snapshot at the next day's start, and a reload 900 s on.
WidgetTimeline timelineFrom(const OlvarEntry &first, const QDateTime &now, const Calendar &calendar);

// The keychain answers asynchronously, so the entry (and the timeline) are built after it has.
QCoro::Task<OlvarEntry> loadEntry(QDateTime now = QDateTime::currentDateTime(),
                                  Calendar calendar = Calendar::gregorianLocal());
QCoro::Task<WidgetTimeline> timeline(QDateTime now = QDateTime::currentDateTime(),
                                     Calendar calendar = Calendar::gregorianLocal());
// The gallery shows the sample day; anything else reads both files.
QCoro::Task<OlvarEntry> snapshotEntry(bool isPreview);

} // namespace OlvarProvider
