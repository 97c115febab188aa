/*
 * Keeps the calendar screen's state and derives from it, on demand, the calendar of cards and the
 * stage options. Store signals and filter setters either patch or drop these two caches and then
 * emit changed; the next reader builds what is absent. Changes that leave the build valid, such as
 * another day, mode or anchor, only emit changed. Drops and date picks end in move, which asks the
 * store to update the card and turns a refusal into the error text.
 */
#include "OlvarApp/Calendar/BoardCalendarState.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QCoroTask>
#include <QSettings>

// Card changes go through followCards, which may patch the build, while board changes drop it.
// m_moveDate can copy m_anchor because the class declares m_anchor first.
BoardCalendarState::BoardCalendarState(BoardsStore *store, CanEdit canEdit, OpenCard onOpen, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_canEdit(std::move(canEdit))
    , m_onOpen(std::move(onOpen))
    , m_anchor(QDateTime::currentDateTimeUtc())
    , m_moveDate(m_anchor)
    , m_viewRaw(QSettings().value(QLatin1String(viewKey), QStringLiteral("month")).toString())
    , m_showPublished(QSettings().value(QLatin1String(showPublishedKey), false).toBool())
{
    if (store) {
        connect(store, &BoardsStore::cardsChanged, this, &BoardCalendarState::followCards);
        connect(store, &BoardsStore::activeBoardIDChanged, this, &BoardCalendarState::invalidate);
        connect(store, &BoardsStore::boardsChanged, this, &BoardCalendarState::invalidate);
    }
}

// The anchor and the move date were taken from the previous clock, so both are set again. An empty
// clock brings back the system time.
void BoardCalendarState::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_anchor = now();
    m_moveDate = m_anchor;
    invalidate();
}

QDateTime BoardCalendarState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

Calendar BoardCalendarState::zone()
{
    return DateKey::gregorianLocal();
}

QString BoardCalendarState::todayKey() const
{
    return DateKey::format(now(), zone());
}

BoardsStore *BoardCalendarState::store() const
{
    return m_store;
}

bool BoardCalendarState::canEdit() const
{
    return !m_canEdit || m_canEdit();
}

void BoardCalendarState::open(const PlannerCard &card) const
{
    if (m_onOpen)
        m_onOpen(card);
}

QString BoardCalendarState::viewRaw() const
{
    return m_viewRaw;
}

// No invalidate here: the build does not depend on the mode, which only decides which days are
// read from it.
void BoardCalendarState::setViewRaw(const QString &raw)
{
    if (raw == m_viewRaw)
        return;
    m_viewRaw = raw;
    QSettings().setValue(QLatin1String(viewKey), raw);
    emit changed();
}

bool BoardCalendarState::showPublished() const
{
    return m_showPublished;
}

// Unlike the view mode, this is part of the filters that the calendar is built with, so the build
// has to go.
void BoardCalendarState::setShowPublished(bool show)
{
    if (show == m_showPublished)
        return;
    m_showPublished = show;
    QSettings().setValue(QLatin1String(showPublishedKey), show);
    invalidate();
}

// When the set already agrees with `on`, nothing is dropped and no signal is sent.
void BoardCalendarState::setPlatform(ContentPlatform platform, bool on)
{
    if (on == m_platforms.contains(platform))
        return;
    if (on)
        m_platforms.insert(platform);
    else
        m_platforms.remove(platform);
    invalidate();
}

void BoardCalendarState::setStage(const QString &key, bool on)
{
    if (on == m_stages.contains(key))
        return;
    if (on)
        m_stages.insert(key);
    else
        m_stages.remove(key);
    invalidate();
}

void BoardCalendarState::clearFilters()
{
    if (m_platforms.isEmpty() && m_stages.isEmpty())
        return;
    m_platforms.clear();
    m_stages.clear();
    invalidate();
}

CardCalendarFilters BoardCalendarState::filters() const
{
    return CardCalendarFilters{m_platforms, m_stages, showPublished()};
}

void BoardCalendarState::selectDay(const QString &dayKey)
{
    if (m_selectedDay == dayKey)
        return;
    m_selectedDay = dayKey;
    emit changed();
}

void BoardCalendarState::clearError()
{
    setError(std::nullopt);
}

// A sentence equal to the one already held emits nothing.
void BoardCalendarState::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void BoardCalendarState::toggleTray()
{
    m_trayOpen = !m_trayOpen;
    emit changed();
}

// The date is set before the signal, so a slot on movingChanged reads the card and its date
// together. A due key that gives no date falls back to now, as a missing one does.
void BoardCalendarState::beginMove(const PlannerCard &card)
{
    const std::optional<QString> due = CardCalendarRules::dueKey(card);
    const std::optional<QDateTime> start = due ? DateKey::date(*due, zone()) : std::nullopt;
    m_moveDate = start.value_or(now());
    m_moving = card;
    emit movingChanged();
}

