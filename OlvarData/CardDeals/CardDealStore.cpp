/*
 * Keeps one card's sponsorship deal and its payment in step with the backend, and tells its
 * observers when either changes. Reads run through loadAnswer(), which lays the writes still
 * waiting on disk over the backend's answer. Edits show at once through OptimisticEdit, while an
 * add or a removal shows only after its write was sent or kept. Saves of both rows share one
 * queue: beginSave() takes a turn, endSave() gives it back, and each turn taken must be given back
 * or the saves behind it never start. The store may be destroyed during an await, so coroutines
 * hold a QPointer to it and test that before touching members again.
 */
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/AuthSession/TaskFlight.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/CardDeals/DealChipCache.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/PendingOp.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/Realtime/RowChangeFeed.h"
#include "OlvarData/Rows/PermissionRefusal.h"

#include "OlvarCore/Text/UnicodeText.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/RealtimeChannel.h"
#include "Platform/BackendClient/RealtimeClient.h"

using namespace PlannerTables;

namespace {

const QString viewOnly = QStringLiteral("You can view this card but not change it.");
const QString saveFallback = QStringLiteral(u"Couldn’t save the sponsorship.");

// The limit is counted in graphemes, so a cut does not split a character made of several code
// points.
QString cut(const QString &text, qint64 limit)
{
    return UnicodeText::graphemePrefix(text, limit);
}

// How a fetch ended. With neither a value nor an error, the fetch succeeded and found no row,
// which callers must tell apart from a failure.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

// Turns a thrown error into data, so that loadAnswer() can await two running requests one after
// the other and a failure of the first does not skip the second.
template<typename T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<std::optional<T>> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Lets a setter that is no coroutine itself return an outcome it already knows.
QCoro::Task<WriteOutcome> answered(WriteOutcome outcome)
{
    co_return outcome;
}

// An edit with nothing to change counts as done, so its caller is shown no refusal.
QCoro::Task<WriteOutcome> nothingToDo()
{
    return answered(WriteOutcome::done());
}

// The sentence for a refused save: the backend's reason where it tells one.
OptimisticEdit::Sentence saveSentence(std::shared_ptr<bool> reachedNoRow)
{
    // The flag is shared because this function is built before the write runs; its value is read
    // only once the write has failed.
    return [reachedNoRow](std::exception_ptr failure) {
        if (*reachedNoRow)
            return viewOnly;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            return CardDealsRepository::errorMessage(error, saveFallback);
        } catch (...) { }
        // Reached when what was thrown does not derive from std::exception and so carries no
        // message.
        return saveFallback;
    };
}

// Takes the place of the payment request for a user who may not see money, so that loadAnswer()
// has two tasks to await in both cases.
template<typename T>
QCoro::Task<std::optional<T>> nothing()
{
    co_return std::nullopt;
}

const QString byCard = QStringLiteral("card_id");

// A write of the card's sponsorship in the order of every other one: one that finds no network
// waits on disk as `lasting` (when given) and reaches the backend with the next drain.
std::function<QCoro::Task<void>()> keptWrite(QString key, std::function<QCoro::Task<void>()> write,
                                             std::optional<RowWrite> lasting)
{
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. The
    // returned function must therefore outlive the task it starts: callers await it within the
    // same expression or keep it in a variable or parameter meanwhile.
    return [key, write, lasting]() -> QCoro::Task<void> {
        // The string handed over is ignored, since the write already carries what it needs to find
        // its row.
        const OfflineIdentity::Write once = [write](QString) { return write(); };
        co_await OfflineIdentity::shared().send(key, [] { return false; }, once, lasting);
    };
}

// Brings a row into the column form in which kept writes can be applied to it; no row stays no
// row.
template<typename Row>
std::optional<QJsonObject> wireOf(const std::optional<Row> &row)
{
    if (!row)
        return std::nullopt;
    return Json::encodeValue(*row).toObject();
}

// The way back from wireOf(). An empty wire means the row is gone and gives nullopt, not the
// fallback; the fallback is for columns that cannot be decoded.
template<typename Row>
std::optional<Row> rowOf(const std::optional<QJsonObject> &wire, const std::optional<Row> &otherwise)
{
    if (!wire)
        return std::nullopt;
    try {
        return Json::decodeValue<Row>(*wire);
    } catch (const Json::DecodeError &) {
        // A column this kind of row does not read: the row stays as the backend has it.
        return otherwise;
    }
}

} // namespace

