#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/DealCurrency.h"

#include <QString>

#include <optional>

// The money of one card's sponsorship, a row of "planner_card_deal_payments", kept apart from the
// deal so that only users who may see money receive it.
struct CardDealPayment
{
    QString cardId;
    std::optional<double> feeAmount;
    DealCurrency currency = DealCurrency::Inr;
    DealPaymentStatus paymentStatus = DealPaymentStatus::NotInvoiced;
    std::optional<QString> paymentDueOn;
    std::optional<QString> invoicedAt;
    std::optional<QString> paidAt;
    std::optional<QString> updatedAt;

    CardDealPayment() = default;
    CardDealPayment(QString cardId, std::optional<double> feeAmount, DealCurrency currency,
                    DealPaymentStatus paymentStatus, std::optional<QString> paymentDueOn);

    static CardDealPayment fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const CardDealPayment &, const CardDealPayment &) = default;
};

size_t qHash(const CardDealPayment &payment, size_t seed = 0);