void BoardCalendarState::endMove()
{
    if (!m_moving)
        return;
    m_moving.reset();
    emit movingChanged();
}

// Every stored value other than "week" counts as month, so an unknown setting still gives a usable
// mode.
CardCalendarView BoardCalendarState::mode() const
{
    return viewRaw() == QLatin1StringView("week") ? CardCalendarView::Week : CardCalendarView::Month;
}

// The reference points into m_calendar and holds only until the next rebuild or reset, so don't
// keep it across a change of state. m_builtFrom is stored with the build because followCards
// compares the store's new list against it.
const CardCalendar &BoardCalendarState::calendar() const
{
    const QString today = todayKey();
    if (!m_calendar || m_builtOn != today) {
        m_builtFrom = m_store ? m_store->cards() : QList<PlannerCard>();
        m_calendar = CardCalendarRules::build(m_builtFrom, filters(), now(), zone());
        m_builtOn = today;
    }
    return *m_calendar;
}

QList<QDateTime> BoardCalendarState::days() const
{
    return CardCalendarRules::visibleDays(mode(), m_anchor, zone());
}

QStringList BoardCalendarState::dayKeys() const
{
    const Calendar calendar = zone();
    QStringList keys;
    for (const QDateTime &day : days())
        keys.append(DateKey::format(day, calendar));
    return keys;
}

// The active board's stages come first; statuses found only on cards follow, except archived. The
// colour map is filled in the same pass, so it matches the cached options whenever those are set.
QList<BoardCalendarState::StageOption> BoardCalendarState::stageOptions() const
{
    if (m_stageOptions)
        return *m_stageOptions;
    QList<StageOption> options;
    QSet<QString> seen;
    const std::optional<PlannerBoard> board = m_store ? m_store->activeBoard() : std::nullopt;
    if (board) {
        for (const PipelineStage &stage : PipelineStages::of(*board)) {
            options.append({stage.key.rawValue, stage.label, stage.color});
            seen.insert(stage.key.rawValue);
        }
    }
    // The other statuses in the order the cards first show them, so the menu keeps still.
    if (m_store) {
        for (const PlannerCard &card : m_store->cards()) {
            const QString key = card.status.rawValue;
            if (card.status == CardStatus::archived() || seen.contains(key))
                continue;
            seen.insert(key);
            options.append({key, CardMeta::label(card.status), CardMeta::dotColor(card.status)});
        }
    }
    m_stageColors.clear();
    // If a key occurs twice, the first colour is kept.
    for (const StageOption &option : options)
        if (!m_stageColors.contains(option.key))
            m_stageColors.insert(option.key, option.color);
    m_stageOptions = options;
    return options;
}

QColor BoardCalendarState::stageColor(const PlannerCard &card) const
{
    // Called only to make sure m_stageColors is up to date; the list it returns is not used. A
    // status outside the options, such as archived on a card, takes its colour from CardMeta.
    stageOptions();
    const auto found = m_stageColors.constFind(card.status.rawValue);
    return found != m_stageColors.cend() ? *found : CardMeta::dotColor(card.status);
}

