/*
 * Makes the Qt player engine under the given parent, and the GStreamer capture with no parent.
 */
#include "Platform/VoiceMedia/VoiceMediaEntry.h"

#include "Platform/VoiceMedia/QtVoiceAudioEngine.h"
#include "Platform/VoiceMedia/GstVoiceCapture.h"

VoiceAudioEngine *olvarMakeVoiceAudioEngine(QObject *parent)
{
    return new QtVoiceAudioEngine(parent);
}

VoiceCapture *olvarMakeVoiceCapture()
{
    return new GstVoiceCapture;
}
