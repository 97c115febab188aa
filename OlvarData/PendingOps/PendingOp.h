#pragma once

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTodo.h"

#include <optional>
#include <variant>

// One create made while the backend could not be reached, holding the whole record as the store
// built it (under a temporary id).
//
// On disk: {"todo"|"idea"|"card": {"_0": <record in its wire form>}}. A task or an idea made
// inside a workspace also keeps the workspace beside the record ("organization_id"), since the
// record itself does not carry it and the replay must create the row where the user made it.
// Every op also keeps the id its row gets on the backend ("row_id"), made when the create is first
// queued: a replay whose answer was lost is sent again under the same id and cannot make a second
// row.
class PendingOp
{
public:
    enum class Kind { Todo, Idea, Card };

    static PendingOp todo(PlannerTodo todo, std::optional<QString> organizationId = std::nullopt);
    static PendingOp idea(PlannerIdea idea, std::optional<QString> organizationId = std::nullopt);
    static PendingOp card(PlannerCard card);

    Kind kind() const { return Kind(m_record.index()); }
    // The id of the record: the temporary id of the row it creates.
    QString id() const;

    const PlannerTodo *todoRecord() const { return std::get_if<PlannerTodo>(&m_record); }
    const PlannerIdea *ideaRecord() const { return std::get_if<PlannerIdea>(&m_record); }
    const PlannerCard *cardRecord() const { return std::get_if<PlannerCard>(&m_record); }
    // The workspace of a queued task or idea; nothing for a personal one and for cards.
    const std::optional<QString> &organizationId() const { return m_organizationId; }
    // The id of the row this create makes on the backend.
    const QString &rowId() const { return m_rowId; }
    // The same create holding a newer record: it keeps the row id it was queued with.
    PendingOp keepingRowIdOf(const PendingOp &queued) const { return withRowId(queued.m_rowId); }
    // The create under a row id made earlier: an online create that failed for want of a network
    // is queued under the id it was sent with, so that it lands once even if it was stored.
    PendingOp withRowId(QString rowId) const;
    // A new row id: a random UUID in lower case.
    static QString makeRowId();

    // The columns a user can change on the row, in wire form, from the record: what an edit made
    // while the create was on its way brings to the stored row.
    QJsonObject editableColumns() const;
    // Those of the editable columns a create does not write and the user has set: sent right
    // after the create.
    QJsonObject laterColumns() const;
    // The backend table of the row.
    QString table() const;

    static PendingOp fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    friend bool operator==(const PendingOp &, const PendingOp &) = default;

private:
    explicit PendingOp(std::variant<PlannerTodo, PlannerIdea, PlannerCard> record,
                       std::optional<QString> organizationId = std::nullopt);

    std::variant<PlannerTodo, PlannerIdea, PlannerCard> m_record;
    std::optional<QString> m_organizationId;
    QString m_rowId;
};
