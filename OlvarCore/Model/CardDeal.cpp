#include "OlvarCore/Model/CardDeal.h"

std::optional<QString> DealRowReading::text(const Json::ObjectReader &row, const char *key)
{
    return row.lenient<QString>(key);
}

CardDeal::CardDeal(QString cardId, QString brandName, QString contactName, QString contactEmail, QString contactPhone,
                   QList<DealDeliverable> deliverables, std::optional<QString> draftDueOn,
                   std::optional<QString> publishOn, QString notes)
    : cardId(std::move(cardId))
    , brandName(std::move(brandName))
    , contactName(std::move(contactName))
    , contactEmail(std::move(contactEmail))
    , contactPhone(std::move(contactPhone))
    , deliverables(std::move(deliverables))
    , draftDueOn(std::move(draftDueOn))
    , publishOn(std::move(publishOn))
    , notes(std::move(notes))
{ }

CardDeal CardDeal::fromJson(const Json::ObjectReader &row)
{
    using DealRowReading::text;
    CardDeal deal;
    deal.cardId = row.required<QString>("card_id");
    deal.brandName = text(row, "brand_name").value_or(QString());
    deal.contactName = text(row, "contact_name").value_or(QString());
    deal.contactEmail = text(row, "contact_email").value_or(QString());
    deal.contactPhone = text(row, "contact_phone").value_or(QString());
    deal.deliverables = LenientDeliverables::read(row.value("deliverables")).items;
    deal.draftDueOn = text(row, "draft_due_on");
    deal.publishOn = text(row, "publish_on");
    deal.notes = text(row, "notes").value_or(QString());
    deal.createdBy = text(row, "created_by");
    deal.updatedBy = text(row, "updated_by");
    deal.createdAt = text(row, "created_at");
    deal.updatedAt = text(row, "updated_at");
    return deal;
}

void CardDeal::toJson(Json::ObjectWriter &row) const
{
    row.write("card_id", cardId);
    row.write("brand_name", brandName);
    row.write("contact_name", contactName);
    row.write("contact_email", contactEmail);
    row.write("contact_phone", contactPhone);
    row.write("deliverables", deliverables);
    row.writeIfPresent("draft_due_on", draftDueOn);
    row.writeIfPresent("publish_on", publishOn);
    row.write("notes", notes);
    row.writeIfPresent("created_by", createdBy);
    row.writeIfPresent("updated_by", updatedBy);
    row.writeIfPresent("created_at", createdAt);
    row.writeIfPresent("updated_at", updatedAt);
}

size_t qHash(const CardDeal &deal, size_t seed)
{
    return qHashMulti(seed, deal.cardId, deal.brandName, deal.contactName, deal.contactEmail, deal.contactPhone,
                      qHashRange(deal.deliverables.begin(), deal.deliverables.end()),
                      deal.draftDueOn.value_or(QString()), deal.publishOn.value_or(QString()), deal.notes,
                      deal.createdBy.value_or(QString()), deal.updatedBy.value_or(QString()),
                      deal.createdAt.value_or(QString()), deal.updatedAt.value_or(QString()));
}
