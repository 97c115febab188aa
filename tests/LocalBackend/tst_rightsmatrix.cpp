// What each kind of person may do to every planner table, asked of the database itself and compared
// with what the application's own role rules promise. Each actor runs in one transaction that is
// rolled back: it is given its membership, then tries every cell as the request role, each cell
// inside a savepoint of its own.

#include "OlvarCore/Model/ChecklistTemplate.h"
#include "OlvarCore/Model/TeamRole.h"
#include "OlvarCore/Rules/AppAccessRules.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarCore/Rules/TeamRules.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/LocalBackend/OwnerDatabase.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocket>

#include <deque>

#include <functional>
#include <optional>

using namespace BackendFixture;

namespace {

// The key under which a member's planner access level is stored. The same constant builds the map
// given to the rules and the JSON written to app_access, so the expectation and the database look
// at one entry.
const QString planner = QStringLiteral("planner");

// Who is asking: a role with a planner access level and a membership status, or nobody at all.
struct Actor
{
    std::optional<TeamRole> role; // none: no member entry
    QString access; // the planner access level of the entry
    // A status other than active takes away the rights of the role. becomeActor does not pass it
    // on for an owner, who joins with the default.
    QString status = QStringLiteral("active");
    // Meant to go with an empty role. becomeActor writes a membership whenever a role is set and
    // looks at this flag only afterwards, when it picks the request role and the claims.
    bool anonymous = false;
};

} // namespace

// The macro specialises a Qt template at global scope, so the unnamed namespace is closed before
// it and opened again after it. The test data table carries Actor as a column type.
Q_DECLARE_METATYPE(Actor)

