#pragma once

#include "tests/LocalBackend/BackendFixture.h"

namespace BackendFixture {

// The first value of the first row the statement answers.
inline QString one(const QByteArray &statement, const QList<QByteArray> &params = {})
{
    return sql(statement, params).value(0).value(0);
}

// A card on a workspace board of `owner`, in which `member` has the role given (by default one who
// may read the card but change nothing).
inline QString workspaceCard(const User &owner, const User &member, const QByteArray &role = "viewer")
{
    const QByteArray org
        = one("INSERT INTO public.organizations (name, owner_id) VALUES ('team', $1) RETURNING id", {owner.id.toUtf8()})
              .toUtf8();
    sql("INSERT INTO public.organization_members (organization_id, user_id, role, status) "
        "VALUES ($1, $2, $3, 'active')",
        {org, member.id.toUtf8(), role});
    const QByteArray board = one("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                                 "VALUES ($1, $2, 'b') RETURNING id",
                                 {owner.id.toUtf8(), org})
                                 .toUtf8();
    return one("INSERT INTO public.planner_cards (board_id, user_id) VALUES ($1, $2) RETURNING id",
               {board, owner.id.toUtf8()});
}

} // namespace BackendFixture
