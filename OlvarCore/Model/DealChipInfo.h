/*
 * Holds a display-only value of a deal that can be compared and hashed. JSON goes in through the
 * codec, which rejects anything but an object and passes a reader to fromJson; a deal and payment
 * already in memory go in through the constructor taking a CardDeal. Both paths fill the same
 * members, so their results can be compared with each other.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/CardDealPayment.h"

#include <QList>
#include <QString>

#include <optional>

// What a card tile shows of a sponsorship: a few deal columns with the card's payment row
// embedded under "payment". Read only; never written back.
struct DealChipInfo
{
    struct Payment
    {
        DealPaymentStatus status = DealPaymentStatus::NotInvoiced;
        std::optional<QString> dueOn;

        Payment() = default;
        Payment(DealPaymentStatus status, std::optional<QString> dueOn)
            : status(status)
            , dueOn(std::move(dueOn))
        { }

        friend bool operator==(const Payment &, const Payment &) = default;
    };

    QString cardId;
    QString brandName;
    QList<DealDeliverable> deliverables;
    std::optional<QString> draftDueOn;
    std::optional<QString> publishOn;
    // Empty means no payment could be read, which is unequal to a present payment left at
    // NotInvoiced without a due date.
    std::optional<Payment> payment;

    DealChipInfo() = default;
    DealChipInfo(QString cardId, QString brandName, QList<DealDeliverable> deliverables,
                 std::optional<QString> draftDueOn, std::optional<QString> publishOn, std::optional<Payment> payment);
    DealChipInfo(const CardDeal &deal, const std::optional<CardDealPayment> &payment);

    static DealChipInfo fromJson(const Json::ObjectReader &row);

    // Deliverables compare without their local ids, so decoding the same row twice gives equal
    // chips.
    friend bool operator==(const DealChipInfo &, const DealChipInfo &) = default;
};

size_t qHash(const DealChipInfo::Payment &payment, size_t seed = 0);
size_t qHash(const DealChipInfo &chip, size_t seed = 0);

namespace Json {
template<>
struct Codec<DealChipInfo>
{
    static DealChipInfo decode(const QJsonValue &v, const Path &path)
    {
        if (!v.isObject())
            throwTypeMismatch(path, "Dictionary", v);
        const QJsonObject object = v.toObject();
        return DealChipInfo::fromJson(ObjectReader(object, path));
    }
};
} // namespace Json
