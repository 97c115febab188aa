// A press on a voice note's play button until its audio plays, as the card's voice-notes section
// runs it (the player model, the application's Qt Multimedia engine, and for a stored note the
// fetch over the application's network client from the https media host), at notes of 10, 60 and
// 300 seconds. Each is reported as a ratio against its plain path, the two taking turns in the
// same run: for a take in the take folder, QMediaPlayer alone on the same file; for a stored note,
// one plain GET of the same bytes, written to a file, and the same play. The limit is 1.5
// ("target"); absolute times stand beside ("work_ms", "plain_ms").
//
// Needs a running local backend (OLVAR_LOCAL_BACKEND_INFO names its info file), pulseaudio and
// GStreamer's gst-launch-1.0 (scripts/install-deps.sh); sound goes to a private null sink.

#include "Platform/VoiceMedia/QtVoiceAudioEngine.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"
#include "OlvarApp/VoiceNotes/VoicePlayback.h"
#include "OlvarApp/VoiceNotes/VoiceTakeFolder.h"

#include "OlvarData/Backend/OlvarSupabase.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/PrivateSoundServer.h"

#include "RatioToLimit.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr double limitRatio = 1.5;
const QList<int> noteSeconds = {10, 60, 300};

// Runs the event loop until `done` holds or 30 s pass; false on the time-out.
bool spinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

struct Note
{
    QString takePath; // in the application's take folder
    QUrl storedUrl; // on the media host
    qint64 bytes = 0;
};

// The sound server, the three notes as takes and as stored notes, and the network client.
struct Fixture
{
    PrivateSoundServer sound;
    QTemporaryDir work;
    std::map<int, Note> notes;
    QNetworkAccessManager network;
    QString failure;

    Fixture()
    {
        if (!sound.start(failure))
            return;
        const BackendFixture::Info backend = BackendFixture::info();
        SupabaseConfig config;
        config.mediaHost = QUrl(backend.mediaUrl).host();
        config.mediaCaFile = backend.mediaCaFile;
        OlvarSupabase::trustMedia(config);
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("bench-voice"));
        const QByteArray board = BackendFixture::sql("INSERT INTO public.planner_boards (user_id, title) "
                                                     "VALUES ($1::uuid, 'Bench') RETURNING id",
                                                     {user.id.toUtf8()})
                                     .value(0)
                                     .value(0)
                                     .toUtf8();
        const QString card = BackendFixture::sql("INSERT INTO public.planner_cards (board_id, user_id) "
                                                 "VALUES ($1::uuid, $2::uuid) RETURNING id",
                                                 {board, user.id.toUtf8()})
                                 .value(0)
                                 .value(0);
        for (int seconds : noteSeconds) {
            Note note;
            note.takePath = VoiceTakeFolder::newTakePath();
            if (!encode(seconds, note.takePath))
                return;
            QFile file(note.takePath);
            file.open(QIODevice::ReadOnly);
            const QByteArray audio = file.readAll();
            note.bytes = audio.size();
            const QByteArray form = "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"voice.m4a\"\r\n"
                                    "Content-Type: audio/mp4\r\n\r\n"
                + audio + "\r\n--b-1--\r\n";
            const BackendFixture::Reply stored = BackendFixture::request(
                "POST", backend.url + QStringLiteral("/api/planner/voice/upload?card_id=") + card, form,
                {{"Content-Type", "multipart/form-data; boundary=b-1"},
                 {"Authorization", "Bearer " + user.accessToken}});
            note.storedUrl = QUrl(
                stored.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("url")).toString());
            if (stored.status != 200 || !note.storedUrl.isValid()) {
                failure = QStringLiteral("the upload was refused: %1").arg(QString::fromUtf8(stored.body));
                return;
            }
            notes[seconds] = note;
        }
        // GStreamer loads its plugins on the first play: that is no part of any press.
        warmUp(notes.at(noteSeconds.first()).takePath);
    }

    static void warmUp(const QString &path);

    ~Fixture()
    {
        for (const auto &[seconds, note] : notes)
            QFile::remove(note.takePath);
    }

    // A tone of the length as AAC in MPEG-4, the format the recorder writes.
    bool encode(int seconds, const QString &path)
    {
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                   QStringLiteral("num-buffers=%1").arg(seconds * 10), QStringLiteral("samplesperbuffer=4800"),
                   QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=48000,channels=1"), QStringLiteral("!"),
                   QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("voaacenc"), QStringLiteral("!"),
                   QStringLiteral("mp4mux"), QStringLiteral("!"), QStringLiteral("filesink"),
                   QStringLiteral("location=") + path});
        if (!gst.waitForFinished(120000) || gst.exitCode() != 0 || QFileInfo(path).size() == 0) {
            failure = QStringLiteral("gst-launch-1.0 could not make a %1 s note: %2")
                          .arg(seconds)
                          .arg(QString::fromUtf8(gst.readAllStandardError()));
            return false;
        }
        return true;
    }
};

