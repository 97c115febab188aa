#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include "OlvarApp/VoiceNotes/QtVoiceAudioEngine.h"

VoicePlayback VoicePlayback::application(QNetworkAccessManager *network)
{
    VoicePlayback playback;
    playback.makeEngine = [](QObject *parent) -> VoiceAudioEngine * { return new QtVoiceAudioEngine(parent); };
    playback.fetch = VoiceAudioFetch::over(network);
    return playback;
}
