#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/DealDeliverable.h"

#include <QList>
#include <QString>

#include <optional>

// The sponsorship of one card, a row of "planner_card_deals". Only the card id is required: a
// damaged member falls back to its default rather than hiding the deal.
struct CardDeal
{
    // The row's own id; empty for a deal not read from the backend.
    QString id;
    QString cardId;
    QString brandName;
    QString contactName;
    QString contactEmail;
    QString contactPhone;
    QList<DealDeliverable> deliverables;
    std::optional<QString> draftDueOn; // day the draft goes to the brand
    std::optional<QString> publishOn; // day the content goes live
    QString notes;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    CardDeal() = default;
    CardDeal(QString cardId, QString brandName, QString contactName, QString contactEmail, QString contactPhone,
             QList<DealDeliverable> deliverables, std::optional<QString> draftDueOn, std::optional<QString> publishOn,
             QString notes);

    static CardDeal fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const CardDeal &, const CardDeal &) = default;
};

size_t qHash(const CardDeal &deal, size_t seed = 0);