// Nothing is requested here: the first read comes with load() and live changes with
// startRealtime(). The channel token becomes part of the channel's name.
CardDealStore::CardDealStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID, bool canSeeMoney, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_cardID(std::move(cardID))
    , m_canSeeMoney(canSeeMoney)
    , m_channelToken(RowChangeFeed::makeChannelToken())
{
    // Once the sponsorship's kept writes have all answered, stored or refused, the backend's deal
    // is the one to show.
    connect(&OfflineIdentity::shared(), &OfflineIdentity::waitEnded, this, [this](const QString &key) {
        // The signal comes for other keys too. If another write of this card is still waiting, the
        // reload is left to the signal that ends that one. It has to be forceReload(), because
        // load() would drop its answer while a save is pending.
        if (key == syncKey() && !OfflineIdentity::shared().isWaiting(key))
            forceReload();
    });
}

// Built from the card and not from the deal's id, so that an add, made before there is a deal,
// lines up with later edits and payment changes of the same card.
QString CardDealStore::syncKey() const
{
    return dealsTable + u':' + m_cardID;
}

// Completes a write for keeping on disk; nullopt means it can only be sent now. The write is
// labelled with the shown deal's brand, or keeps the subject it came with when there is no deal,
// as in add().
std::optional<RowWrite> CardDealStore::lasting(RowWrite write) const
{
    // A card that exists only on this device has no row a sponsorship could hang on yet.
    if (PendingOps::isTempID(m_cardID))
        return std::nullopt;
    return write.about(m_deal ? m_deal->brandName : write.subject());
}

CardDealStore::~CardDealStore() = default;

CardDealsRepository CardDealStore::repository() const
{
    return CardDealsRepository(m_supabase->client());
}

QString CardDealStore::channelName() const
{
    return QStringLiteral("planner_deal_") + m_cardID + QLatin1Char('_') + m_channelToken;
}

// Changes only the shown deal. Whoever calls it decides separately whether m_storedDeal follows
// and whether the chip needs updateChip(). The value is assigned before the signal, so a slot
// reads the new one.
void CardDealStore::setDeal(std::optional<CardDeal> deal)
{
    if (assignIfChanged(m_deal, std::move(deal)))
        emit dealChanged();
}

void CardDealStore::setPayment(std::optional<CardDealPayment> payment)
{
    if (assignIfChanged(m_payment, std::move(payment)))
        emit paymentChanged();
}

void CardDealStore::setLoaded(bool loaded)
{
    if (assignIfChanged(m_isLoaded, loaded))
        emit isLoadedChanged();
}

void CardDealStore::setUnavailable(bool unavailable)
{
    if (assignIfChanged(m_isUnavailable, unavailable))
        emit isUnavailableChanged();
}

void CardDealStore::setSaving(bool saving)
{
    if (assignIfChanged(m_isSaving, saving))
        emit isSavingChanged();
}

// Counts saves that have begun and not ended, including those still waiting for their turn.
void CardDealStore::setPending(int pending)
{
    if (assignIfChanged(m_pending, pending))
        emit pendingChanged();
}

void CardDealStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

// The payment is left out for a user who may not see money, even if one is held.
std::optional<DealChipInfo> CardDealStore::chipInfo() const
{
    if (!m_deal)
        return std::nullopt;
    return DealChipInfo(*m_deal, m_canSeeMoney ? m_payment : std::nullopt);
}

// Without a deal this hands nullopt to the cache, so it must also be called after a removal.
void CardDealStore::updateChip() const
{
    DealChipCache::shared().set(chipInfo(), m_cardID);
}

// The payment's due day joins the deal's own dates only for a user who may see money.
QList<DealDeadline> CardDealStore::deadlines() const
{
    if (!m_deal)
        return {};
    std::optional<DealChipInfo::Payment> payment;
    if (m_canSeeMoney && m_payment)
        payment = DealChipInfo::Payment(m_payment->paymentStatus, m_payment->paymentDueOn);
    return DealRules::deadlines(m_deal->deliverables, m_deal->draftDueOn, m_deal->publishOn, payment);
}

