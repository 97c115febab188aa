#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <optional>

namespace LocalBackend {

class ConnectionPool;
class Jwt;
class MediaFolder;

// Recordings and pictures of the planner in the web API: the voice upload ("/api/planner/voice/
// upload", for the card or idea its query names; see VoiceUploads), a voice note's delete
// ("…/cards/{card}/voice-notes/{note}") and a script picture's upload ("…/cards/{card}/images"). Files go into the
// media folder under names the server makes up and are served by the media host; the answers name them by their https
// address there.
class PlannerMediaRoutes
{
public:
    static constexpr qint64 maxVoiceBytes = 25 * 1024 * 1024;
    static constexpr qint64 maxImageBytes = 4'194'304;
    // What the application itself takes as a picture to prepare; a file claiming more would take
    // every reader that decodes it gigabytes.
    static constexpr qint64 maxImagePixels = 60'000'000;

    PlannerMediaRoutes(ConnectionPool &pool, const Jwt &jwt, MediaFolder &media, QString mediaBaseUrl);
    // None for a path that is not one of these routes.
    std::optional<HttpReply> handle(const HttpExchange &exchange);

private:
    HttpReply uploadVoice(const HttpExchange &exchange);
    HttpReply deleteVoiceNote(const HttpExchange &exchange, const QString &card, const QString &note);
    HttpReply uploadImage(const HttpExchange &exchange, const QString &card);
    QString publicUrl(const QString &name) const;
    // The media folder's name of a file served by this host, or none.
    std::optional<QString> ownName(const QString &url) const;

    ConnectionPool &m_pool;
    const Jwt &m_jwt;
    MediaFolder &m_media;
    QString m_mediaBaseUrl;
};

} // namespace LocalBackend