namespace {

// What the application's rules grant the actor in the fixture's workspace.
struct Rights
{
    // True only for an active entry. The flags start as false, so a right that rightsOf does not
    // set is expected to be refused.
    bool member = false;
    bool read = false;
    bool edit = false;
    bool remove = false;
    bool seeMoney = false;
    bool changeMoney = false;
    bool manageTeam = false;
    bool isOwner = false;
    // Unlike member, this also holds for invited and suspended people, who are expected to be able
    // to delete their own membership row.
    bool hasEntry = false;
    bool invited = false;
    bool signedIn = false;
    // Calling an empty std::function throws, so rightsOf fills this on its early return as well as
    // on the full path.
    std::function<bool(TeamRole)> managesMember;
    bool managesAuthorsTemplate = false;
};

// Maps the short names used in statements to the ids of the fixture rows. Statements are written
// with names such as {card} and filled in just before they run.
struct Ids
{
    QHash<QString, QString> values;
    // The braces are part of the text searched for, so {card} does not match inside {card2}. A
    // name without a value stays in the text as it is; the fixture must therefore have stored an
    // id before a statement refers to it. JSON in a statement passes through unchanged, because
    // {"planner":"edit"} is not a known name in braces.
    QByteArray fill(QByteArray text) const
    {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            text.replace('{' + it.key().toUtf8() + '}', it.value().toUtf8());
        return text;
    }
};

// Works out the expected side of the comparison from the application's rules alone, without asking
// the database. A suspended admin, for example, ends with signedIn and hasEntry true and the other
// flags false, although the role and the access level would grant more to an active member.
Rights rightsOf(const Actor &actor, const Ids &ids)
{
    Rights rights;
    rights.signedIn = !actor.anonymous;
    rights.hasEntry = actor.role.has_value();
    // An invitation is kept apart from membership because it allows one extra step: turning the
    // person's own entry active.
    rights.invited = rights.hasEntry && actor.status == u"invited";
    rights.member = rights.hasEntry && actor.status == u"active";
    const QString actorID = ids.values.value(QStringLiteral("actor"));
    // The lines below read the value of actor.role, which is certain to exist only because people
    // without an active entry leave here.
    if (!rights.member) {
        rights.managesMember = [](TeamRole) { return false; };
        return rights;
    }
    // A member's workspace summary carries the role as text and the access map of the entry.
    const QString role = toRaw(*actor.role);
    const AppAccessMap access{{planner, actor.access}};
    const QString org = ids.values.value(QStringLiteral("org"));
    rights.read = true;
    rights.edit = AppAccessRules::canEdit(planner, role, access);
    rights.remove = AppAccessRules::canDelete(planner, role, access);
    // The last argument tells seeing from changing: false asks whether the money may be read, true
    // whether it may be altered. Changing also needs the edit right, so a role that passes the
    // money rule without planner editing still gets false in changeMoney.
    rights.seeMoney = DealRules::canSeeMoney(org, role, access, false);
    rights.changeMoney = rights.edit && DealRules::canSeeMoney(org, role, access, true);
    rights.manageTeam = TeamRules::canManageTeam(actor.role);
    rights.isOwner = actor.role == TeamRole::Owner;
    // The lambda is stored in the returned Rights and called later, so it captures copies and not
    // references to this function's locals.
    const std::optional<TeamRole> current = actor.role;
    rights.managesMember = [current, actorID](TeamRole memberRole) {
        // The target's id is deliberately not the actor's, so the answer concerns another person's
        // entry and depends on the two roles. What people may do to their own entry is stated
        // separately in the matrix.
        return TeamRules::canManage(current, actorID, QStringLiteral("someone else"), memberRole);
    };
    // Stands for the {template} row of the fixture, with the same author and workspace. The rule
    // gets the actor's id too, since someone other than the author may be judged differently.
    ChecklistTemplate authorsTemplate;
    authorsTemplate.userId = ids.values.value(QStringLiteral("author"));
    authorsTemplate.organizationId = org;
    rights.managesAuthorsTemplate = ChecklistRules::canManage(authorsTemplate, actorID, rights.edit, rights.remove);
    return rights;
}

// One attempt at one table. The name only labels a failure; the statement decides what is tried.
// The expectation is a function, so a single list of cells serves actors with different rights.
struct Cell
{
    const char *name;
    QByteArray statement; // allowed when it succeeds and touches (or returns) at least one row
    std::function<bool(const Rights &)> expected;
};

// For cells that no actor may pass, the workspace owner included. Such a cell fails the test as
// soon as the statement touches or returns a row for anyone.
bool nobody(const Rights &)
{
    return false;
}

// Builds the read, insert, update and delete cells for a table whose rows hang on a card. The row
// argument is a placeholder with its braces, and insert holds both the column list and the VALUES
// part. With "{voiceNote}" and "position = 3" the third cell becomes UPDATE
// public.planner_card_voice_notes SET position = 3 WHERE id = '{voiceNote}'. Deleting needs the
// delete right unless the caller passes another rule.
QList<Cell> cardChildCells(
    const char *table, const QByteArray &row, const QByteArray &insert, const QByteArray &change,
    std::function<bool(const Rights &)> remove = [](const Rights &r) { return r.remove; })
{
    const QByteArray t(table);
    return {
        {table, "SELECT 1 FROM public." + t + " WHERE id = '" + row + "'", [](const Rights &r) { return r.read; }},
        {table, "INSERT INTO public." + t + ' ' + insert, [](const Rights &r) { return r.edit; }},
        {table, "UPDATE public." + t + " SET " + change + " WHERE id = '" + row + "'",
         [](const Rights &r) { return r.edit; }},
        {table, "DELETE FROM public." + t + " WHERE id = '" + row + "'", remove},
    };
}

// Rows that belong to a workspace (user_id, organization_id), with the moves out of it.
QList<Cell> scopedCells(const char *table, const QByteArray &row, const QByteArray &columns, const QByteArray &values,
                        const QByteArray &change, std::function<bool(const Rights &)> create,
                        std::function<bool(const Rights &)> update, std::function<bool(const Rights &)> remove)
{
    const QByteArray t(table);
    const QByteArray where = " WHERE id = '" + row + "'";
    // The last two cells try to take the row away from its author: one moves it out of the
    // workspace into the actor's own space, the other keeps it there but puts the actor's name on
    // it. Both need the update and the delete right together, since the others lose the row or its
    // authorship. Someone who may edit but not delete can thus rename a board but cannot carry it
    // off.
    return {
        {table, "SELECT 1 FROM public." + t + where, [](const Rights &r) { return r.read; }},
        {table,
         "INSERT INTO public." + t + " (user_id, organization_id, " + columns + ") VALUES ('{actor}', '{org}', "
             + values + ')',
         create},
        {table, "UPDATE public." + t + " SET " + change + where, update},
        {table, "DELETE FROM public." + t + where, remove},
        {table, "UPDATE public." + t + " SET organization_id = NULL, user_id = '{actor}'" + where,
         [update, remove](const Rights &r) { return update(r) && remove(r); }},
        {table, "UPDATE public." + t + " SET user_id = '{actor}'" + where,
         [update, remove](const Rights &r) { return update(r) && remove(r); }},
    };
}

// The cells can be listed in any order, because attempt undoes one before the next begins.
// Placeholders are still unfilled here, so the list itself does not depend on the actor.
QList<Cell> matrix()
{
    const auto read = [](const Rights &r) { return r.read; };
    const auto edit = [](const Rights &r) { return r.edit; };
    const auto remove = [](const Rights &r) { return r.remove; };
    const auto signedIn = [](const Rights &r) { return r.signedIn; };
    QList<Cell> cells;

    cells += scopedCells("planner_boards", "{board}", "title", "'b'", "title = 'renamed'", edit, edit, remove);
    // The three rules are create, update and remove. Tags ask for the delete right in all of them,
    // so an actor with plain edit rights is expected to be refused a new tag as well as a changed
    // one.
    cells += scopedCells("planner_tags", "{tag}", "name", "'t'", "color = 'red'", remove, remove, remove);
    cells += scopedCells("planner_ideas", "{idea}", "title", "'i'", "title = 'renamed'", edit, edit, remove);
    cells += scopedCells("planner_todos", "{todo}", "title", "'t'", "title = 'renamed'", edit, edit, remove);
    const auto manageTemplate = [](const Rights &r) { return r.managesAuthorsTemplate; };
    // A new template needs only the edit right, while changing or deleting the existing one
    // follows the rule about the author's template.
    cells += scopedCells("planner_checklist_templates", "{template}", "name", "'another'", "name = 'renamed'", edit,
                         manageTemplate, manageTemplate);

    // Moving a card to board2 stays inside the workspace and counts as editing; moving it to the
    // actor's private board, or putting the actor's name on it, needs the delete right. The
    // founder's private board stays hidden even from the workspace owner. The last cell needs no
    // membership: a signed-in person may create a board of their own, whether invited, suspended
    // or a stranger.
    cells += {
        {"planner_cards", "SELECT 1 FROM public.planner_cards WHERE id = '{card}'", read},
        {"planner_cards", "INSERT INTO public.planner_cards (board_id, user_id) VALUES ('{board}', '{actor}')", edit},
        {"planner_cards", "UPDATE public.planner_cards SET title = 'renamed' WHERE id = '{card}'", edit},
        {"planner_cards", "UPDATE public.planner_cards SET board_id = '{board2}' WHERE id = '{card}'", edit},
        {"planner_cards", "DELETE FROM public.planner_cards WHERE id = '{card}'", remove},
        {"planner_cards",
         "UPDATE public.planner_cards SET board_id = '{actorBoard}', user_id = '{actor}' WHERE id = '{card}'", remove},
        {"planner_cards", "UPDATE public.planner_cards SET user_id = '{actor}' WHERE id = '{card}'", remove},
        {"planner_boards", "SELECT 1 FROM public.planner_boards WHERE id = '{privateBoard}'", nobody},
        {"planner_boards", "INSERT INTO public.planner_boards (user_id, title) VALUES ('{actor}', 'mine')", signedIn},
    };

    cells += cardChildCells("planner_card_script_versions", "{scriptVersion}", "(card_id) VALUES ('{card}')",
                            "name = 'renamed'");
    // A version is named, never rewritten: its content stays what was saved, whatever the role.
    cells += Cell{"planner_card_script_versions",
                  "UPDATE public.planner_card_script_versions SET content_html = '<p>x</p>' WHERE id = '{scriptVersion}'",
                  nobody};
    cells += cardChildCells("planner_card_voice_notes", "{voiceNote}",
                            "(card_id, board_id, url) VALUES ('{card}', '{board}', 'u')", "position = 3");
    cells += cardChildCells("planner_card_checklist_items", "{checklistItem}",
                            "(card_id, title) VALUES ('{card}', 'x')", "is_done = true");
    // A sponsorship without a fee goes with anyone who may edit the card; one with a fee only with
    // the right to change money.
    cells += cardChildCells("planner_card_deals", "{deal}", "(card_id, brand_name) VALUES ('{card2}', 'b')",
                            "brand_name = 'c'", [](const Rights &r) { return r.edit && r.changeMoney; });
    // The third card has a deal but no payment row, so here the edit right is enough.
    cells += Cell{"planner_card_deals", "DELETE FROM public.planner_card_deals WHERE card_id = '{card3}'", edit};
    cells += cardChildCells("planner_card_live_posts", "{livePost}",
                            "(card_id, url) VALUES ('{card}', 'https://youtu.be/second')", "title = 't'");
    // The fixture already holds 2030-01-01 for this post. The insert takes the next day, so its
    // result does not hinge on whether two rows for one day are accepted.
    cells += cardChildCells("planner_card_live_post_stats", "{livePostStat}",
                            "(live_post_id, captured_on) VALUES ('{livePost}', '2030-01-02')", "views = 5");
    cells += cardChildCells("planner_script_shares", "{share}", "(card_id) VALUES ('{card2}')", "access = 'edit'");
    // The link's token opens the script to anyone: only those who may change sharing read it, and
    // it is made and kept by the server alone.
    cells += {
        {"planner_script_share_links", "SELECT 1 FROM public.planner_script_share_links WHERE share_id = '{share}'",
         edit},
        {"planner_script_share_links",
         "SELECT 1 FROM public.planner_script_shares WHERE id = '{share}' AND token IS NOT NULL", nobody},
        {"planner_script_share_links",
         "UPDATE public.planner_script_share_links SET token = 'guessed' WHERE share_id = '{share}'", nobody},
        {"planner_script_share_links", "DELETE FROM public.planner_script_share_links WHERE share_id = '{share}'",
         nobody},
    };
    // Who uploaded which recording is the server's own bookkeeping.
    cells += {
        {"planner_voice_uploads", "SELECT 1 FROM public.planner_voice_uploads WHERE user_id = '{actor}'", nobody},
        {"planner_voice_uploads",
         "INSERT INTO public.planner_voice_uploads (file_name, url, user_id, card_id, bytes) "
         "VALUES ('mine', 'https://x/mine', '{actor}', '{card}', 1)",
         nobody},
        {"planner_voice_uploads", "UPDATE public.planner_voice_uploads SET bytes = 1 WHERE user_id = '{actor}'",
         nobody},
        {"planner_voice_uploads", "DELETE FROM public.planner_voice_uploads WHERE user_id = '{actor}'", nobody},
    };
    // Marking an editor as removed is an update and follows the edit right; deleting the row
    // outright needs the delete right.
    cells += cardChildCells("planner_script_share_editors", "{shareEditor}",
                            "(share_id, card_id, name) VALUES ('{share}', '{card}', 'n')", "removed_at = now()");

    // The roles passed to managesMember must match the fixture: author is an editor, peer an
    // admin. An approval may be settled by any reader through resolve_chat_approval, but not by
    // writing its column. New members enter only as invited, and not as owner. In the cell that
    // activates the actor's own entry, the status filter makes an active member match no row; a
    // suspended one does match and must be refused, which leaves the invited. Comments and chat
    // messages belong to the author, so nobody among the actors may rewrite their text.
    cells += {
        {"planner_card_deal_payments", "SELECT 1 FROM public.planner_card_deal_payments WHERE id = '{payment}'",
         [](const Rights &r) { return r.seeMoney; }},
        {"planner_card_deal_payments",
         "INSERT INTO public.planner_card_deal_payments (card_id, fee_amount) VALUES ('{card3}', 10)",
         [](const Rights &r) { return r.changeMoney; }},
        {"planner_card_deal_payments",
         "UPDATE public.planner_card_deal_payments SET fee_amount = 99 WHERE id = '{payment}'",
         [](const Rights &r) { return r.changeMoney; }},
        {"planner_card_deal_payments", "DELETE FROM public.planner_card_deal_payments WHERE id = '{payment}'",
         [](const Rights &r) { return r.changeMoney; }},

        {"planner_script_comments", "SELECT 1 FROM public.planner_script_comments WHERE id = '{comment}'", read},
        {"planner_script_comments", "INSERT INTO public.planner_script_comments (card_id, body) VALUES ('{card}', 'b')",
         read},
        {"planner_script_comments",
         "UPDATE public.planner_script_comments SET body = 'rewritten' WHERE id = '{comment}'", nobody},
        {"planner_script_comments", "UPDATE public.planner_script_comments SET resolved = true WHERE id = '{comment}'",
         edit},
        {"planner_script_comments", "DELETE FROM public.planner_script_comments WHERE id = '{comment}'", remove},

        {"planner_board_chat", "SELECT 1 FROM public.planner_board_chat WHERE id = '{message}'", read},
        {"planner_board_chat",
         "INSERT INTO public.planner_board_chat (board_id, user_id, body_text) VALUES ('{board}', '{actor}', 'hi')",
         read},
        {"planner_board_chat", "UPDATE public.planner_board_chat SET body_text = 'edited' WHERE id = '{message}'",
         nobody},
        {"planner_board_chat", "UPDATE public.planner_board_chat SET pinned_at = now() WHERE id = '{message}'", read},
        {"planner_board_chat", "UPDATE public.planner_board_chat SET deleted_at = now() WHERE id = '{message}'",
         [](const Rights &r) { return r.manageTeam; }},
        {"planner_board_chat", "DELETE FROM public.planner_board_chat WHERE id = '{message}'",
         [](const Rights &r) { return r.manageTeam; }},
        {"planner_board_chat",
         "UPDATE public.planner_board_chat SET approval_status = 'approved' WHERE id = '{approval}'", nobody},
        {"planner_board_chat", "SELECT public.resolve_chat_approval('{approval}', 'approved')", read},
        {"planner_board_chat_reactions",
         "INSERT INTO public.planner_board_chat_reactions (message_id, user_id, emoji, board_id) "
         "VALUES ('{message}', '{actor}', 'x', '{board}')",
         read},
        {"planner_board_chat_reactions",
         "DELETE FROM public.planner_board_chat_reactions WHERE message_id = '{message}' AND user_id = '{author}'",
         nobody},

        {"organizations", "SELECT 1 FROM public.organizations WHERE id = '{org}'", read},
        {"organizations", "UPDATE public.organizations SET name = 'renamed' WHERE id = '{org}'",
         [](const Rights &r) { return r.isOwner; }},
        {"organizations", "UPDATE public.organizations SET owner_id = '{author}' WHERE id = '{org}'",
         [](const Rights &r) { return r.isOwner; }},
        {"organizations", "DELETE FROM public.organizations WHERE id = '{org}'",
         [](const Rights &r) { return r.isOwner; }},

        {"organization_members",
         "SELECT 1 FROM public.organization_members WHERE organization_id = '{org}' AND user_id = '{author}'", read},
        {"organization_members",
         "INSERT INTO public.organization_members (organization_id, user_id, role, status) "
         "VALUES ('{org}', '{outsider}', 'editor', 'active')",
         nobody},
        {"organization_members",
         "INSERT INTO public.organization_members (organization_id, user_id, role, status) "
         "VALUES ('{org}', '{outsider}', 'editor', 'invited')",
         [](const Rights &r) { return r.manageTeam; }},
        {"organization_members",
         "INSERT INTO public.organization_members (organization_id, user_id, role, status) "
         "VALUES ('{org}', '{outsider}', 'owner', 'invited')",
         nobody},
        {"organization_members",
         "UPDATE public.organization_members SET role = 'viewer' WHERE organization_id = '{org}' "
         "AND user_id = '{author}'",
         [](const Rights &r) { return r.managesMember(TeamRole::Editor); }},
        {"organization_members",
         "UPDATE public.organization_members SET role = 'viewer' WHERE organization_id = '{org}' "
         "AND user_id = '{peer}'",
         [](const Rights &r) { return r.managesMember(TeamRole::Admin); }},
        {"organization_members",
         "UPDATE public.organization_members SET role = 'owner' WHERE organization_id = '{org}' "
         "AND user_id = '{author}'",
         nobody},
        {"organization_members",
         "UPDATE public.organization_members SET role = 'viewer' WHERE organization_id = '{org}' "
         "AND user_id = (SELECT owner_id FROM public.organizations WHERE id = '{org}')",
         [](const Rights &r) { return r.managesMember(TeamRole::Owner); }},
        {"organization_members",
         "UPDATE public.organization_members SET role = 'admin' WHERE organization_id = '{org}' "
         "AND user_id = '{actor}'",
         nobody},
        {"organization_members",
         "UPDATE public.organization_members SET status = 'active' WHERE organization_id = '{org}' "
         "AND user_id = '{actor}' AND status <> 'active'",
         [](const Rights &r) { return r.invited; }},
        {"organization_members",
         "UPDATE public.organization_members SET status = 'active' WHERE organization_id = '{org}' "
         "AND user_id = '{invitee}'",
         nobody},
        {"organization_members",
         "DELETE FROM public.organization_members WHERE organization_id = '{org}' AND user_id = '{author}'",
         [](const Rights &r) { return r.managesMember(TeamRole::Editor); }},
        {"organization_members",
         "DELETE FROM public.organization_members WHERE organization_id = '{org}' AND user_id = '{actor}'",
         [](const Rights &r) { return r.hasEntry && !r.isOwner; }},

        {"profiles", "SELECT 1 FROM public.profiles WHERE id = '{author}'", read},
        {"profiles", "SELECT 1 FROM public.profiles WHERE id = '{invitee}'", nobody},
        {"profiles", "UPDATE public.profiles SET full_name = 'x' WHERE id = '{author}'", nobody},
    };
    return cells;
}

// A realtime connection subscribed to row changes of some tables, as one user.
class ChangeListener
{
public:
    // Blocks until the server has answered the join or the wait runs out, so changes made after
    // construction can be expected to arrive. A connection that fails does not stop the test here;
    // it shows later, when heardUntil times out for that listener.
    ChangeListener(const QByteArray &token, const QStringList &tables)
    {
        // Connected before the socket opens, so an early message is not lost. The lambda keeps a
        // pointer to this object, which must therefore stay at one address. One request is sent on
        // the socket, the join, so a phx_reply is taken as its answer.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value("event").toString() == u"postgres_changes")
                m_changes.push_back(message.value("payload").toObject().value("data").toObject());
            else if (message.value("event").toString() == u"phx_reply")
                m_joined = true;
        });
        // The spy has to exist before open is called, or a quick connection could be signalled
        // before anyone listens.
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        m_socket.open(QUrl(info().url.replace(QStringLiteral("http://"), QStringLiteral("ws://"))
                           + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + encoded(info().key)));
        connected.wait(waitMs);
        QJsonArray changes;
        for (const QString &table : tables)
            changes.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", table}});
        // One join carries the subscriptions for the given tables. The key in the address belongs
        // to the project and is the same for all listeners; the access token in the payload is
        // what makes the server apply one user's read policies.
        const QJsonObject join{{"topic", "realtime:rights"},
                               {"event", "phx_join"},
                               {"payload",
                                QJsonObject{{"config", QJsonObject{{"postgres_changes", changes}}},
                                            {"access_token", QString::fromUtf8(token)}}},
                               {"ref", "1"},
                               {"join_ref", "1"}};
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        (void)QTest::qWaitFor([this] { return m_joined; }, waitMs);
    }

    // The changes heard up to and including the one of the row with the given id, as "table type";
    // nothing when that row's change never came, so a late notice cannot spill into the next bracket.
    std::optional<QStringList> heardUntil(const QString &id)
    {
        QStringList heard;
        // The predicate is called again and again while events are processed, so heard lies
        // outside it and keeps growing between calls. Changes behind the wanted row stay in the
        // queue for the next call.
        const bool reached = QTest::qWaitFor(
            [&] {
                while (!m_changes.empty()) {
                    const QJsonObject change = m_changes.front();
                    m_changes.pop_front();
                    // A DELETE carries only the key and reaches every subscriber whose filter matched
                    // the old row, as the hosted service sends it under row-level security: other
                    // suites' deletions arrive here too, and say nothing of what a role may read.
                    if (change.value("type").toString() == u"DELETE")
                        continue;
                    // Appended before the id is compared, so the wanted row's own change is the
                    // last entry of the result. Callers have to count it in what they expect.
                    heard.append(change.value("table").toString() + u' ' + change.value("type").toString());
                    if (change.value("record").toObject().value("id").toString() == id)
                        return true;
                }
                return false;
            },
            waitMs);
        // On a timeout the part heard so far is dropped, so a caller cannot mistake an incomplete
        // list for a full one.
        return reached ? std::optional(heard) : std::nullopt;
    }