// For reads that may be overtaken by a save: an answer that could predate one is dropped, and what
// is shown stays.
QCoro::Task<void> CardDealStore::load()
{
    co_await loadAnswer(true);
}

// Applies the answer even while saves are pending. add() depends on this, since it reloads while
// still holding its turn, when m_pending is at least 1.
QCoro::Task<void> CardDealStore::forceReload()
{
    co_await loadAnswer(false);
}

QCoro::Task<void> CardDealStore::loadAnswer(bool dropWhileSaving)
{
    QPointer<CardDealStore> self(this);
    const CardDealsRepository repo = repository();
    // A save can begin and end entirely during the requests, leaving m_pending at 0 both times.
    // The counter still tells: 4 before and 5 after means the answer is dropped.
    const quint64 savesBefore = m_savesBegun;
    const bool savingWhenAsked = m_pending > 0;
    // Both requests leave before either answer is awaited.
    QCoro::Task<Outcome<CardDeal>> dealFetch = settle(repo.fetchDeal(m_cardID));
    // The task starts running as soon as it is made, so this request is on its way while the
    // deal's answer is awaited below.
    QCoro::Task<Outcome<CardDealPayment>> paymentFetch
        = settle(m_canSeeMoney ? repo.fetchPayment(m_cardID) : nothing<CardDealPayment>());
    const Outcome<CardDeal> deal = co_await std::move(dealFetch);
    const Outcome<CardDealPayment> payment = co_await std::move(paymentFetch);
    if (!self)
        co_return;
    // If both requests failed, the deal's error is the one handled.
    if (const std::exception_ptr error = deal.error ? deal.error : payment.error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            qCCritical(lcDeals).noquote()
                << QStringLiteral("load failed card=%1: %2").arg(m_cardID, QString::fromUtf8(e.what()));
            // A missing schema marks the feature unavailable, here and in the chip cache. Other
            // errors are only logged, and the deal shown before stays.
            const auto *backend = dynamic_cast<const BackendError *>(&e);
            if (backend && DealRules::isMissingSchema(backend->code())) {
                setUnavailable(true);
                DealChipCache::shared().markUnavailable();
            }
        } catch (...) { }
        // A failed read counts as loaded too. It also lets a later join of the realtime channel
        // trigger another read, which requires m_isLoaded.
        setLoaded(true);
        co_return;
    }
    // An answer read while a save of this store was on its way, or before one began, may predate
    // it: the save's own answer is newer, and what a later refusal falls back to.
    if (dropWhileSaving && (m_pending > 0 || savingWhenAsked || m_savesBegun != savesBefore))
        co_return;
    // An empty answer may remove a shown deal only if the session is fresh; otherwise the deal
    // stays.
    if (!deal.value && m_deal && !m_supabase->hasFreshSession())
        co_return;
    // Writes kept for the network are newer than any answer until they are sent: the deal's and
    // the payment's, in the order made (a deal's removal takes its payment with it).
    std::optional<QJsonObject> dealWire = wireOf(deal.value);
    std::optional<QJsonObject> paymentWire = deal.value ? wireOf(payment.value) : std::nullopt;
    QList<RowWrite> waiting = OfflineIdentity::shared().waitingWrites(syncKey());
    // Writes waiting under the deal's own id are applied before those under the card's key, so
    // where both set the same column the card's key wins.
    if (deal.value)
        waiting = OfflineIdentity::shared().waitingWrites(deal.value->id) + waiting;
    for (const RowWrite &write : std::as_const(waiting)) {
        if (write.table() == dealsTable) {
            // Order matters here. With a removal, a new add and a payment waiting, the deal goes
            // and takes the old payment along, the add makes a new deal, and the last write starts
            // a payment from nothing.
            dealWire = write.appliedTo(std::move(dealWire));
            if (!dealWire)
                paymentWire.reset();
        } else if (write.table() == paymentsTable && m_canSeeMoney) {
            paymentWire = write.appliedTo(std::move(paymentWire));
        }
    }
    setDeal(rowOf(dealWire, deal.value));
    // A payment is never shown without its deal, even if a waiting write produced one.
    setPayment(m_deal ? rowOf(paymentWire, payment.value) : std::nullopt);
    // Later refusals fall back to these. They include the waiting writes, so a refused edit does
    // not undo one that is still kept on disk.
    m_storedDeal = m_deal;
    m_storedPayment = m_payment;
    setLoaded(true);
    updateChip();
}

