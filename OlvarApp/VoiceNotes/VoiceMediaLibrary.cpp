#include "OlvarApp/VoiceNotes/VoiceMediaLibrary.h"

#include "Platform/VoiceAudio/VoiceAudioEngine.h"
#include "Platform/VoiceAudio/VoiceCapture.h"
#include "Platform/VoiceMedia/VoiceMediaEntry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>

#include <dlfcn.h>

namespace {

QString missingReason()
{
    return QStringLiteral("the voice player and recorder are missing from this installation");
}

class MissingEngine : public VoiceAudioEngine
{
public:
    using VoiceAudioEngine::VoiceAudioEngine;

    // The player listens once open() returns.
    void open(const QString &) override
    {
        // Queued, so the failure is emitted from the event loop after open() has returned; emitted
        // directly, it would reach nobody who connects only then. With the engine as context, the
        // call is dropped if the engine is deleted first.
        QMetaObject::invokeMethod(this, [this] { emit failed(missingReason()); }, Qt::QueuedConnection);
    }
    void play() override { }
    void pause() override { }
    void rewind() override { }
    double position() const override { return 0; }
    double duration() const override { return 0; }
};

class MissingCapture : public VoiceCapture
{
public:
    // Having no microphone decides what VoiceCaptureService reports: it asks this first, so it
    // sends "no-microphone" and never gets to unavailableReason(). A start is still refused with
    // the reason from begin().
    bool hasMicrophone() const override { return false; }
    std::optional<QString> unavailableReason() const override { return missingReason(); }
    std::optional<QString> begin(const QString &) override { return missingReason(); }
    void end() override { }
    void abort() override { }
};

struct Entries
{
    OlvarMakeVoiceAudioEngine engine = nullptr;
    OlvarMakeVoiceCapture capture = nullptr;
};

template<typename Function>
Function entry(QFunctionPointer found)
{
    return reinterpret_cast<Function>(found);
}

// Beside the program; else where a program that links the library (a test suite) has it loaded
// already. It is never searched for on the loader's path: a library of that name elsewhere is not
// this installation's.
const Entries &entries()
{
    // A static local is initialised once, so the search and its warning do not repeat.
    // applicationDirPath() needs the application object to exist by the first call.
    static const Entries found = [] {
        QLibrary beside(QCoreApplication::applicationDirPath() + QStringLiteral("/olvar-voice-media"));
        beside.setLoadHints(QLibrary::PreventUnloadHint);
        Entries entries{entry<OlvarMakeVoiceAudioEngine>(beside.resolve(olvarMakeVoiceAudioEngineName)),
                        entry<OlvarMakeVoiceCapture>(beside.resolve(olvarMakeVoiceCaptureName))};
        // Both functions or neither: a library offering just one counts as not found.
        if (entries.engine && entries.capture)
            return entries;
        // RTLD_NOLOAD yields a handle only if the library is already in the process. The handle is
        // not closed, which keeps the functions found through it valid.
        if (void *linked = dlopen("libolvar-voice-media.so", RTLD_NOW | RTLD_NOLOAD)) {
            entries = {entry<OlvarMakeVoiceAudioEngine>(QFunctionPointer(dlsym(linked, olvarMakeVoiceAudioEngineName))),
                       entry<OlvarMakeVoiceCapture>(QFunctionPointer(dlsym(linked, olvarMakeVoiceCaptureName)))};
            if (entries.engine && entries.capture)
                return entries;
        }
        qWarning("The voice media library could not be opened: voice notes neither play nor record");
        return Entries{};
    }();
    return found;
}

} // namespace

namespace VoiceMediaLibrary {

VoiceAudioEngine *makeEngine(QObject *parent)
{
    if (const OlvarMakeVoiceAudioEngine make = entries().engine)
        return make(parent);
    return new MissingEngine(parent);
}

VoiceCapture *makeCapture()
{
    if (const OlvarMakeVoiceCapture make = entries().capture)
        return make();
    return new MissingCapture;
}

} // namespace VoiceMediaLibrary
