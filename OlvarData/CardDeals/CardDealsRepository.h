#pragma once

#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/CardDealPayment.h"
#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarCore/Model/DealCurrency.h"
#include "OlvarCore/Model/DealDeliverable.h"
#include "OlvarData/Cache/FieldUpdate.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class BackendClient;

// The rows of a card's sponsorship ("planner_card_deals") and of its payment
// ("planner_card_deal_payments"), and the chips card tiles show. Errors are thrown unchanged.
class CardDealsRepository
{
public:
    // A partial update of a deal: an absent field stays as stored.
    struct DealPatch
    {
        std::optional<QString> brandName;
        std::optional<QString> contactName;
        std::optional<QString> contactEmail;
        std::optional<QString> contactPhone;
        std::optional<QList<DealDeliverable>> deliverables;
        FieldUpdate<QString> draftDueOn = FieldUpdate<QString>::unchanged();
        FieldUpdate<QString> publishOn = FieldUpdate<QString>::unchanged();
        std::optional<QString> notes;

        QJsonObject json() const;
    };

    // A partial update of a payment.
    struct PaymentPatch
    {
        FieldUpdate<double> feeAmount = FieldUpdate<double>::unchanged();
        std::optional<DealCurrency> currency;
        std::optional<DealPaymentStatus> paymentStatus;
        FieldUpdate<QString> paymentDueOn = FieldUpdate<QString>::unchanged();

        QJsonObject json() const;
    };

    explicit CardDealsRepository(QPointer<BackendClient> client)
        : m_client(std::move(client))
    { }

    QCoro::Task<std::optional<CardDeal>> fetchDeal(QString cardID) const;
    QCoro::Task<std::optional<CardDealPayment>> fetchPayment(QString cardID) const;
    // The new deal's row as it is sent: under `id`, made on this device.
    static QJsonObject newDealRow(const QString &id, const QString &cardID, const QString &brandName);
    // Sent again after its answer was lost, the insert meets the deal it stored under `id` and
    // answers that one; without an id a new one is made.
    QCoro::Task<CardDeal> insertDeal(QString cardID, QString brandName, QString id = QString()) const;
    // Nothing when no row was updated (no deal, or one the caller may not change). An empty patch
    // reads the current deal instead of writing.
    QCoro::Task<std::optional<CardDeal>> updateDeal(QString cardID, const DealPatch &patch) const;
    QCoro::Task<bool> deleteDeal(QString cardID) const;
    // Writes the payment whether or not its row exists: `exists` is the caller's guess, and a wrong
    // guess is repaired once (an update that finds no row inserts; an insert that finds a row updates).
    // An update that reaches no row while the caller can read the row is refused (`42501`), never
    // turned into an insert.
    QCoro::Task<CardDealPayment> savePayment(QString cardID, const PaymentPatch &patch, bool exists) const;
    QCoro::Task<QList<DealChipInfo>> fetchChips(QList<QString> cardIDs) const;

    // The same writes with the patches already in their JSON form.
    QCoro::Task<std::optional<CardDeal>> updateDealBody(QString cardID, QJsonObject body) const;
    QCoro::Task<CardDealPayment> savePaymentBody(QString cardID, QJsonObject body, bool exists) const;

    static QString errorMessage(const std::exception &error, const QString &fallback);

private:
    // Whether the card's payment row is there for the caller to read.
    QCoro::Task<bool> paymentVisible(QString cardID) const;

    QPointer<BackendClient> m_client;
};