Fixture *fixture = nullptr;

// The application's playback, with an eye on the engine it makes: `playing` is set once the engine
// says it plays.
VoicePlayback watchedPlayback(bool &playing)
{
    VoicePlayback playback = VoicePlayback::application(&fixture->network);
    playback.makeEngine = [&playing](QObject *parent) -> VoiceAudioEngine * {
        auto *engine = new QtVoiceAudioEngine(parent);
        QObject::connect(engine, &VoiceAudioEngine::playing, engine, [&playing] { playing = true; });
        return engine;
    };
    return playback;
}

// A press on the player of the note until it plays; milliseconds, or a negative number when it
// never played.
double pressToPlaying(const QUrl &url, int seconds)
{
    bool playing = false;
    auto model = std::make_unique<VoiceNotePlayerModel>(url, seconds, watchedPlayback(playing));
    const auto start = std::chrono::steady_clock::now();
    model->toggle();
    const bool played = spinUntil([&] { return playing; });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    model.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return played ? ms : -1;
}

// QMediaPlayer alone on a file, until it plays.
bool plainPlay(const QString &path)
{
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    bool playing = false;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia)
            player.play();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [&](QMediaPlayer::PlaybackState state) {
        playing = playing || state == QMediaPlayer::PlayingState;
    });
    player.setSource(QUrl::fromLocalFile(path));
    return spinUntil([&] { return playing; });
}

void Fixture::warmUp(const QString &path)
{
    plainPlay(path);
}

// One plain GET of the note's bytes, into a file, and the plain play.
bool plainFetchAndPlay(const QUrl &url)
{
    QNetworkReply *reply = fixture->network.get(QNetworkRequest(url));
    spinUntil([reply] { return reply->isFinished(); });
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    QTemporaryFile file(VoiceTakeFolder::path() + QStringLiteral("/plain-XXXXXX.m4a"));
    if (bytes.isEmpty() || !file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return plainPlay(file.fileName());
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The press and the plain path take turns, so that both meet the same load.
void report(benchmark::State &state, const std::function<double()> &press, const std::function<bool()> &plain,
            const Note &note)
{
    std::vector<double> pressMs;
    std::vector<double> plainMs;
    for (auto _ : state) {
        const double ms = press();
        const auto start = std::chrono::steady_clock::now();
        const bool played = plain();
        plainMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (ms < 0 || !played) {
            state.SkipWithError(ms < 0 ? "the note never played" : "the plain path never played");
            return;
        }
        pressMs.push_back(ms);
    }
    const double work = median(pressMs);
    const double limit = median(plainMs);
    state.counters["work_ms"] = work;
    state.counters["plain_ms"] = limit;
    state.counters["ratio"] = work / limit;
    state.counters["target"] = limitRatio;
    state.counters["note_bytes"] = double(note.bytes);
}

bool ready(benchmark::State &state)
{
    if (!fixture->failure.isEmpty())
        state.SkipWithError(fixture->failure.toUtf8().constData());
    return fixture->failure.isEmpty();
}

void localTake(benchmark::State &state)
{
    if (!ready(state))
        return;
    const int seconds = int(state.range(0));
    const Note &note = fixture->notes.at(seconds);
    const QUrl url = QUrl::fromLocalFile(note.takePath);
    report(
        state, [&] { return pressToPlaying(url, seconds); }, [&] { return plainPlay(note.takePath); }, note);
}

void storedNote(benchmark::State &state)
{
    if (!ready(state))
        return;
    const int seconds = int(state.range(0));
    const Note &note = fixture->notes.at(seconds);
    report(
        state, [&] { return pressToPlaying(note.storedUrl, seconds); },
        [&] { return plainFetchAndPlay(note.storedUrl); }, note);
}

} // namespace

BENCHMARK(localTake)->Arg(10)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(11);
BENCHMARK(storedNote)->Arg(10)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(11);

int main(int argc, char **argv)
{
    AllocatorSettings::apply();
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    Fixture shared;
    fixture = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