// Counts only the visible days. Five entries, three of them due and one of those overdue, give "3
// due · 1 overdue · 2 published" when published cards are shown. The due part stays even at zero.
QString BoardCalendarState::summary() const
{
    const QStringList keys = dayKeys();
    const CardCalendar &built = calendar();
    qint64 due = 0;
    qint64 overdue = 0;
    qint64 all = 0;
    for (const QString &key : keys) {
        for (const CardCalendarEntry &entry : built.entries(key)) {
            ++all;
            if (entry.kind == CardCalendarEntry::Kind::Due) {
                ++due;
                if (entry.overdue)
                    ++overdue;
            }
        }
    }
    QStringList parts{QString::number(due) + QStringLiteral(" due")};
    if (overdue != 0)
        parts.append(QString::number(overdue) + QStringLiteral(" overdue"));
    if (showPublished())
        parts.append(QString::number(all - due) + QStringLiteral(" published"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

bool BoardCalendarState::isInAnchorMonth(const QDateTime &day) const
{
    if (mode() == CardCalendarView::Week)
        return true;
    // Both instants are turned into dates in the calendar's zone before comparing: 31 January
    // 23:30 UTC is already 1 February one hour east.
    const QTimeZone tz = zone().timeZone;
    const QDate a = m_anchor.toTimeZone(tz).date();
    const QDate d = day.toTimeZone(tz).date();
    return a.year() == d.year() && a.month() == d.month();
}

// Paging keeps the build, since the anchor only selects which of its days are shown.
void BoardCalendarState::shift(int by)
{
    m_anchor = CardCalendarRules::shift(mode(), m_anchor, by, zone());
    emit changed();
}

void BoardCalendarState::goToToday()
{
    m_anchor = now();
    m_selectedDay = todayKey();
    emit changed();
}

// The drop target is cleared before any check, so a refused drop leaves no highlight behind. True
// means that the card was found, even if the move then turns out to change nothing.
bool BoardCalendarState::handleDrop(const QStringList &items, const std::optional<QString> &dayKey)
{
    if (m_dropTarget) {
        m_dropTarget.reset();
        emit dropTargetChanged();
    }
    if (!canEdit() || items.isEmpty() || !m_store)
        return false;
    const QString &id = items.first();
    for (const PlannerCard &card : m_store->cards()) {
        if (card.id == id) {
            move(card, dayKey);
            return true;
        }
    }
    return false;
}

// A leave counts only for the current target. If B is entered before A is left, the target is
// already B, and A's late leave must not clear it.
void BoardCalendarState::setDropTarget(const QString &key, bool targeted)
{
    if (targeted) {
        if (m_dropTarget == key)
            return;
        m_dropTarget = key;
    } else {
        if (m_dropTarget != key)
            return;
        m_dropTarget.reset();
    }
    emit dropTargetChanged();
}

void BoardCalendarState::move(const PlannerCard &card, const std::optional<QString> &dayKey)
{
    if (!canEdit() || !m_store)
        return;
    const CardCalendarRules::Move plan = CardCalendarRules::planMove(card, dayKey);
    if (plan.kind == CardCalendarRules::Move::Kind::None)
        return;
    // Moves are not serialised: each runs on its own, and the store puts back only what a refused
    // one changed. The store changes the card before the first suspension, so it shows at once.
    const auto run = [](QPointer<BoardCalendarState> self, QPointer<BoardsStore> store, PlannerCard card,
                        std::optional<QString> due) -> QCoro::Task<void> {
        // Clears an older sentence, which could otherwise be shown for a failure that sets none of
        // its own.
        store->setLastError(std::nullopt);
        const bool saved = co_await store->updateDueDate(card, due);
        // The calendar or the store may have been destroyed during the wait, so both pointers are
        // checked again before use.
        if (saved || !self || !store)
            co_return;
        const QString sentence = store->lastError().value_or(QStringLiteral("Couldn\u2019t update the due date."));
        store->setLastError(std::nullopt);
        self->setError(sentence);
    };
    // The lambda captures nothing: what it needs after the wait is passed by value and lives in
    // the coroutine's frame, whereas captures would die with `run` when this method returns.
    run(QPointer<BoardCalendarState>(this), m_store, card, plan.dueDate);
}

void BoardCalendarState::followCards()
{
    // A move, an edit or a new card changes a few cards of thousands: only those are placed
    // again. The store keeps its list in order, so the change lies between an unchanged head and
    // an unchanged tail.
    constexpr qsizetype fewCards = 64;
    // A build from an earlier day has outdated overdue marks, so it is not patched but dropped
    // below.
    if (m_calendar && m_store && m_builtOn == todayKey()) {
        const QList<PlannerCard> &cards = m_store->cards();
        const qsizetype before = m_builtFrom.size();
        const qsizetype after = cards.size();
        qsizetype head = 0;
        while (head < before && head < after && m_builtFrom.at(head) == cards.at(head))
            ++head;
        // The tail may not reach into the head. Going from A A to A, the head is 1 and nothing
        // remains for the tail, so one card leaves and none joins; without the bound, the length
        // for `joining` would be negative.
        qsizetype tail = 0;
        while (tail < before - head && tail < after - head
               && m_builtFrom.at(before - 1 - tail) == cards.at(after - 1 - tail))
            ++tail;
        const QList<PlannerCard> leaving = m_builtFrom.mid(head, before - head - tail);
        const QList<PlannerCard> joining = cards.mid(head, after - head - tail);
        // With five cards and only the third changed, head and tail are both 2, so one card leaves
        // and one joins. Beyond the limit, or when update answers false, control falls through to
        // a full rebuild.
        if (leaving.size() + joining.size() <= fewCards
            && CardCalendarRules::update(*m_calendar, leaving, joining, filters(), now(), zone())) {
            // Must follow each successful patch, or the next comparison would start from cards
            // that the build no longer holds.
            m_builtFrom = cards;
            m_stageOptions.reset();
            emit changed();
            return;
        }
    }
    invalidate();
}

// Both caches go before the signal, so slots that read them get fresh values. m_builtFrom may
// stay, as it is read only while m_calendar is set.
void BoardCalendarState::invalidate()
{
    m_calendar.reset();
    m_stageOptions.reset();
    emit changed();
}
