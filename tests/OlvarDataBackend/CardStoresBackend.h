#pragma once

// Cards to hang checklists, sponsorships and live posts on: a personal card of a signed-in user,
// and a workspace card shared with a second user in a given role.

#include "SignedInBackend.h"

#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QJsonObject>
#include <QString>

namespace CardStoresBackend {

inline QString newBoard(const SignedInBackend &backend, const std::optional<QString> &workspace = std::nullopt)
{
    QJsonObject row{{"title", "Main"}, {"user_id", backend.user.id}};
    if (workspace)
        row.insert("organization_id", *workspace);
    return backend.insert("planner_boards", row).value("id").toString();
}

inline QString newCard(const SignedInBackend &backend, const std::optional<QString> &workspace = std::nullopt)
{
    return backend.insert("planner_cards", {{"board_id", newBoard(backend, workspace)}, {"title", "Spring haul"}})
        .value("id")
        .toString();
}

// The card as the backend holds it.
inline PlannerCard cardRow(const SignedInBackend &backend, const QString &card)
{
    PostgrestQuery query("planner_cards", backend.online->client());
    query.select().eq("id", card).single();
    return Json::decodeValue<PlannerCard>(await(query.execute()).json());
}

// A workspace of the owner's, with the member in the role and planner access given.
inline QString newWorkspace(const SignedInBackend &owner, const SignedInBackend &member, const QString &role,
                            const QString &plannerAccess = QStringLiteral("edit"))
{
    const QString workspace
        = BackendFixture::sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                              {owner.user.id.toUtf8()})
              .first()
              .first();
    BackendFixture::sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                        "VALUES ($1, $2, $3, jsonb_build_object('planner', $4::text))",
                        {workspace.toUtf8(), member.user.id.toUtf8(), role.toUtf8(), plannerAccess.toUtf8()});
    return workspace;
}

} // namespace CardStoresBackend
