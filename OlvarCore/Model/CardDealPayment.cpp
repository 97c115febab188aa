#include "OlvarCore/Model/CardDealPayment.h"

#include "OlvarCore/Model/CardDeal.h"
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
    using DealRowReading::text;
    CardDealPayment payment;
    payment.cardId = row.required<QString>("card_id");
    payment.feeAmount = LooseDecimal::read(row.value("fee_amount")).value;
    payment.currency = dealCurrencyFromLoose(text(row, "currency"));
    payment.paymentStatus = dealPaymentStatusFromLoose(text(row, "payment_status"));
    payment.paymentDueOn = text(row, "payment_due_on");
    payment.invoicedAt = text(row, "invoiced_at");
    payment.paidAt = text(row, "paid_at");
    payment.updatedAt = text(row, "updated_at");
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
    return qHashMulti(seed, payment.cardId, payment.feeAmount.has_value(), payment.feeAmount.value_or(0.0),
                      int(payment.currency), int(payment.paymentStatus), payment.paymentDueOn.value_or(QString()),
                      payment.invoicedAt.value_or(QString()), payment.paidAt.value_or(QString()),
                      payment.updatedAt.value_or(QString()));
}
