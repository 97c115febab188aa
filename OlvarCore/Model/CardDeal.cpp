/*
 * Turns a card's sponsorship into a JSON row and back, and hashes it in line with the defaulted
 * comparison. fromJson() insists on card_id alone and gives the other members a fallback; toJson()
 * writes the same keys, leaving out an empty id and absent optional texts. A deal made with the
 * long constructor therefore goes out without an id or any created or updated stamps, since that
 * constructor sets none of them.
 */
#include "OlvarCore/Model/CardDeal.h"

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
    CardDeal deal;
    deal.id = row.lenient<QString>("id").value_or(QString());
    deal.cardId = row.required<QString>("card_id");
    deal.brandName = row.lenient<QString>("brand_name").value_or(QString());
    deal.contactName = row.lenient<QString>("contact_name").value_or(QString());
    deal.contactEmail = row.lenient<QString>("contact_email").value_or(QString());
    deal.contactPhone = row.lenient<QString>("contact_phone").value_or(QString());
    // Takes the raw value rather than lenient<QList>, so what happens to a damaged deliverable is
    // decided in LenientDeliverables.
    deal.deliverables = LenientDeliverables::read(row.value("deliverables")).items;
    // No value_or() here: a missing date stays absent and toJson() omits its key, while missing
    // notes become an empty text that is written back as "".
    deal.draftDueOn = row.lenient<QString>("draft_due_on");
    deal.publishOn = row.lenient<QString>("publish_on");
    deal.notes = row.lenient<QString>("notes").value_or(QString());
    deal.createdBy = row.lenient<QString>("created_by");
    deal.updatedBy = row.lenient<QString>("updated_by");
    deal.createdAt = row.lenient<QString>("created_at");
    deal.updatedAt = row.lenient<QString>("updated_at");
    return deal;
}

void CardDeal::toJson(Json::ObjectWriter &row) const
{
    if (!id.isEmpty())
        row.write("id", id);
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
    // An absent optional hashes like an empty text. The two still compare unequal, which costs a
    // collision but breaks nothing, since only equal deals must hash alike.
    return qHashMulti(seed, deal.id, deal.cardId, deal.brandName, deal.contactName, deal.contactEmail, deal.contactPhone,
                      qHashRange(deal.deliverables.begin(), deal.deliverables.end()),
                      deal.draftDueOn.value_or(QString()), deal.publishOn.value_or(QString()), deal.notes,
                      deal.createdBy.value_or(QString()), deal.updatedBy.value_or(QString()),
                      deal.createdAt.value_or(QString()), deal.updatedAt.value_or(QString()));
}
