/*
 * Carries the payment side of a sponsorship between its JSON row and a value type. Reading demands
 * only card_id; the fee, currency and status pass through tolerant converters. The constructor
 * leaves the invoiced, paid and updated stamps absent, so toJson() then omits them.
 */
#include "OlvarCore/Model/CardDealPayment.h"

#include "OlvarCore/Model/LooseDecimal.h"

CardDealPayment::CardDealPayment(QString cardId, std::optional<double> feeAmount, DealCurrency currency,
                                 DealPaymentStatus paymentStatus, std::optional<QString> paymentDueOn)
    : cardId(std::move(cardId))
    , feeAmount(feeAmount)
    , currency(currency)
    , paymentStatus(paymentStatus)
    , paymentDueOn(std::move(paymentDueOn))
{ }

CardDealPayment CardDealPayment::fromJson(const Json::ObjectReader &row)
{
    CardDealPayment payment;
    payment.cardId = row.required<QString>("card_id");
    payment.feeAmount = LooseDecimal::read(row.value("fee_amount")).value;
    // The converter receives the optional itself, so it also picks the currency when the key gave
    // nothing. toJson() writes currency and payment_status unconditionally, so a row read without
    // them gains both when written back.
    payment.currency = dealCurrencyFromLoose(row.lenient<QString>("currency"));
    payment.paymentStatus = dealPaymentStatusFromLoose(row.lenient<QString>("payment_status"));
    payment.paymentDueOn = row.lenient<QString>("payment_due_on");
    payment.invoicedAt = row.lenient<QString>("invoiced_at");
    payment.paidAt = row.lenient<QString>("paid_at");
    payment.updatedAt = row.lenient<QString>("updated_at");
    return payment;
}

void CardDealPayment::toJson(Json::ObjectWriter &row) const
{
    row.write("card_id", cardId);
    row.writeIfPresent("fee_amount", feeAmount);
    row.write("currency", currency);
    row.write("payment_status", paymentStatus);
    row.writeIfPresent("payment_due_on", paymentDueOn);
    row.writeIfPresent("invoiced_at", invoicedAt);
    row.writeIfPresent("paid_at", paidAt);
    row.writeIfPresent("updated_at", updatedAt);
}

size_t qHash(const CardDealPayment &payment, size_t seed)
{
    // has_value() is hashed beside the amount so that no fee (false, 0.0) and a fee of zero (true,
    // 0.0) feed different input to the hash.
    return qHashMulti(seed, payment.cardId, payment.feeAmount.has_value(), payment.feeAmount.value_or(0.0),
                      int(payment.currency), int(payment.paymentStatus), payment.paymentDueOn.value_or(QString()),
                      payment.invoicedAt.value_or(QString()), payment.paidAt.value_or(QString()),
                      payment.updatedAt.value_or(QString()));
}