// Takes the next turn and completes once it has come. Counting and queueing happen before the
// first suspension, so a save is pending from the moment of the call. The returned flight must go
// to endSave() even if the store is gone by then.
QCoro::Task<std::shared_ptr<TaskFlight>> CardDealStore::beginSave()
{
    ++m_savesBegun;
    setPending(m_pending + 1);
    setSaving(true);
    const std::shared_ptr<TaskFlight> previous = m_queue;
    auto mine = std::make_shared<TaskFlight>();
    // Set before waiting, so that the next save lines up behind this one. With A running, B waits
    // for A and C waits for B, not both for A.
    m_queue = mine;
    // Each save starts once the one queued before it has ended, whatever its outcome.
    if (previous)
        co_await previous->wait();
    co_return mine;
}

// Static, because the turn must finish even when the store is gone: saves waiting on it would
// otherwise hang. Saving stays on as the count falls from 2 to 1 and goes off at 0.
void CardDealStore::endSave(QPointer<CardDealStore> self, const std::shared_ptr<TaskFlight> &turn)
{
    turn->finish();
    if (!self)
        return;
    self->setPending(self->m_pending - 1);
    if (self->m_pending == 0)
        self->setSaving(false);
}

namespace {

// Expresses a patch as changes to a shown row, the counterpart of the JSON body sent to the
// backend. A field the patch leaves out is not touched, so it cannot overwrite another edit's
// value.
RowEdit<CardDeal> dealEdit(const CardDealsRepository::DealPatch &patch)
{
    RowEdit<CardDeal> edit;
    if (patch.brandName)
        edit.set(&CardDeal::brandName, *patch.brandName);
    if (patch.contactName)
        edit.set(&CardDeal::contactName, *patch.contactName);
    if (patch.contactEmail)
        edit.set(&CardDeal::contactEmail, *patch.contactEmail);
    if (patch.contactPhone)
        edit.set(&CardDeal::contactPhone, *patch.contactPhone);
    if (patch.deliverables)
        edit.set(&CardDeal::deliverables, *patch.deliverables);
    // A date has three states: unchanged is skipped, set carries a day, and clear becomes nullopt,
    // which empties the field.
    if (!patch.draftDueOn.isUnchanged())
        edit.set(&CardDeal::draftDueOn, patch.draftDueOn.isSet() ? std::optional(patch.draftDueOn.value()) : std::nullopt);
    if (!patch.publishOn.isUnchanged())
        edit.set(&CardDeal::publishOn, patch.publishOn.isSet() ? std::optional(patch.publishOn.value()) : std::nullopt);
    if (patch.notes)
        edit.set(&CardDeal::notes, *patch.notes);
    return edit;
}

// The same for the payment: amount and due day can be emptied, while currency and status can only
// be replaced.
RowEdit<CardDealPayment> paymentEdit(const CardDealsRepository::PaymentPatch &patch)
{
    RowEdit<CardDealPayment> edit;
    if (!patch.feeAmount.isUnchanged())
        edit.set(&CardDealPayment::feeAmount, patch.feeAmount.isSet() ? std::optional(patch.feeAmount.value()) : std::nullopt);
    if (patch.currency)
        edit.set(&CardDealPayment::currency, *patch.currency);
    if (patch.paymentStatus)
        edit.set(&CardDealPayment::paymentStatus, *patch.paymentStatus);
    if (!patch.paymentDueOn.isUnchanged())
        edit.set(&CardDealPayment::paymentDueOn,
                 patch.paymentDueOn.isSet() ? std::optional(patch.paymentDueOn.value()) : std::nullopt);
    return edit;
}

} // namespace