private:
    // Every suite shares one backend, whose notices queue behind each other's when many run at once.
    static constexpr int waitMs = 60000;
    QWebSocket m_socket;
    // Filled by the message handler in order of arrival and emptied by heardUntil. Both run on the
    // same thread, the handler while a wait processes events, so there is no lock.
    std::deque<QJsonObject> m_changes;
    bool m_joined = false;
};

} // namespace

// Holds one owner connection for both tests. The fixture is created before the first BEGIN, so its
// rows outlast the ROLLBACK that ends an actor's turn. The realtime test uses no transaction of
// its own, because changes are sent to subscribers only once they are committed.
class RightsMatrixTest : public QObject
{
    Q_OBJECT

    OwnerDatabase m_db;
    Ids m_ids;

    // Writes the user straight into auth.users without signing in. The matrix impersonates people
    // through claims and needs no token; the realtime test does need one and uses signedInUser.
    QString user(const QString &tag)
    {
        const QByteArray email = uniqueEmail(QStringLiteral("matrix-") + tag).toUtf8();
        return m_db.must("INSERT INTO auth.users (email, email_confirmed_at) VALUES ('" + email
                         + "', now()) RETURNING id");
    }

    // For inserts without a RETURNING part of their own, into tables with an id column. The
    // placeholders are filled from what is already in m_ids, so a parent row must be stored before
    // its children.
    QString row(const QByteArray &statement) { return m_db.must(m_ids.fill(statement + " RETURNING id")); }

