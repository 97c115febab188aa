/*
 * Serves the planner's media requests: it stores an uploaded voice recording or script picture and
 * deletes a card's voice note. The entry point picks the route from the path, then checks the
 * method and the ids; the upload routes also check the form and the file's bytes before a database
 * connection is borrowed. Each route then signs the caller in and works on two stores that share
 * no transaction, the database rows and the media folder. To keep them in step, an upload writes
 * its file before its row and removes the file when the row fails with a database error, while a
 * deletion commits first and removes the file last.
 */
#include "LocalBackend/PlannerMediaRoutes.h"

#include "LocalBackend/ConnectionPool.h"
#include "LocalBackend/MediaFolder.h"
#include "LocalBackend/Multipart.h"
#include "LocalBackend/PgConnection.h"
#include "LocalBackend/PictureMetadata.h"
#include "LocalBackend/VoiceUploads.h"
#include "LocalBackend/WebApiCaller.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QJsonDocument>

namespace LocalBackend {

namespace {

using WebApiCaller::error;

QByteArray contentTypeOf(const HttpExchange &exchange)
{
    return exchange.header("Content-Type");
}

// What the picture's own header says. The format later chooses the file extension and MIME type,
// and the size goes into the row.
struct ImageFacts
{
    QByteArray format; // "png" or "jpeg"
    QSize size;
};

// Only the header is read: the picture is never decoded here, so a small file that claims a huge
// size costs nothing.
std::optional<ImageFacts> imageFacts(const QByteArray &bytes)
{
    // QBuffer takes a pointer to a non-const array, hence the copy; QByteArray shares its data
    // implicitly, so no picture bytes are duplicated for reading.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Detected from the bytes alone: no file name or declared content type is given to the reader.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        return std::nullopt;
    const QSize size = reader.size();
    // A header the reader cannot make out gives an invalid size of -1 by -1, which is refused here
    // together with zero sizes.
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return ImageFacts{format, size};
}

// Reads the first column, so it suits a statement that returns the answer alone; the repeat lookup
// in uploadImage() has the digest there and takes its answer from the second column.
QJsonObject imageAnswer(const PgResult &row)
{
    return QJsonDocument::fromJson(row.bytes(0, 0)).object();
}

// Shared by the INSERT and the repeat lookup, so that a repeated upload is answered with the same
// fields as the first one.
const QByteArray imageAnswerColumns
    = "jsonb_build_object('id', id, 'url', url, 'width', width, 'height', height, 'bytes', bytes)";

} // namespace

PlannerMediaRoutes::PlannerMediaRoutes(ConnectionPool &pool, const Jwt &jwt, MediaFolder &media, QString mediaBaseUrl)
    : m_pool(pool)
    , m_jwt(jwt)
    , m_media(media)
    , m_mediaBaseUrl(std::move(mediaBaseUrl))
{ }

// ownName() undoes this, so the "/planner/" part must stay the same in both: with base B, "a.m4a"
// becomes "B/planner/a.m4a" and back.
QString PlannerMediaRoutes::publicUrl(const QString &name) const
{
    return m_mediaBaseUrl + QStringLiteral("/planner/") + name;
}

// None when the address does not start with this server's media prefix; deleteVoiceNote() then has
// no file to remove.
std::optional<QString> PlannerMediaRoutes::ownName(const QString &url) const
{
    const QString prefix = m_mediaBaseUrl + QStringLiteral("/planner/");
    if (!url.startsWith(prefix))
        return std::nullopt;
    return url.mid(prefix.size());
}

// Answers none for a path that is not one of these three, which tells the caller that the request
// was not handled. The method is judged only once the path has matched, so a wrong method on a
// known path gets 405.
std::optional<HttpReply> PlannerMediaRoutes::handle(const HttpExchange &exchange)
{
    const QStringList parts = WebApiCaller::plannerPath(exchange.path);
    const bool voiceUpload = parts == QStringList{QStringLiteral("voice"), QStringLiteral("upload")};
    const bool voiceNote
        = parts.size() == 4 && parts[0] == QLatin1String("cards") && parts[2] == QLatin1String("voice-notes");
    const bool image = parts.size() == 3 && parts[0] == QLatin1String("cards") && parts[2] == QLatin1String("images");
    if (!voiceUpload && !voiceNote && !image)
        return std::nullopt;
    if (exchange.method != (voiceNote ? "DELETE" : "POST"))
        return error(405, QStringLiteral("Method not allowed."));
    // Goes before the id checks because this path has no card in it; uploadVoice() takes the owner
    // from the request itself.
    if (voiceUpload)
        return uploadVoice(exchange);
    const std::optional<QString> card = WebApiCaller::uuid(parts[1]);
    if (!card)
        return error(400, QStringLiteral("That is not a card."));
    if (image)
        return uploadImage(exchange, *card);
    const std::optional<QString> note = WebApiCaller::uuid(parts[3]);
    // A malformed note id gets the same answer as a well-formed one that matches no note.
    if (!note)
        return error(404, QStringLiteral("voice_note_not_found"));
    return deleteVoiceNote(exchange, *card, *note);
}

HttpReply PlannerMediaRoutes::uploadVoice(const HttpExchange &exchange)
{
    const std::optional<VoiceUploads::Owner> owner = VoiceUploads::Owner::of(exchange);
    if (!owner)
        return error(400, QStringLiteral("Say which card or idea the recording is for (card_id or idea_id)."));
    const std::optional<FormPart> file = formPart(contentTypeOf(exchange), exchange.body, QStringLiteral("file"));
    if (!file || file->data.isEmpty())
        return error(400, QStringLiteral("Send the recording as the form field \"file\"."));
    if (file->data.size() > maxVoiceBytes)
        return error(413, QStringLiteral("The recording is too large."));
    if (!VoiceUploads::isRecording(file->data))
        return error(400, QStringLiteral("Send the recording as an M4A (MPEG-4 audio) file."));
    // Declared outside the try block so that the files are removed after the borrowed connection
    // has gone out of scope.
    QStringList unheld;
    HttpReply reply;
    try {
        auto conn = m_pool.acquire();
        const std::optional<Caller> caller = WebApiCaller::signedIn(m_jwt, exchange, *conn);
        if (!caller)
            return error(401, QStringLiteral("Unauthorized"));
        if (std::optional<HttpReply> refused = VoiceUploads::refuseOwner(*caller, *owner, *conn))
            return *refused;
        {
            // The inner block ends this transaction before the sweep begins its own on the same
            // connection. A return from within it, as for a full quota, rolls back.
            PgTransaction transaction(*conn);
            if (!VoiceUploads::fitsQuota(*conn, caller->userId, file->data.size()))
                return error(413,
                             QStringLiteral("Your recordings have used all their space. Delete some voice "
                                            "notes, then try again."));
            // Written before the row, so that a committed row has its file already in place.
            const std::optional<QString> name = m_media.store(file->data, QStringLiteral("m4a"));
            if (!name)
                return error(500, QStringLiteral("The recording could not be stored."));
            // The commit is inside this try as well: if it fails there is no row to refer to the
            // file, so the file goes before the error travels on to the outer handler.
            try {
                VoiceUploads::record(*conn, *name, publicUrl(*name), caller->userId, *owner, file->data.size());
                transaction.commit();
            } catch (const PgError &) {
                m_media.remove(*name);
                throw;
            }
            reply = WebApiCaller::data(QJsonObject{{QStringLiteral("url"), publicUrl(*name)}});
        }
        // Uploads are when recordings come, so they are also when unheld ones go. The recording
        // is stored whatever the sweep meets.
        try {
            PgTransaction sweeping(*conn);
            unheld = VoiceUploads::sweep(*conn);
            sweeping.commit();
        } catch (const PgError &failure) {
            qWarning("api: voice sweep failed %s", qPrintable(failure.sqlState));
            // The list may already be filled when the commit fails. The sweep's changes are then
            // rolled back, so the files must stay.
            unheld.clear();
        }
    } catch (const PgError &failure) {
        qWarning("api: database error %s", qPrintable(failure.sqlState));
        return error(500, QStringLiteral("Something went wrong on the server."));
    }
    for (const QString &name : std::as_const(unheld))
        m_media.remove(name);
    return reply;
}

// The database decides whether the caller may delete: the statements run with the caller applied,
// and the number of rows deleted is the verdict. Both ids must match, so a note named under
// another card's path counts as not found.
HttpReply PlannerMediaRoutes::deleteVoiceNote(const HttpExchange &exchange, const QString &card, const QString &note)
{
    std::optional<QString> orphan;
    HttpReply reply;
    try {
        auto conn = m_pool.acquire();
        PgTransaction transaction(*conn);
        const std::optional<Caller> caller = WebApiCaller::signedIn(m_jwt, exchange, *conn);
        if (!caller)
            return error(401, QStringLiteral("Unauthorized"));
        caller->applyTo(*conn);
        const PgResult deleted
            = conn->exec("DELETE FROM public.planner_card_voice_notes WHERE id = $1::uuid AND card_id = $2::uuid "
                         "RETURNING url",
                         {note.toUtf8(), card.toUtf8()});
        if (deleted.rows() == 0) {
            // Not deleted: either there is no such note the caller can see, or the row rules kept it.
            const PgResult visible
                = conn->exec("SELECT 1 FROM public.planner_card_voice_notes WHERE id = $1::uuid AND card_id = $2::uuid",
                             {note.toUtf8(), card.toUtf8()});
            if (visible.rows() > 0)
                return error(403, QStringLiteral("You can’t delete this voice note."));
            return error(404, QStringLiteral("voice_note_not_found"));
        }
        // The row is gone, so this returned address is the last trace of its file. In the update
        // that follows, deleting the first of two notes gives the card the second one's address;
        // deleting the only note makes the subquery NULL, which clears it.
        const QString url = deleted.text(0, 0);
        // The card's own voice address follows its first remaining note.
        conn->exec("UPDATE public.planner_cards SET shoot_notes_voice_url = (SELECT n.url FROM "
                   "public.planner_card_voice_notes n WHERE n.card_id = $1::uuid ORDER BY n.position, n.created_at "
                   "LIMIT 1) WHERE id = $1::uuid",
                   {card.toUtf8()});
        transaction.commit();
        // The file goes once nothing refers to it any more (an idea may hold the same recording),
        // and only when it is a recording stored for this card.
        if (VoiceUploads::storedFor(*conn, url, {VoiceUploads::Owner::Kind::Card, card})
            && !VoiceUploads::stillHeld(*conn, url))
            orphan = ownName(url);
        reply = WebApiCaller::data(QJsonObject{{QStringLiteral("deleted"), true}});
    } catch (const PgError &failure) {
        qWarning("api: database error %s", qPrintable(failure.sqlState));
        return error(500, QStringLiteral("Something went wrong on the server."));
    }
    // Set only after the commit, so a deletion that was refused or rolled back keeps its file.
    if (orphan)
        m_media.remove(*orphan);
    return reply;
}

// Safe to repeat with the same key: the same picture gets the stored answer again, and a different
// one gets 409. The digest of the bytes as sent tells the two apart.
HttpReply PlannerMediaRoutes::uploadImage(const HttpExchange &exchange, const QString &card)
{
    // Trimmed first, so a key of nothing but spaces counts as missing.
    const QString key = QString::fromUtf8(exchange.header("Idempotency-Key")).trimmed();
    if (key.isEmpty() || key.size() > 64)
        return error(400, QStringLiteral("Send an Idempotency-Key with the picture."));
    const std::optional<FormPart> file = formPart(contentTypeOf(exchange), exchange.body, QStringLiteral("file"));
    if (!file || file->data.isEmpty())
        return error(400, QStringLiteral("Send the picture as the form field \"file\"."));
    if (file->data.size() > maxImageBytes)
        return error(413, QStringLiteral("This image is too large to upload. Choose a smaller image."));
    const std::optional<ImageFacts> facts = imageFacts(file->data);
    if (!facts)
        return error(400, QStringLiteral("Choose a JPEG or PNG image."));
    // Widened before multiplying, since the product can exceed an int: 50000 by 50000 is
    // 2,500,000,000, above 2,147,483,647.
    if (qint64(facts->size.width()) * facts->size.height() > maxImagePixels)
        return error(413, QStringLiteral("This image is too large to upload. Choose a smaller image."));
    // Stricter than the header check: a PNG cut off before its IEND chunk can still report a size,
    // but gives none here. The pixels are untouched, so the size read above still holds.
    const std::optional<QByteArray> kept = PictureMetadata::withoutMetadata(file->data, facts->format);
    if (!kept)
        return error(400, QStringLiteral("Choose a JPEG or PNG image."));
    // The upload key answers for what was sent, so the digest is of that.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(file->data, QCryptographicHash::Sha256).toHex());
    const bool png = facts->format == "png";
    try {
        auto conn = m_pool.acquire();
        const std::optional<Caller> caller = WebApiCaller::signedIn(m_jwt, exchange, *conn);
        if (!caller)
            return error(401, QStringLiteral("Unauthorized"));
        // Looks up the caller's earlier upload to this card under the same key: none if there is
        // none, otherwise the finished reply. It opens its own transaction, so it must not be
        // called while another is open on this connection.
        const auto earlier = [&]() -> std::optional<HttpReply> {
            PgTransaction transaction(*conn);
            caller->applyTo(*conn);
            const PgResult found = conn->exec("SELECT sha256, " + imageAnswerColumns
                                                  + " FROM public.planner_script_images WHERE card_id = $1::uuid "
                                                    "AND user_id = auth.uid() AND idempotency_key = $2",
                                              {card.toUtf8(), key.toUtf8()});
            transaction.commit();
            if (found.rows() == 0)
                return std::nullopt;
            if (found.text(0, 0) != digest)
                return error(409, QStringLiteral("This upload key was already used for another picture."));
            return WebApiCaller::data(QJsonDocument::fromJson(found.bytes(0, 1)).object());
        };
        if (std::optional<HttpReply> again = earlier())
            return *again;

        // The stripped picture is what is stored, and its size is what the row records as bytes;
        // only the digest comes from the original.
        const std::optional<QString> name = m_media.store(*kept, png ? QStringLiteral("png") : QStringLiteral("jpg"));
        if (!name)
            return error(500, QStringLiteral("The picture could not be stored."));
        try {
            PgTransaction transaction(*conn);
            caller->applyTo(*conn);
            const PgResult stored = conn->exec(
                "INSERT INTO public.planner_script_images (card_id, idempotency_key, sha256, file_name, url, "
                "mime_type, "
                "width, height, bytes) VALUES ($1::uuid, $2, $3, $4, $5, $6, $7::integer, $8::integer, $9::bigint) "
                "RETURNING "
                    + imageAnswerColumns,
                {card.toUtf8(), key.toUtf8(), digest.toUtf8(), name->toUtf8(), publicUrl(*name).toUtf8(),
                 QByteArray(png ? "image/png" : "image/jpeg"), QByteArray::number(facts->size.width()),
                 QByteArray::number(facts->size.height()), QByteArray::number(kept->size())});
            transaction.commit();
            return WebApiCaller::data(imageAnswer(stored));
        } catch (const PgError &refusal) {
            // By now the transaction object has been destroyed and has rolled back, so earlier()
            // can begin a new one below.
            m_media.remove(*name);
            // 23505 is a unique violation: both uploads passed the first lookup before either row
            // was committed. If the second lookup finds nothing, the error is rethrown at the end.
            if (refusal.sqlState == QLatin1String("23505")) {
                // The same upload arrived twice at once: the first one's picture is the answer.
                if (std::optional<HttpReply> again = earlier())
                    return *again;
            }
            // 42501 is insufficient privilege, which PostgreSQL also reports when a row security
            // policy refuses an insert.
            if (refusal.sqlState == QLatin1String("42501"))
                return error(403,
                             QStringLiteral("Only teammates who can edit this card can add pictures to its script."));
            // 23503 is a foreign key violation: the row refers to something that does not exist.
            if (refusal.sqlState == QLatin1String("23503"))
                return error(404, QStringLiteral("That card no longer exists."));
            // Goes to the outer handler, which logs the SQLSTATE and answers 500.
            throw;
        }
    } catch (const PgError &failure) {
        qWarning("api: database error %s", qPrintable(failure.sqlState));
        return error(500, QStringLiteral("Something went wrong on the server."));
    }
}

} // namespace LocalBackend
