#pragma once

#include "OlvarCore/Model/CardVoiceNote.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class OlvarSupabase;

// The web API's side of voice notes: the upload of a recording and the delete of a note.
namespace VoiceUpload {

// What a recording is uploaded for. The web API keeps a recording only for a card or idea the
// user may edit, so the upload names it in its query ("card_id" or "idea_id"); the body stays the
// one file part.
struct Owner
{
    QString queryItem;
    QString id;

    static Owner card(const QString &cardID) { return {QStringLiteral("card_id"), cardID}; }
    static Owner idea(const QString &ideaID) { return {QStringLiteral("idea_id"), ideaID}; }
};

// One multipart POST of the file; answers the stored file's address or throws VoiceUploadError.
QCoro::Task<QString> upload(std::shared_ptr<OlvarSupabase> supabase, QString filePath, QString accessToken,
                            Owner owner);
// The upload, tried once more after a failure without an answer or a server error, 1.2 s later.
QCoro::Task<QString> uploadWithRetry(std::shared_ptr<OlvarSupabase> supabase, QString filePath, QString accessToken,
                                     Owner owner);
// True when the web API deleted the note or reports that it has no such note.
QCoro::Task<bool> deleteViaServer(std::shared_ptr<OlvarSupabase> supabase, CardVoiceNote note);

// The multipart body of a recording, byte for byte.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &file);

} // namespace VoiceUpload
