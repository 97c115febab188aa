#include "OlvarCore/Model/DealChipInfo.h"

namespace {

// The payment row as the backend embeds it: two optional texts, nothing else read.
struct EmbeddedPayment
{
    std::optional<QString> paymentStatus;
    std::optional<QString> paymentDueOn;
};

// Nothing when the value is not an object or a member holds something other than text or null.
std::optional<EmbeddedPayment> readEmbeddedPayment(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const Json::Path path;
    const Json::ObjectReader row(object, path);
    try {
        return EmbeddedPayment{row.optional<QString>("payment_status"), row.optional<QString>("payment_due_on")};
    } catch (const Json::DecodeError &) {
        return std::nullopt;
    }
}

// The embedded row comes as one object or, depending on how the relation is seen, as an array
// of at most one; an array with an unreadable element gives nothing.
std::optional<EmbeddedPayment> embeddedPayment(const QJsonValue &member)
{
    if (std::optional<EmbeddedPayment> payment = readEmbeddedPayment(member))
        return payment;
    if (!member.isArray())
        return std::nullopt;
    std::optional<EmbeddedPayment> first;
    for (const QJsonValue &element : member.toArray()) {
        std::optional<EmbeddedPayment> payment = readEmbeddedPayment(element);
        if (!payment)
            return std::nullopt;
        if (!first)
            first = std::move(payment);
    }
    return first;
}

} // namespace

DealChipInfo::DealChipInfo(QString cardId, QString brandName, QList<DealDeliverable> deliverables,
                           std::optional<QString> draftDueOn, std::optional<QString> publishOn,
                           std::optional<Payment> payment)
    : cardId(std::move(cardId))
    , brandName(std::move(brandName))
    , deliverables(std::move(deliverables))
    , draftDueOn(std::move(draftDueOn))
    , publishOn(std::move(publishOn))
    , payment(std::move(payment))
{ }

DealChipInfo::DealChipInfo(const CardDeal &deal, const std::optional<CardDealPayment> &payment)
    : DealChipInfo(deal.cardId, deal.brandName, deal.deliverables, deal.draftDueOn, deal.publishOn,
                   payment ? std::optional(Payment(payment->paymentStatus, payment->paymentDueOn)) : std::nullopt)
{ }

DealChipInfo DealChipInfo::fromJson(const Json::ObjectReader &row)
{
    DealChipInfo chip;
    chip.cardId = row.required<QString>("card_id");
    chip.brandName = row.lenient<QString>("brand_name").value_or(QString());
    chip.deliverables = LenientDeliverables::read(row.value("deliverables")).items;
    chip.draftDueOn = row.lenient<QString>("draft_due_on");
    chip.publishOn = row.lenient<QString>("publish_on");
    if (const std::optional<EmbeddedPayment> embedded = embeddedPayment(row.value("payment")))
        chip.payment
            = Payment(dealPaymentStatusFromLoose(embedded->paymentStatus.value_or(QString())), embedded->paymentDueOn);
    return chip;
}

size_t qHash(const DealChipInfo::Payment &payment, size_t seed)
{
    return qHashMulti(seed, int(payment.status), payment.dueOn.value_or(QString()));
}

size_t qHash(const DealChipInfo &chip, size_t seed)
{
    return qHashMulti(seed, chip.cardId, chip.brandName, qHashRange(chip.deliverables.begin(), chip.deliverables.end()),
                      chip.draftDueOn.value_or(QString()), chip.publishOn.value_or(QString()),
                      chip.payment ? qHash(*chip.payment) : size_t(0));
}
