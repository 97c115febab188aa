/*
 * Fills in the real engine factory and a fetch over the given network, leaving the load limit at
 * its default.
 */
#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include "OlvarApp/VoiceNotes/VoiceMediaLibrary.h"

VoicePlayback VoicePlayback::application(QNetworkAccessManager *network)
{
    VoicePlayback playback;
    playback.makeEngine = &VoiceMediaLibrary::makeEngine;
    playback.fetch = VoiceAudioFetch::over(network);
    return playback;
}
