/*
 * Reads and writes the deal and payment rows of a card over PostgREST, both addressed by the
 * card's id. Patches become JSON that holds just the changed columns, and writes ask for the
 * touched rows back, so an empty answer tells that nothing was reached. A payment save chooses
 * between update and insert and may switch from one to the other. The chips of many cards come in
 * a single joined query, and errorMessage turns a thrown error into a sentence to show.
 */
#include "OlvarData/CardDeals/CardDealsRepository.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/CardChecklist/BackendJSON.h"
#include "OlvarData/PendingOps/PendingOp.h"

#include "OlvarCore/Rules/DealRules.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"

#include <QJsonArray>

using namespace PlannerTables;

namespace {

// Filters go by the card's id in both tables, so callers never need the row's own id.
const QString cardColumn = QStringLiteral("card_id");

// Zero rows is a normal answer here, since the queries use limit(1) or a plain filter rather than
// asking for exactly one row.
template<typename T>
std::optional<T> first(const QJsonValue &answer)
{
    const QList<T> rows = Json::decodeValue<QList<T>>(answer);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

} // namespace

// A field that is not set leaves its key out, and PostgREST then leaves that column alone. A set
// but empty string is still sent and blanks the column. With just notes set the body is {"notes":
// "..."}; with nothing set it is empty, which updateDealBody takes as a request to read.
QJsonObject CardDealsRepository::DealPatch::json() const
{
    QJsonObject patch;
    if (brandName)
        patch.insert(QStringLiteral("brand_name"), *brandName);
    if (contactName)
        patch.insert(QStringLiteral("contact_name"), *contactName);
    if (contactEmail)
        patch.insert(QStringLiteral("contact_email"), *contactEmail);
    if (contactPhone)
        patch.insert(QStringLiteral("contact_phone"), *contactPhone);
    // The list is replaced as a whole: changing one deliverable means sending all of them, and a
    // set but empty list sends [].
    if (deliverables) {
        QJsonArray array;
        for (const DealDeliverable &deliverable : *deliverables)
            array.append(BackendJSON::fromObject(deliverable.jsonObject()));
        patch.insert(QStringLiteral("deliverables"), array);
    }
    // A date has three cases, leave, clear and set, which a plain optional cannot tell apart, so
    // the field update decides itself whether its key goes in.
    draftDueOn.writeTo(patch, QStringLiteral("draft_due_on"));
    publishOn.writeTo(patch, QStringLiteral("publish_on"));
    if (notes)
        patch.insert(QStringLiteral("notes"), *notes);
    return patch;
}

// Works like the deal's patch; the fee and the due date are the two columns that can also be
// cleared.
QJsonObject CardDealsRepository::PaymentPatch::json() const
{
    QJsonObject patch;
    feeAmount.writeTo(patch, QStringLiteral("fee_amount"));
    if (currency)
        patch.insert(QStringLiteral("currency"), toRaw(*currency));
    if (paymentStatus)
        patch.insert(QStringLiteral("payment_status"), toRaw(*paymentStatus));
    paymentDueOn.writeTo(patch, QStringLiteral("payment_due_on"));
    return patch;
}

QCoro::Task<std::optional<CardDeal>> CardDealsRepository::fetchDeal(QString cardID) const
{
    PostgrestQuery query(dealsTable, m_client);
    query.select().eq(cardColumn, cardID).limit(1);
    const RestResponse response = co_await query.execute();
    co_return first<CardDeal>(response.json());
}

QCoro::Task<std::optional<CardDealPayment>> CardDealsRepository::fetchPayment(QString cardID) const
{
    PostgrestQuery query(paymentsTable, m_client);
    query.select().eq(cardColumn, cardID).limit(1);
    const RestResponse response = co_await query.execute();
    co_return first<CardDealPayment>(response.json());
}

// Needs no client, so the row can be built before there is a connection.
QJsonObject CardDealsRepository::newDealRow(const QString &id, const QString &cardID, const QString &brandName)
{
    return QJsonObject{{QStringLiteral("id"), id}, {cardColumn, cardID}, {QStringLiteral("brand_name"), brandName}};
}

QCoro::Task<CardDeal> CardDealsRepository::insertDeal(QString cardID, QString brandName, QString id) const
{
    // A caller that may have to repeat the insert must pass its own id, because one made here is
    // lost with the call.
    const QJsonObject row = newDealRow(id.isEmpty() ? PendingOp::makeRowId() : id, cardID, brandName);
    co_return co_await RestRows::insertOne<CardDeal>(m_client, dealsTable, row);
}

// Not a coroutine itself: the patch is turned into JSON before the task exists, so the reference
// need not outlive this call.
QCoro::Task<std::optional<CardDeal>> CardDealsRepository::updateDeal(QString cardID, const DealPatch &patch) const
{
    return updateDealBody(std::move(cardID), patch.json());
}

QCoro::Task<std::optional<CardDeal>> CardDealsRepository::updateDealBody(QString cardID, QJsonObject body) const
{
    // There is no column to write, so the stored deal is read; the result keeps its meaning, a
    // deal or nothing.
    if (body.isEmpty())
        co_return co_await fetchDeal(cardID);
    PostgrestQuery query(dealsTable, m_client);
    // An update whose filter matches no row is no error to PostgREST. Asking for the changed rows
    // back is what makes that case visible, as an empty array.
    query.update(body).eq(cardColumn, cardID).returning(Returning::Representation).select();
    const RestResponse response = co_await query.execute();
    co_return first<CardDeal>(response.json());
}

// Asks for the card id of each deleted row, which is enough to tell a removal from a filter that
// matched nothing.
QCoro::Task<bool> CardDealsRepository::deleteDeal(QString cardID) const
{
    PostgrestQuery query(dealsTable, m_client);
    query.remove().eq(cardColumn, cardID).returning(Returning::Representation).select(cardColumn);
    const RestResponse response = co_await query.execute();
    co_return !response.json().toArray().isEmpty();
}

QCoro::Task<CardDealPayment> CardDealsRepository::savePayment(QString cardID, const PaymentPatch &patch,
                                                              bool exists) const
{
    return savePaymentBody(std::move(cardID), patch.json(), exists);
}

// With `exists` true it updates first and inserts when no row is there; with false it inserts
// first and, on a duplicate, calls itself once with true. The longest path is four requests:
// insert, update, visibility read, insert. A duplicate on that last insert is thrown, as `exists`
// is then true, so the calls cannot go round in circles.
QCoro::Task<CardDealPayment> CardDealsRepository::savePaymentBody(QString cardID, QJsonObject body, bool exists) const
{
    // Callers often hold the repository as a temporary, gone after the first wait; the frame keeps
    // its own copy for the writes that follow one.
    const CardDealsRepository self = *this;
    if (exists) {
        PostgrestQuery update(paymentsTable, self.m_client);
        update.update(body).eq(cardColumn, cardID).returning(Returning::Representation).select();
        const RestResponse response = co_await update.execute();
        if (auto row = first<CardDealPayment>(response.json()))
            co_return *row;
        // No row came back. When the caller can still read it, the row rules kept this update out:
        // that is a refusal, and an insert would only hide it behind the insert's own error. Only a
        // row that is not there for this caller goes on to be written anew.
        if (co_await self.paymentVisible(cardID))
            throw RestRows::noRowReached();
    }
    // The card id belongs in the inserted row only; the update above finds its row by the filter.
    QJsonObject row = body;
    row.insert(cardColumn, cardID);
    PostgrestQuery insert(paymentsTable, self.m_client);
    // single() makes the answer one object instead of an array, so it is decoded directly and not
    // through first.
    insert.insert(row).returning(Returning::Representation).select().single();
    try {
        const RestResponse response = co_await insert.execute();
        co_return Json::decodeValue<CardDealPayment>(response.json());
    } catch (const BackendError &error) {
        // Someone else made the row meanwhile: write into it instead, once.
        if (exists || error.code() != QLatin1StringView("23505"))
            throw;
    }
    // Reached only after PostgreSQL's unique violation, 23505. The retry stands outside the
    // handler because C++ allows no co_await inside a catch block.
    co_return co_await self.savePaymentBody(std::move(cardID), std::move(body), true);
}

// False covers both a row that does not exist and one the row rules hide from this caller.
QCoro::Task<bool> CardDealsRepository::paymentVisible(QString cardID) const
{
    PostgrestQuery query(paymentsTable, m_client);
    query.select(cardColumn).eq(cardColumn, cardID).limit(1);
    const RestResponse response = co_await query.execute();
    co_return !response.json().toArray().isEmpty();
}

QCoro::Task<QList<DealChipInfo>> CardDealsRepository::fetchChips(QList<QString> cardIDs) const
{
    // No cards means no request.
    if (cardIDs.isEmpty())
        co_return QList<DealChipInfo>();
    QList<FilterValue> values;
    for (const QString &id : cardIDs)
        values.append(id);
    PostgrestQuery query(dealsTable, m_client);
    // The payment is embedded under the key "payment" by the same request, with its status and due
    // date but not the fee. Cards without a deal are simply missing from the answer, and the
    // caller has to fill them in.
    query
        .select(QStringLiteral("card_id,brand_name,deliverables,draft_due_on,publish_on,"
                               "payment:planner_card_deal_payments(payment_status,payment_due_on)"))
        .in(cardColumn, values);
    const RestResponse response = co_await query.execute();
    co_return Json::decodeValue<QList<DealChipInfo>>(response.json());
}

// An HTTP error is worded by the deal rules from its code and hint, and a transport error means
// offline. Other exceptions and kinds give the fallback as passed.
QString CardDealsRepository::errorMessage(const std::exception &error, const QString &fallback)
{
    if (const auto *backend = dynamic_cast<const BackendError *>(&error)) {
        if (backend->kind() == BackendError::Kind::Http)
            return DealRules::errorMessage(present(backend->code()), present(backend->hint()), fallback);
        if (backend->kind() == BackendError::Kind::Transport)
            return QStringLiteral(u"You’re offline. Check your connection and try again.");
    }
    return fallback;
}
