#include "LocalBackend/VoiceUploads.h"

#include "LocalBackend/PgConnection.h"
#include "LocalBackend/WebApiCaller.h"

#include <QByteArrayView>
#include <QList>
#include <QtEndian>

#include <algorithm>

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

namespace {

// One box of an MPEG-4 file: its type and what it holds.
struct Box
{
    QByteArray type;
    QByteArrayView content;
};

// The boxes that tile `data` exactly, in order; none when one overruns it or is malformed.
std::optional<QList<Box>> boxesOf(QByteArrayView data)
{
    QList<Box> boxes;
    qsizetype at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8)
            return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(data.data() + at);
        qsizetype header = 8;
        if (size == 1) { // a 64-bit size follows the type
            if (data.size() - at < 16)
                return std::nullopt;
            size = qFromBigEndian<quint64>(data.data() + at + 8);
            header = 16;
        } else if (size == 0) { // up to the end
            size = quint64(data.size() - at);
        }
        if (size < quint64(header) || size > quint64(data.size() - at))
            return std::nullopt;
        boxes.append({data.sliced(at + 4, 4).toByteArray(), data.sliced(at + header, qsizetype(size) - header)});
        at += qsizetype(size);
    }
    return boxes;
}

std::optional<Box> childOf(QByteArrayView content, const char *type)
{
    const auto boxes = boxesOf(content);
    if (!boxes)
        return std::nullopt;
    for (const Box &box : *boxes) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// A track whose media handler is sound.
bool isSoundTrack(QByteArrayView track)
{
    const std::optional<Box> media = childOf(track, "mdia");
    const std::optional<Box> handler = media ? childOf(media->content, "hdlr") : std::nullopt;
    // Version and flags, a reserved word, then the handler's type.
    return handler && handler->content.size() >= 12 && handler->content.sliced(8, 4) == QByteArrayView("soun");
}

} // namespace

bool isRecording(const QByteArray &bytes)
{
    // The file's boxes, from its "ftyp" on, tile it whole, and its movie holds an audio track:
    // a file that only starts like a recording is not one.
    const std::optional<QList<Box>> boxes = boxesOf(bytes);
    if (!boxes || boxes->isEmpty() || boxes->first().type != "ftyp" || boxes->first().content.size() < 8)
        return false;
    for (const Box &box : *boxes) {
        if (box.type != "moov")
            continue;
        const std::optional<QList<Box>> movie = boxesOf(box.content);
        if (!movie)
            return false;
        return std::any_of(movie->cbegin(), movie->cend(),
                           [](const Box &part) { return part.type == "trak" && isSoundTrack(part.content); });
    }
    return false;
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
