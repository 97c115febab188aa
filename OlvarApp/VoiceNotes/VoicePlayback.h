#pragma once

#include "OlvarApp/VoiceNotes/VoiceAudioFetch.h"

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QObject;
class VoiceAudioEngine;

// What a voice note player plays with: an engine per note and the fetch of stored notes. The
// application's is Qt Multimedia over the backend client's network; tests give fakes.
struct VoicePlayback
{
    std::function<VoiceAudioEngine *(QObject *parent)> makeEngine;
    VoiceAudioFetch::Fetcher fetch;
    // A note that has not started playing by then shows the warning; a press tries again.
    std::chrono::milliseconds loadLimit{30000};

    static VoicePlayback application(QNetworkAccessManager *network);
};
