#include "OlvarApp/VoiceNotes/VoiceMediaLibrary.h"

#include "Platform/VoiceAudio/VoiceAudioEngine.h"
#include "Platform/VoiceAudio/VoiceCapture.h"
#include "Platform/VoiceMedia/VoiceMediaEntry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>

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

// Beside the program first; then by its bare name, which finds the library where a program that
// links it (a test suite) has it loaded already.
const Entries &entries()
{
    static const Entries found = [] {
        for (const QString &name : {QCoreApplication::applicationDirPath() + QStringLiteral("/olvar-voice-media"),
                                    QStringLiteral("olvar-voice-media")}) {
            QLibrary library(name);
            library.setLoadHints(QLibrary::PreventUnloadHint);
            Entries entries;
            entries.engine = reinterpret_cast<OlvarMakeVoiceAudioEngine>(library.resolve(olvarMakeVoiceAudioEngineName));
            entries.capture = reinterpret_cast<OlvarMakeVoiceCapture>(library.resolve(olvarMakeVoiceCaptureName));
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