// Tries the edit on a copy first and sends nothing if the copy stays equal. The comparison is with
// the shown deal, which includes edits not yet answered.
QCoro::Task<WriteOutcome> CardDealStore::applyEdit(const CardDealsRepository::DealPatch &patch)
{
    if (!m_deal)
        return nothingToDo();
    const RowEdit<CardDeal> edit = dealEdit(patch);
    CardDeal changed = *m_deal;
    edit.apply(changed);
    if (changed == *m_deal)
        return nothingToDo();
    return saveDeal(edit, patch.json());
}

// Runs one write in the store's queue. The failure is held back until endSave() has run, so a
// refused save does not block the next. If the store went while waiting, the write is skipped and
// the turn still ends.
QCoro::Task<void> CardDealStore::inTurn(QPointer<CardDealStore> self, std::function<QCoro::Task<void>()> write)
{
    if (!self)
        co_return;
    const std::shared_ptr<TaskFlight> turn = co_await self->beginSave();
    std::exception_ptr failure;
    if (self) {
        try {
            co_await write();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    endSave(self, turn);
    if (failure)
        std::rethrow_exception(failure);
}

// Takes the same change twice: `edit` for the shown row and `body` for the backend, so the two
// must agree. The write passes through inTurn() for this store's order and through keptWrite() for
// the network.
QCoro::Task<WriteOutcome> CardDealStore::saveDeal(RowEdit<CardDeal> edit, QJsonObject body)
{
    QPointer<CardDealStore> self(this);
    const OptimisticEdit::RowChange<CardDeal> change = [self](const std::function<void(CardDeal &)> &fn) {
        if (!self || !self->m_deal)
            return;
        CardDeal changed = *self->m_deal;
        fn(changed);
        self->setDeal(changed);
        self->updateChip();
    };
    // No row changed: the user may only view this card.
    const auto reachedNoRow = std::make_shared<bool>(false);
    const std::function<QCoro::Task<void>()> write = [self, body, reachedNoRow]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<CardDeal>> update = self->repository().updateDealBody(self->m_cardID, body);
        const std::optional<CardDeal> row = co_await std::move(update);
        if (!self)
            co_return;
        if (!row) {
            *reachedNoRow = true;
            // An update that matches no row is not an error to the backend, so it is made one here
            // to take the path of a refusal.
            throw RestRows::noRowReached();
        }
        self->setDeal(row);
        // From here on a refused later edit falls back to this row and no longer to the one before
        // it.
        self->m_storedDeal = row;
    };
    // Made while the backend cannot be reached, the edit waits on disk, as a card's edits do, and
    // reaches the deal once the link is back.
    const std::function<QCoro::Task<void>()> kept
        = keptWrite(syncKey(), write, lasting(RowWrite::update(dealsTable, body).matching(byCard, m_cardID)));
    // The store's own order of saves is taken at once, so every edit counts as pending from the
    // moment it is made.
    const std::function<QCoro::Task<void>()> send = [self, kept]() { return inTurn(self, kept); };
    const OptimisticEdit::StoredRow<CardDeal> stored = [self] { return self ? self->m_storedDeal : std::nullopt; };
    const WriteOutcome outcome
        = co_await OptimisticEdit::run<CardDeal>(this, edit, change, send, saveSentence(reachedNoRow), stored);
    if (!self || outcome.isDone())
        co_return outcome;
    setLastError(outcome.refusal());
    // The shown deal may no longer match what the backend lets this user read, so it is read anew,
    // even if further saves are pending.
    if (*reachedNoRow)
        co_await forceReload();
    if (self)
        updateChip();
    co_return outcome;
}

QCoro::Task<WriteOutcome> CardDealStore::setBrandName(QString brandName)
{
    // Tidied before it is cut, so the limit applies to the text that is stored.
    const QString tidied = cut(DealRules::tidyLine(brandName), DealRules::brandMax);
    if (tidied.isEmpty()) {
        const QString refusal = QStringLiteral("A sponsorship needs a brand name.");
        setLastError(refusal);
        return answered(WriteOutcome::refused(refusal));
    }
    CardDealsRepository::DealPatch patch;
    patch.brandName.emplace(tidied);
    return applyEdit(patch);
}

// A missing argument leaves its field alone, while an empty string is sent and empties it.
QCoro::Task<WriteOutcome> CardDealStore::setContact(std::optional<QString> name, std::optional<QString> email,
                                                    std::optional<QString> phone)
{
    CardDealsRepository::DealPatch patch;
    if (name)
        patch.contactName.emplace(cut(DealRules::tidyLine(*name), DealRules::contactNameMax));
    if (email)
        patch.contactEmail.emplace(cut(DealRules::tidyText(*email), DealRules::contactEmailMax));
    if (phone)
        patch.contactPhone.emplace(cut(DealRules::tidyLine(*phone), DealRules::contactPhoneMax));
    return applyEdit(patch);
}

// Empty notes are a valid value, unlike an empty brand name.
QCoro::Task<WriteOutcome> CardDealStore::setNotes(QString notes)
{
    const QString tidied = cut(DealRules::tidyText(notes), DealRules::notesMax);
    CardDealsRepository::DealPatch patch;
    patch.notes.emplace(tidied);
    return applyEdit(patch);
}

// Here nullopt clears the day, in contrast to setContact(), where it means unchanged.
QCoro::Task<WriteOutcome> CardDealStore::setDraftDueOn(std::optional<QString> day)
{
    CardDealsRepository::DealPatch patch;
    patch.draftDueOn = day ? FieldUpdate<QString>::set(*day) : FieldUpdate<QString>::clear();
    return applyEdit(patch);
}

QCoro::Task<WriteOutcome> CardDealStore::setPublishOn(std::optional<QString> day)
{
    CardDealsRepository::DealPatch patch;
    patch.publishOn = day ? FieldUpdate<QString>::set(*day) : FieldUpdate<QString>::clear();
    return applyEdit(patch);
}

// The tidied list replaces the whole stored one; an item left out by the caller is gone.
QCoro::Task<WriteOutcome> CardDealStore::setDeliverables(QList<DealDeliverable> deliverables)
{
    const QList<DealDeliverable> tidied = DealRules::tidyDeliverables(deliverables);
    CardDealsRepository::DealPatch patch;
    patch.deliverables.emplace(tidied);
    return applyEdit(patch);
}

// Gives true when the deal was stored or kept for the network. An empty name gives false without a
// request and without setting lastError.
QCoro::Task<bool> CardDealStore::add(QString brandName)
{
    const QString tidied = cut(DealRules::tidyLine(brandName), DealRules::brandMax);
    if (tidied.isEmpty())
        co_return false;
    QPointer<CardDealStore> self(this);
    const std::shared_ptr<TaskFlight> turn = co_await beginSave();
    if (!self) {
        endSave(self, turn);
        co_return false;
    }
    // Under an id made here: sent again after its answer was lost, the add finds the deal it
    // stored, and one made offline waits on disk and makes that same deal once the link is back.
    const QJsonObject row = CardDealsRepository::newDealRow(PendingOp::makeRowId(), m_cardID, tidied);
    // Filled only if the insert is really sent. When the write is kept on disk instead it stays
    // empty, which is how the code below tells the two apart.
    const auto stored = std::make_shared<std::optional<CardDeal>>();
    const CardDealsRepository repo = repository();
    const std::function<QCoro::Task<void>()> insert = [repo, row, stored]() -> QCoro::Task<void> {
        QCoro::Task<CardDeal> made = repo.insertDeal(row.value(byCard).toString(),
                                                     row.value(QStringLiteral("brand_name")).toString(),
                                                     row.value(QStringLiteral("id")).toString());
        *stored = co_await std::move(made);
    };
    // Remembered for after the handler, because C++ does not allow co_await inside a catch block.
    bool alreadyThere = false;
    try {
        co_await keptWrite(syncKey(), insert, lasting(RowWrite::upsert(dealsTable, row, QStringLiteral("id")).about(tidied)))();
        if (self) {
            // Waiting for the network, the deal shows as it will be made.
            const CardDeal shown = stored->value_or(Json::decodeValue<CardDeal>(row));
            setDeal(shown);
            setPayment(std::nullopt);
            // For a deal that is still waiting this is empty, as the backend has none yet.
            m_storedDeal = *stored;
            m_storedPayment.reset();
            updateChip();
        }
        endSave(self, turn);
        co_return true;
    } catch (const std::exception &error) {
        if (self) {
            setLastError(CardDealsRepository::errorMessage(error, QStringLiteral(u"Couldn’t add the sponsorship.")));
            const auto *backend = dynamic_cast<const BackendError *>(&error);
            // PostgreSQL's code for a unique violation.
            alreadyThere = backend && backend->code() == QLatin1StringView("23505");
        }
    }
    // The card got its deal elsewhere: show that one.
    if (alreadyThere)
        co_await forceReload();
    // The turn is held until the reload is over, so the next queued save starts with the card's
    // actual deal in place.
    endSave(self, turn);
    co_return false;
}

// A card without a deal counts as removed. Otherwise the deal stays visible until its removal was
// sent or kept, so a refusal has nothing to restore.
QCoro::Task<bool> CardDealStore::remove()
{
    if (!m_deal)
        co_return true;
    QPointer<CardDealStore> self(this);
    const std::shared_ptr<TaskFlight> turn = co_await beginSave();
    if (!self) {
        endSave(self, turn);
        co_return false;
    }
    // Sent now or kept on disk for the network, the removal is the same write: a deal already gone
    // counts as removed, and only one still there was kept by the rules.
    const RowWrite removal = RowWrite::removal(dealsTable).matching(byCard, m_cardID);
    // Client and card id are copied so that sending does not need the store to be alive.
    const QPointer<BackendClient> client = m_supabase->client();
    const QString cardID = m_cardID;
    const std::function<QCoro::Task<void>()> send = [removal, client, cardID] {
        return RowWrite::send(removal, client, cardID);
    };
    bool deleted = false;
    try {
        co_await keptWrite(syncKey(), send, lasting(removal))();
        deleted = true;
        if (self) {
            setDeal(std::nullopt);
            setPayment(std::nullopt);
            m_storedDeal.reset();
            m_storedPayment.reset();
            updateChip();
        }
    } catch (const std::exception &error) {
        // A user who cannot see money is not shown that a fee exists, so the refusal has to name
        // it as the reason.
        if (self && PermissionRefusal::is(error))
            setLastError(m_canSeeMoney ? viewOnly
                                       : QStringLiteral("This sponsorship has a fee recorded. An owner, admin or "
                                                        "manager can remove it."));
        else if (self)
            setLastError(CardDealsRepository::errorMessage(error, QStringLiteral(u"Couldn’t remove the sponsorship.")));
    }
    endSave(self, turn);
    co_return deleted;
}

QCoro::Task<WriteOutcome> CardDealStore::updatePayment(const CardDealsRepository::PaymentPatch &patch)
{
    if (!m_canSeeMoney || !m_deal)
        return nothingToDo();
    // Read before the optimistic edit, which would itself put a payment in place and make this
    // true.
    const bool existed = m_payment.has_value();
    const RowEdit<CardDealPayment> edit = paymentEdit(patch);
    return savePayment(edit, existed, patch.json());
}

QCoro::Task<WriteOutcome> CardDealStore::savePayment(RowEdit<CardDealPayment> edit, bool existed, QJsonObject body)
{
    QPointer<CardDealStore> self(this);
    // The values a new payment starts from. With only a fee of 500 in the patch, the user sees 500
    // in rupees, not invoiced and with no due day.
    const CardDealPayment madeUp(m_cardID, std::nullopt, DealCurrency::Inr, DealPaymentStatus::NotInvoiced, std::nullopt);
    // A card without a payment gets one made up for the edit.
    const OptimisticEdit::RowChange<CardDealPayment> change = [self, madeUp](const std::function<void(CardDealPayment &)> &fn) {
        if (!self)
            return;
        CardDealPayment changed = self->m_payment.value_or(madeUp);
        fn(changed);
        self->setPayment(changed);
        self->updateChip();
    };
    const CardDealsRepository repo = repository();
    const QString cardID = m_cardID;
    const std::function<QCoro::Task<void>()> write = [self, repo, cardID, body, existed]() -> QCoro::Task<void> {
        QCoro::Task<CardDealPayment> save = repo.savePaymentBody(cardID, body, existed);
        const CardDealPayment row = co_await std::move(save);
        if (!self)
            co_return;
        self->setPayment(row);
        self->m_storedPayment = row;
    };
    // Kept for the network, the change makes the payment or changes it, whichever it finds: the
    // payment made by an earlier change may still be waiting itself.
    QJsonObject row = body;
    // The card id is the column the upsert matches on, so the kept row must carry it although the
    // patch does not.
    row.insert(byCard, m_cardID);
    const std::function<QCoro::Task<void>()> kept
        = keptWrite(syncKey(), write, lasting(RowWrite::upsert(paymentsTable, row, byCard)));
    const std::function<QCoro::Task<void>()> send = [self, kept]() { return inTurn(self, kept); };
    const OptimisticEdit::StoredRow<CardDealPayment> stored = [self] {
        return self ? self->m_storedPayment : std::nullopt;
    };
    const WriteOutcome outcome = co_await OptimisticEdit::run<CardDealPayment>(
        this, edit, change, send, saveSentence(std::make_shared<bool>(false)), stored);
    if (!self || outcome.isDone())
        co_return outcome;
    // A payment this edit made up goes again.
    if (!existed && m_payment == madeUp)
        setPayment(std::nullopt);
    setLastError(outcome.refusal());
    // Taking the made-up payment away does not pass through `change`, so the chip has to be
    // updated here.
    updateChip();
    co_return outcome;
}

// A second call while running does nothing, and neither does one after a load found the feature
// unavailable.
void CardDealStore::startRealtime()
{
    if (m_realtimeRunning || m_isUnavailable)
        return;
    m_realtimeRunning = true;
    RealtimeChannel *channel = m_supabase->client()->realtime()->channel(channelName());
    m_channel = channel;
    QPointer<CardDealStore> self(this);
    QStringList tables{dealsTable};
    if (m_canSeeMoney)
        tables.append(paymentsTable);
    // The index doubles as the stream number: 0 for the deal, 1 for the payment where money may be
    // seen. Each has its own busy and again flags.
    for (int stream = 0; stream < tables.size(); ++stream) {
        PostgresChangeFilter filter;
        filter.table = tables[stream];
        filter.filter = PostgresChangeFilter::eqFilter(QStringLiteral("card_id"), m_cardID);
        channel->onPostgresChanges(
            filter,
            [self, stream](const PostgresChange &) {
                if (self)
                    self->onChangeNotice(stream);
            },
            this);
    }
    // A teammate's change stored before the channel joined, or while the connection was away,
    // reached no channel, and the server may have had to drop some it owed: the deal is read
    // once more each time every later change will, and each time the server says so.
    const auto readAgain = [this] {
        // Before the first load there is nothing to refresh. Stream 0 is enough, since a load
        // reads the deal and the payment together.
        if (m_realtimeRunning && m_isLoaded)
            onChangeNotice(0);
    };
    connect(channel, &RealtimeChannel::joined, this, readAgain);
    connect(channel, &RealtimeChannel::changesMissed, this, readAgain);
    // Joined last, so that the handlers are in place before the first signal or change can arrive.
    RowChangeFeed::join(channel);
}

void CardDealStore::onChangeNotice(int stream)
{
    // Our own saves echo back here; their answers are applied by the saves themselves.
    if (m_pending > 0)
        return;
    // Notices during a running load are merged: five of them lead to one more load, not five.
    if (m_streamBusy[stream]) {
        m_streamAgain[stream] = true;
        return;
    }
    // Passed as parameters and not captured, because the lambda is a temporary that is gone after
    // this statement while the coroutine's copies live on.
    [](QPointer<CardDealStore> self, int stream) -> QCoro::Task<void> {
        self->m_streamBusy[stream] = true;
        do {
            // Cleared before the load, so that a notice arriving during it is noticed by the loop
            // condition.
            self->m_streamAgain[stream] = false;
            co_await self->load();
        } while (self && self->m_streamAgain[stream] && self->m_realtimeRunning);
        if (self)
            self->m_streamBusy[stream] = false;
    }(QPointer<CardDealStore>(this), stream);
}

// Can be called without a running channel. The flag falls first, so a reload loop ends after its
// current load and a late join signal reads nothing.
void CardDealStore::stopRealtime()
{
    m_realtimeRunning = false;
    if (!m_channel)
        return;
    QPointer<RealtimeChannel> channel = m_channel;
    m_channel = nullptr;
    RowChangeFeed::remove(m_supabase->client(), channel);
}
