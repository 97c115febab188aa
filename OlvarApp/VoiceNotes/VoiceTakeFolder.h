#pragma once

#include <QString>

// The application's own folder for recordings and fetched audio: owner-only (0700), never the
// shared temporary directory. Only files inside it are ever played from disk or uploaded.
namespace VoiceTakeFolder {

// The folder, made owner-only when missing; empty when it cannot be made.
QString path();
// A new take's file: "olvar-voice-<UUID>.m4a", the UUID upper-case.
QString newTakePath();
// True only for an existing regular file whose real location lies directly in the folder.
bool holds(const QString &filePath);
// Takes left behind by a run that ended mid-recording; run once at start-up.
void removeStaleTakes();

} // namespace VoiceTakeFolder
