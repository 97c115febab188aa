#include "LocalBackend/VoiceUploads.h"

#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WebApiCaller.h"

#include <QtEndian>

namespace LocalBackend::VoiceUploads {

namespace {

// Every column that may hold a recording's address.
const QByteArray heldCondition = "(EXISTS (SELECT 1 FROM public.planner_card_voice_notes n WHERE n.url = %1) "
                                 "OR EXISTS (SELECT 1 FROM public.planner_ideas i WHERE i.voice_url = %1) "
                                 "OR EXISTS (SELECT 1 FROM public.planner_cards c WHERE c.shoot_notes_voice_url = %1) "
                                 "OR EXISTS (SELECT 1 FROM public.planner_cards c WHERE c.script_voice_url = %1))";

QByteArray held(const QByteArray &address)
{
    return QByteArray(heldCondition).replace("%1", address);
}

} // namespace

bool isRecording(const QByteArray &bytes)
{
    // The box's size covers its header, the major brand and its version, and whole brands.
    if (bytes.size() < 16 || bytes.mid(4, 4) != "ftyp")
        return false;
    const quint32 size = qFromBigEndian<quint32>(bytes.constData());
    return size >= 16 && size <= quint32(bytes.size()) && size % 4 == 0;
}

std::optional<Owner> Owner::of(const HttpExchange &exchange)
{
    const bool card = exchange.hasQuery(QStringLiteral("card_id"));
    const bool idea = exchange.hasQuery(QStringLiteral("idea_id"));
    if (card == idea)
        return std::nullopt;
    const std::optional<QString> id
        = WebApiCaller::uuid(exchange.queryValue(card ? QStringLiteral("card_id") : QStringLiteral("idea_id")));
    if (!id)
        return std::nullopt;
    return Owner{card ? Kind::Card : Kind::Idea, *id};
}

std::optional<HttpReply> refuseOwner(const Caller &caller, const Owner &owner, PgConnection &conn)
{
    PgTransaction transaction(conn, PgTransaction::Mode::ReadOnly);
    caller.applyTo(conn);
    // Read as the caller: a card or idea they cannot see is one that does not exist for them.
    const PgResult rights = owner.kind == Owner::Kind::Card
        ? conn.exec("SELECT public.can_write_scoped(user_id, organization_id) FROM public.planner_cards "
                    "WHERE id = $1::uuid",
                    {owner.id.toUtf8()})
        : conn.exec("SELECT public.can_write_scoped(user_id, organization_id) FROM public.planner_ideas "
                    "WHERE id = $1::uuid",
                    {owner.id.toUtf8()});
    transaction.commit();
    const bool card = owner.kind == Owner::Kind::Card;
    if (rights.rows() == 0)
        return WebApiCaller::error(
            404, card ? QStringLiteral("That card no longer exists.") : QStringLiteral("That idea no longer exists."));
    if (rights.bytes(0, 0) != "t")
        return WebApiCaller::error(403,
                                   card ? QStringLiteral("Only teammates who can edit this card can add voice "
                                                         "notes to it.")
                                        : QStringLiteral("Only those who can edit this idea can add a voice "
                                                         "note to it."));
    return std::nullopt;
}

bool fitsQuota(PgConnection &conn, const QString &userId, qint64 bytes)
{
    // One user's uploads are counted one at a time, so two at once cannot both fit the last space.
    conn.exec("SELECT pg_advisory_xact_lock(hashtextextended('planner_voice_uploads:' || $1, 0))", {userId.toUtf8()});
    const PgResult used = conn.exec(
        "SELECT coalesce(sum(bytes), 0) FROM public.planner_voice_uploads WHERE user_id = $1::uuid", {userId.toUtf8()});
    return used.text(0, 0).toLongLong() + bytes <= quotaBytes;
}

void record(PgConnection &conn, const QString &fileName, const QString &url, const QString &userId, const Owner &owner,
            qint64 bytes)
{
    const bool card = owner.kind == Owner::Kind::Card;
    conn.exec("INSERT INTO public.planner_voice_uploads (file_name, url, user_id, card_id, idea_id, bytes) "
              "VALUES ($1, $2, $3::uuid, $4::uuid, $5::uuid, $6::bigint)",
              {fileName.toUtf8(), url.toUtf8(), userId.toUtf8(),
               card ? std::optional<QByteArray>(owner.id.toUtf8()) : std::nullopt,
               card ? std::nullopt : std::optional<QByteArray>(owner.id.toUtf8()), QByteArray::number(bytes)});
}

QStringList sweep(PgConnection &conn)
{
    // Another server sweeping at the same time skips the rows this one holds.
    const PgResult gone = conn.exec(
        "DELETE FROM public.planner_voice_uploads WHERE file_name IN (SELECT u.file_name FROM "
        "public.planner_voice_uploads u WHERE u.created_at < now() - make_interval(secs => $1::integer) AND NOT "
            + held("u.url") + " ORDER BY u.created_at LIMIT $2::integer FOR UPDATE SKIP LOCKED) RETURNING file_name",
        {QByteArray::number(graceSeconds), QByteArray::number(sweepBatch)});
    QStringList names;
    for (int row = 0; row < gone.rows(); ++row)
        names.append(gone.text(row, 0));
    return names;
}

bool storedFor(PgConnection &conn, const QString &url, const Owner &owner)
{
    const PgResult found
        = conn.exec(owner.kind == Owner::Kind::Card
                        ? "SELECT 1 FROM public.planner_voice_uploads WHERE url = $1 AND card_id = $2::uuid"
                        : "SELECT 1 FROM public.planner_voice_uploads WHERE url = $1 AND idea_id = $2::uuid",
                    {url.toUtf8(), owner.id.toUtf8()});
    return found.rows() > 0;
}

bool stillHeld(PgConnection &conn, const QString &url)
{
    const PgResult result = conn.exec("SELECT " + held("$1"), {url.toUtf8()});
    if (result.bytes(0, 0) == "t")
        return true;
    conn.exec("DELETE FROM public.planner_voice_uploads WHERE url = $1", {url.toUtf8()});
    return false;
}

} // namespace LocalBackend::VoiceUploads
