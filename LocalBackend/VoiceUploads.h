#pragma once

#include "LocalBackend/Caller.h"
#include "LocalBackend/HttpExchange.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace LocalBackend {

class PgConnection;

// The recordings the web API stored ("planner_voice_uploads"): each belongs to the card or idea it
// was sent for and to its uploader, whose recordings together stay under a quota; a recording that
// no row holds any more goes, once its uploader has had time to save the row that would.
namespace VoiceUploads {

inline constexpr qint64 quotaBytes = 512LL * 1024 * 1024;
// Between the upload and the row that holds its address the client needs one request; an hour
// covers a slow network, a retry and a sleeping laptop.
inline constexpr int graceSeconds = 3600;
// How many unheld recordings one sweep removes at most, so that no upload waits on a long one.
inline constexpr int sweepBatch = 100;

// What a recording is sent for: the query item "card_id" or "idea_id" of the upload.
struct Owner
{
    enum class Kind { Card, Idea };
    Kind kind = Kind::Card;
    QString id;

    // None unless the request names exactly one card or idea by a valid id.
    static std::optional<Owner> of(const HttpExchange &exchange);
};

// Whether the bytes are the MPEG-4 audio the application records (".m4a"): boxes that tile the file
// from its "ftyp" on, and a movie with a sound track. Anything else (a page, a program, a picture,
// or one of those behind a recording's first box) is no recording.
bool isRecording(const QByteArray &bytes);

// Inside no transaction: the refusal to send when the caller may not edit the card or idea, else
// none.
std::optional<HttpReply> refuseOwner(const Caller &caller, const Owner &owner, PgConnection &conn);

// Inside an open transaction of the server's own: waits for the user's other uploads, then tells
// whether `bytes` more fit under the quota.
bool fitsQuota(PgConnection &conn, const QString &userId, qint64 bytes);
// Inside the same transaction: notes a stored recording.
void record(PgConnection &conn, const QString &fileName, const QString &url, const QString &userId, const Owner &owner,
            qint64 bytes);

// Forgets the recordings past the grace period that no row holds; answers their file names, for
// the caller to remove once this has committed.
QStringList sweep(PgConnection &conn);
// Whether the address is a recording stored for that card or idea. Only such a file may go with
// a row of it: a row can hold any address its writer typed, a picture's or another card's.
bool storedFor(PgConnection &conn, const QString &url, const Owner &owner);
// Whether a row still holds the address. When none does, the recording is forgotten at once.
bool stillHeld(PgConnection &conn, const QString &url);

} // namespace VoiceUploads

} // namespace LocalBackend