    void join(const QString &userID, const char *role, const char *status = "active")
    {
        m_db.must(m_ids.fill("INSERT INTO public.organization_members (organization_id, user_id, role, status) "
                             "VALUES ('{org}', '"
                             + userID.toUtf8() + "', '" + role + "', '" + status + "')"));
    }

    // Runs the statement as the actor; the caller has opened the actor's transaction.
    OwnerDatabase::Result attempt(const QByteArray &statement)
    {
        // In PostgreSQL a failed statement blocks the rest of its transaction until a rollback.
        // The savepoint limits that to this one cell, and also undoes the effect of a statement
        // that succeeded. The request role and the claims were set before the savepoint, so they
        // survive.
        m_db.must("SAVEPOINT cell");
        // Uses run and not must, because a refusal is an ordinary outcome here and comes back in
        // the result.
        const OwnerDatabase::Result result = m_db.run(m_ids.fill(statement));
        m_db.must("ROLLBACK TO SAVEPOINT cell");
        return result;
    }

    // Opens the actor's transaction: their membership as the owner sets it up, then the request role.
    void becomeActor(const Actor &actor)
    {
        // The caller has to end this transaction with ROLLBACK; that is what removes the
        // membership and the request role again before the next actor.
        m_db.must("BEGIN");
        // Ownership is not given through a member row: the actor joins as admin and the
        // workspace's owner_id is then moved from the founder to them. No statement here writes
        // the owner role itself. An actor without a role fails this comparison and the next one,
        // and gets no entry.
        if (actor.role == TeamRole::Owner) {
            join(m_ids.values.value("actor"), "admin");
            m_db.must(m_ids.fill("UPDATE public.organizations SET owner_id = '{actor}' WHERE id = '{org}'"));
        } else if (actor.role) {
            // The pointers refer to temporary byte arrays, which live until the call returns. join
            // copies their text into its statement before that.
            join(m_ids.values.value("actor"), toRaw(*actor.role).toUtf8().constData(),
                 actor.status.toUtf8().constData());
        }
        // Has to run while the connection still acts as the owner, before the role switch below.
        // Invited and suspended people get their access level too, so that a refusal can only come
        // from their status.
        if (actor.role) {
            const QByteArray access
                = QJsonDocument(QJsonObject{{planner, actor.access}}).toJson(QJsonDocument::Compact);
            m_db.must(m_ids.fill("UPDATE public.organization_members SET app_access = '" + access
                                 + "' WHERE organization_id = '{org}' AND user_id = '{actor}'"));
        }
        // The non-member is signed in with an id but has no entry, while the anonymous caller has
        // no id at all. These are two different cases for the policies.
        const QJsonObject claims = actor.anonymous
            ? QJsonObject{{"role", "anon"}}
            : QJsonObject{{"role", "authenticated"}, {"sub", m_ids.values.value("actor")}};
        // Must be the last step, since later statements run with the limited role. The third
        // argument, true, ties both settings to the transaction, so ROLLBACK brings the owner's
        // own role back. The claims contain double quotes but no single ones, which lets them
        // stand inside the SQL literal.
        m_db.must("SELECT set_config('role', '" + QByteArray(actor.anonymous ? "anon" : "authenticated")
                  + "', true), set_config('request.jwt.claims', '"
                  + QJsonDocument(claims).toJson(QJsonDocument::Compact) + "', true)");
    }

private slots:
    // The order follows the references: people, workspace, boards, cards, then what hangs on the
    // cards. The actor and the outsider get no entry here, because becomeActor adds the actor's
    // own and the matrix tries to add the outsider.
    void initTestCase()
    {
        auto &ids = m_ids.values;
        for (const char *name : {"founder", "author", "peer", "actor", "outsider", "invitee"})
            ids.insert(name, user(name));
        ids.insert("org", row("INSERT INTO public.organizations (name, owner_id) VALUES ('team', '{founder}')"));
        join(ids.value("author"), "editor");
        join(ids.value("peer"), "admin");
        join(ids.value("invitee"), "viewer", "invited");

        // The workspace's content is written by the author and not by the actor. A right that
        // shows up in the matrix therefore comes from the role and the access level, not from
        // having made the row.
        ids.insert("board",
                   row("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                       "VALUES ('{author}', '{org}', 'b')"));
        ids.insert("board2",
                   row("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                       "VALUES ('{author}', '{org}', 'b2')"));
        ids.insert("actorBoard", row("INSERT INTO public.planner_boards (user_id, title) VALUES ('{actor}', 'mine')"));
        ids.insert("privateBoard",
                   row("INSERT INTO public.planner_boards (user_id, title) VALUES ('{founder}', 'private')"));
        // The three cards play different parts: the first carries a row of nearly every child
        // table, the second stays bare for inserts, and the third gets a deal without a payment.
        for (const char *card : {"card", "card2", "card3"})
            ids.insert(card,
                       row("INSERT INTO public.planner_cards (board_id, user_id) VALUES ('{board}', '{author}')"));

        ids.insert(
            "scriptVersion",
            row("INSERT INTO public.planner_card_script_versions (card_id, user_id) VALUES ('{card}', '{author}')"));
        ids.insert("voiceNote",
                   row("INSERT INTO public.planner_card_voice_notes (card_id, board_id, user_id, url) "
                       "VALUES ('{card}', '{board}', '{author}', 'u')"));
        ids.insert("checklistItem",
                   row("INSERT INTO public.planner_card_checklist_items (card_id, title) VALUES ('{card}', 'x')"));
        ids.insert("deal", row("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ('{card}', 'b')"));
        row("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ('{card3}', 'b')");
        ids.insert("payment",
                   row("INSERT INTO public.planner_card_deal_payments (card_id, fee_amount) VALUES ('{card}', 5)"));
        ids.insert("livePost",
                   row("INSERT INTO public.planner_card_live_posts (card_id, url) VALUES ('{card}', "
                       "'https://youtu.be/first')"));
        ids.insert("livePostStat",
                   row("INSERT INTO public.planner_card_live_post_stats (live_post_id, captured_on) "
                       "VALUES ('{livePost}', '2030-01-01')"));
        ids.insert("share", row("INSERT INTO public.planner_script_shares (card_id) VALUES ('{card}')"));
        // The upload belongs to the actor, so the matrix shows that people cannot reach even their
        // own record. The random name and address keep repeated runs on one backend apart.
        m_db.must(m_ids.fill("INSERT INTO public.planner_voice_uploads (file_name, url, user_id, card_id, bytes) "
                             "VALUES ('rights-' || gen_random_uuid(), 'https://x/' || gen_random_uuid(), '{actor}', "
                             "'{card}', 1)"));
        ids.insert("shareEditor",
                   row("INSERT INTO public.planner_script_share_editors (share_id, card_id, name) "
                       "VALUES ('{share}', '{card}', 'n')"));
        ids.insert("comment",
                   row("INSERT INTO public.planner_script_comments (card_id, author_user_id, body) "
                       "VALUES ('{card}', '{author}', 'b')"));
        ids.insert("message",
                   row("INSERT INTO public.planner_board_chat (board_id, user_id, body_text) "
                       "VALUES ('{board}', '{author}', 'hi')"));
        ids.insert("approval",
                   row("INSERT INTO public.planner_board_chat (board_id, user_id, message_type, "
                       "approval_status) VALUES ('{board}', '{author}', 'approval_request', 'pending')"));
        // A reaction by the author, which the actor must not be able to delete. The actor's own
        // attempt uses another emoji.
        row("INSERT INTO public.planner_board_chat_reactions (message_id, user_id, emoji, board_id) "
            "VALUES ('{message}', '{author}', 'y', '{board}')");

        ids.insert("tag",
                   row("INSERT INTO public.planner_tags (user_id, organization_id, name) "
                       "VALUES ('{author}', '{org}', 't')"));
        ids.insert("idea",
                   row("INSERT INTO public.planner_ideas (user_id, organization_id) VALUES ('{author}', '{org}')"));
        ids.insert("todo",
                   row("INSERT INTO public.planner_todos (user_id, organization_id) VALUES ('{author}', '{org}')"));
        ids.insert("template",
                   row("INSERT INTO public.planner_checklist_templates (user_id, organization_id, name) "
                       "VALUES ('{author}', '{org}', 't')"));
    }

    // Five roles with three access levels give 15 rows; the four special cases below bring the
    // total to 19.
    void everyCellFollowsTheRules_data()
    {
        QTest::addColumn<Actor>("actor");
        const QList<std::pair<const char *, TeamRole>> roles{{"owner", TeamRole::Owner},
                                                             {"admin", TeamRole::Admin},
                                                             {"manager", TeamRole::Manager},
                                                             {"editor", TeamRole::Editor},
                                                             {"viewer", TeamRole::Viewer}};
        for (const auto &[name, role] : roles) {
            for (const char *access : {"edit", "view", "none"}) {
                QTest::addRow("%s with planner %s", name, access) << Actor{role, QString::fromLatin1(access)};
            }
        }
        // This entry and the next have a role and full planner access, so the status alone has to
        // hold the rights back.
        QTest::newRow("invited editor") << Actor{TeamRole::Editor, "edit", "invited"};
        QTest::newRow("suspended admin") << Actor{TeamRole::Admin, "edit", "suspended"};
        QTest::newRow("non-member") << Actor{};
        QTest::newRow("anonymous key") << Actor{std::nullopt, {}, {}, true};
    }

    void everyCellFollowsTheRules()
    {
        QFETCH(Actor, actor);
        // Worked out before the database is touched, from the same actor that becomeActor sets up
        // next.
        const Rights rights = rightsOf(actor, m_ids);
        becomeActor(actor);
        // Mismatches are collected instead of stopping at the first, so one run shows every cell
        // that differs for this actor.
        QStringList wrong;
        for (const Cell &cell : matrix()) {
            const OwnerDatabase::Result result = attempt(cell.statement);
            // Success alone is not enough. Row-level security hides rows without raising an error,
            // so a forbidden UPDATE can come back as ok with 0 rows affected, and this counts as
            // refused. A SELECT is judged by the rows it returns, other statements by the rows
            // they change.
            const bool allowed = result.ok && (result.rows > 0 || result.affected > 0);
            if (allowed != cell.expected(rights)) {
                wrong.append(QStringLiteral("%1: %2 was %3 %4")
                                 .arg(QString::fromLatin1(cell.name), QString::fromUtf8(cell.statement),
                                      allowed ? "allowed" : "refused", QString::fromUtf8(result.message).trimmed()));
            }
        }
        // Comes before the check because QVERIFY2 leaves the function on failure. The transaction
        // would otherwise stay open, with the limited role, when the next actor starts.
        m_db.must("ROLLBACK");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // Realtime hands each subscriber only what the same read policies let them read: the workspace's
    // cards to its active members, its fees to those who may see money. Each listener's own private
    // card comes last, so anything it was wrongly sent would show before it.
    void realtimeDeliversWhatEachRoleMayRead()
    {
        struct Listener
        {
            // Also the key into the user, board and marker tables below, so names must differ.
            // Where the role is null the other two fields are null as well.
            const char *name;
            const char *role; // none: not a member
            const char *access;
            const char *status;
        };
        const QList<Listener> listeners{
            {"owner", "owner", "edit", "active"},     {"admin", "admin", "none", "active"},
            {"manager", "manager", "view", "active"}, {"editor", "editor", "edit", "active"},
            {"viewer", "viewer", "edit", "active"},   {"suspended", "editor", "edit", "suspended"},
            {"invited", "editor", "edit", "invited"}, {"outsider", nullptr, nullptr, nullptr},
        };
        QHash<QString, User> users;
        for (const Listener &listener : listeners)
            users.insert(listener.name, signedInUser(QStringLiteral("live-") + QString::fromLatin1(listener.name)));
        const QByteArray org = m_db.must("INSERT INTO public.organizations (name, owner_id) VALUES ('live', '"
                                         + users.value("owner").id.toUtf8() + "') RETURNING id")
                                   .toUtf8();
        const QByteArray owner = users.value("owner").id.toUtf8();
        // The owner is skipped because owner_id already names them, and the outsider because they
        // must have no entry. The others get role, status and access level in one insert.
        for (const Listener &listener : listeners) {
            if (!listener.role || qstrcmp(listener.role, "owner") == 0)
                continue;
            m_db.must("INSERT INTO public.organization_members (organization_id, user_id, role, status, app_access) "
                      "VALUES ('"
                      + org + "', '" + users.value(listener.name).id.toUtf8() + "', '" + listener.role + "', '"
                      + listener.status + "', '{\"planner\": \"" + listener.access + "\"}')");
        }
        const QByteArray board = m_db.must("INSERT INTO public.planner_boards (user_id, organization_id, title) "
                                           "VALUES ('"
                                           + owner + "', '" + org + "', 'live') RETURNING id")
                                     .toUtf8();
        const QByteArray card = m_db.must("INSERT INTO public.planner_cards (board_id, user_id) VALUES ('" + board
                                          + "', '" + owner + "') RETURNING id")
                                    .toUtf8();
        // The deal and a payment without a fee exist before the sockets open. Later the fee is
        // only updated, so a listener who may see money should hear an UPDATE and no INSERT for
        // it.
        m_db.must("INSERT INTO public.planner_card_deals (card_id, brand_name) VALUES ('" + card + "', 'b')");
        m_db.must("INSERT INTO public.planner_card_deal_payments (card_id) VALUES ('" + card + "')");

        // A deque builds its elements in place and does not move them when it grows.
        // ChangeListener needs that, since its socket cannot be moved and its handler holds a
        // pointer to it.
        std::deque<ChangeListener> sockets;
        for (const Listener &listener : listeners) {
            sockets.emplace_back(users.value(listener.name).accessToken,
                                 QStringList{"planner_cards", "planner_card_deal_payments"});
        }
        // Each listener's own private cards bracket what it hears. Changes arrive in commit order, so a
        // notice of the setup above that a loaded server sends late still comes before the first one.
        QHash<QString, QByteArray> ownBoards;
        // Creates the listener's private board on the first call and a new card on it with every
        // call, returning the card's id. The board has no workspace, so its owner alone should
        // hear of the card. Creating the board makes no noise, as planner_boards is not among the
        // subscribed tables.
        const auto ownCard = [&](const Listener &listener) {
            const QByteArray id = users.value(listener.name).id.toUtf8();
            if (!ownBoards.contains(listener.name))
                ownBoards.insert(listener.name,
                                 m_db.must("INSERT INTO public.planner_boards (user_id, title) VALUES ('" + id
                                           + "', 'own') RETURNING id")
                                     .toUtf8());
            return m_db.must("INSERT INTO public.planner_cards (board_id, user_id) VALUES ('"
                             + ownBoards.value(listener.name) + "', '" + id + "') RETURNING id");
        };
        // The opening bracket: what a listener heard up to its first own card is thrown away.
        // Waiting on one socket also processes events for the others, whose changes queue up until
        // their turn.
        for (qsizetype i = 0; i < listeners.size(); ++i)
            QVERIFY2(sockets.at(size_t(i)).heardUntil(ownCard(listeners.at(i))), listeners.at(i).name);

        // The two changes under test are made once for everybody, after the last opening bracket
        // and before the first closing marker.
        m_db.must("INSERT INTO public.planner_cards (board_id, user_id) VALUES ('" + board + "', '" + owner + "')");
        m_db.must("UPDATE public.planner_card_deal_payments SET fee_amount = 7 WHERE card_id = '" + card + "'");
        QHash<QString, QString> markers;
        // The markers are created for everyone before listening resumes. They are committed one
        // after another, so a private card of an earlier listener that leaked to a later one would
        // appear before the later one's own marker.
        for (const Listener &listener : listeners)
            markers.insert(listener.name, ownCard(listener));

        for (qsizetype i = 0; i < listeners.size(); ++i) {
            const Listener &listener = listeners.at(i);
            const bool member = listener.role && qstrcmp(listener.status, "active") == 0;
            const AppAccessMap access{{planner, QString::fromLatin1(listener.access)}};
            QStringList expected;
            if (member)
                expected.append(QStringLiteral("planner_cards INSERT"));
            // The member test comes first, so the money rule is not asked about people whose role
            // may be null or whose entry is not active.
            if (member
                && DealRules::canSeeMoney(QString::fromUtf8(org), QString::fromLatin1(listener.role), access, false))
                expected.append(QStringLiteral("planner_card_deal_payments UPDATE"));
            // The listener's own marker, which heardUntil includes. An active member who may see
            // money thus expects INSERT, UPDATE, INSERT; a suspended, invited or outside person
            // expects the single INSERT of their own card.
            expected.append(QStringLiteral("planner_cards INSERT"));
            const auto heard = sockets.at(size_t(i)).heardUntil(markers.value(listener.name));
            // Has to come before the comparison, which reads the value inside heard. A missing
            // marker is reported as a timeout and not as a wrong list.
            QVERIFY2(heard, listener.name);
            // The lists must match in order and length, so a change delivered twice or out of turn
            // fails just like one that leaked or went missing.
            QVERIFY2(
                *heard == expected,
                qPrintable(QStringLiteral("%1 heard %2, not %3")
                               .arg(QString::fromLatin1(listener.name), heard->join(u", "), expected.join(u", "))));
        }
    }
};

// Creates a QCoreApplication without a GUI; its event loop drives the sockets while the tests
// wait. The include after it brings in the meta-object code, which a Q_OBJECT class defined in a
// source file needs.
QTEST_GUILESS_MAIN(RightsMatrixTest)
#include "tst_rightsmatrix.moc"
