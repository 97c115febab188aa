/*
 * Checks how voice notes travel from a recorded file through the upload to the card's list, the
 * card's own voice address and the media host, and back out again on deletion. Most tests use a
 * running backend and compare the store's list with the table and with the file fetched over
 * https. Refused and delayed deletions are played with a second account that may just view, and
 * with a link that holds a request back. The retry test puts a small scripted server in place of
 * the web API, so that the answers and the number of requests are known exactly.
 */
#include "CardStoresBackend.h"
#include "FlakyLink.h"

#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/CardVoiceNotes/VoiceUpload.h"
#include "OlvarData/CardVoiceNotes/VoiceUploadError.h"
#include "tests/Support/RecordedAudio.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

using CardStoresBackend::cardRow;

// Wraps the given bytes as an m4a file and returns its path. Different bytes make different files,
// so a test can tell by content which take it got back. The file is closed when the function
// returns, so its content is on disk before anyone reads it.
QString recording(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("take-%1.m4a").arg(QDateTime::currentMSecsSinceEpoch()));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(TestAudio::m4a(bytes));
    return path;
}

// The stored file, fetched over https with the media host's authority trusted and checks on.
QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    // A local event loop turns the request into a blocking call. Connecting after get() is early
    // enough, because the reply reports its end from the event loop, which has not run yet.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is put off until control is back in an event loop, so the reply may still be read
    // below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        qWarning() << "fetch failed:" << reply->errorString();
    // Failure gives an empty array, which is how the tests see that a file is gone; a stored
    // recording is never empty because of its m4a wrapping.
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// Reads the voice address kept on the card row itself, apart from the rows of its notes. "-" means
// that the card has none.
QString cardVoiceURL(const QString &card)
{
    return BackendFixture::sql("SELECT coalesce(shoot_notes_voice_url, '-') FROM public.planner_cards WHERE id = $1",
                               {card.toUtf8()})
        .first()
        .first();
}

// A web API that answers each upload with the next of its prepared answers.
class ScriptedWebApi : public QTcpServer
{
public:
    // Answers are used up in the order given. A request beyond the last one gets a 500 and is
    // still counted, so one retry too many shows in the count.
    explicit ScriptedWebApi(QList<QByteArray> answers)
        : m_answers(std::move(answers))
    {
        // No port is given, so the system picks a free one; url() asks for it afterwards.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_received += socket->readAll();
                // An upload may arrive in several pieces, so they are collected until the blank
                // line after the headers and the closing multipart boundary, which ends in "--",
                // are both there. Answering sooner would cut the client off while it is still
                // sending.
                const qsizetype end = m_received.indexOf("\r\n\r\n");
                if (end < 0 || !m_received.contains("--\r\n"))
                    return;
                if (firstRequestLine.isEmpty())
                    firstRequestLine = m_received.left(m_received.indexOf("\r\n"));
                // The buffer belongs to the server and not to the connection, so it has to be
                // empty before the next try comes in. This works because uploads arrive one after
                // another, not side by side.
                m_received.clear();
                ++requests;
                socket->write(m_answers.isEmpty() ? QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n")
                                                  : m_answers.takeFirst());
                // Closes once the answer has been written out, so a retry has to open a new
                // connection.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    int requests = 0;
    QByteArray firstRequestLine;

private:
    QList<QByteArray> m_answers;
    QByteArray m_received;
};

// Builds a whole HTTP answer with a length taken from the body, so the client knows where it ends.
// The reason phrase is a mere "X": clients go by the number.
QByteArray httpAnswer(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// The recordings of all tests go into one temporary folder, which is deleted together with the
// test object.
class TestCardVoiceNotes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Moves the standard paths to test locations, so that a run does not touch the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A recording goes up, becomes the card's note and is served back over https; a second one
    // follows it; deleting the first leaves the second as the card's voice.
    void attachAndDelete()
    {
        SignedInBackend backend("voice-attach");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        CardVoiceNotesStore store(backend.online, backend.user.id);
        QCOMPARE(store.notes(card.id), QList<CardVoiceNote>());

        // A length of 0 is stored as 1 second, and the 450 given for the second take as 300:
        // lengths are held between 1 and 300.
        QVERIFY(await(store.attach(card, recording(m_dir, "first take"), 0)));
        QVERIFY(!store.isUploading());
        QVERIFY(!store.lastError());
        QCOMPARE(store.notes(card.id).size(), 1);
        const CardVoiceNote first = store.notes(card.id).first();
        QCOMPARE(first.durationSeconds, 1);
        QVERIFY(first.url.startsWith(BackendFixture::info().mediaUrl + "/planner/"));
        QCOMPARE(fetch(first.url), TestAudio::m4a("first take"));
        QCOMPARE(cardVoiceURL(card.id), first.url);

        // Positions count from 0, so the second note gets 1. The card's own voice stays with the
        // first note for as long as that one exists.
        QVERIFY(await(store.attach(card, recording(m_dir, "second take"), 450)));
        QCOMPARE(store.notes(card.id).size(), 2);
        QCOMPARE(store.notes(card.id).last().durationSeconds, 300);
        QCOMPARE(store.notes(card.id).last().position, 1);
        QCOMPARE(cardVoiceURL(card.id), first.url);

        QVERIFY(await(store.remove(first)));
        QCOMPARE(store.notes(card.id).size(), 1);
        // With the first note gone, the card's address moves on to the note that is left instead
        // of pointing at a deleted file.
        QCOMPARE(cardVoiceURL(card.id), store.notes(card.id).first().url);
        QVERIFY(fetch(first.url).isEmpty()); // the file went with its last note

        // The web API has no such note any more: that counts as done, and no row is touched.
        QVERIFY(await(store.deleteViaServer(first)));
        QVERIFY(!store.lastError());
    }

    void aMissingRecordingSendsNothing()
    {
        SignedInBackend backend("voice-missing");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        CardVoiceNotesStore store(backend.online, backend.user.id);
        // There is no file at this path. The store answers with a sentence, and isUploading must
        // be off again afterwards, or the card would seem busy for good.
        QVERIFY(!await(store.attach(card, m_dir.filePath("nothing-here.m4a"), 5)));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't read the recording. Please try again."));
        QVERIFY(!store.isUploading());
    }

    // A delete the backend refuses brings the note back with a sentence, on both paths.
    void aRefusedDeleteIsNoSuccess()
    {
        SignedInBackend owner("voice-owner");
        SignedInBackend viewer("voice-viewer");
        // The second account joins with view rights: it can load the note but not delete it.
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const PlannerCard card = cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardVoiceNotesStore ownerStore(owner.online, owner.user.id);
        QVERIFY(await(ownerStore.attach(card, recording(m_dir, "owner's take"), 3)));

        CardVoiceNotesStore store(viewer.online, viewer.user.id);
        await(store.load(card.id));
        QCOMPARE(store.notes(card.id).size(), 1);
        const CardVoiceNote note = store.notes(card.id).first();
        QVERIFY(!await(store.deleteViaServer(note))); // 403 is not "not found"
        // Tries the other path after deleteViaServer. The note is back in the list afterwards,
        // equal to what it was, and the row is counted in the table to show that the refusal was
        // real.
        QCOMPARE(await(store.remove(note)), WriteOutcome::refused(QStringLiteral("Couldn't delete the voice note.")));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the voice note."));
        QCOMPARE(store.notes(card.id), QList<CardVoiceNote>{note});
        QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_card_voice_notes WHERE id = $1",
                                     {note.id.toUtf8()})
                     .first()
                     .first(),
                 "1");
    }

    // A note loaded while a refused delete is on its way stays: only the deleted one comes back.
    void aRefusedDeleteKeepsWhatArrivedMeanwhile()
    {
        SignedInBackend owner("voice-owner-meanwhile");
        SignedInBackend viewer("voice-viewer-meanwhile");
        const QString workspace = CardStoresBackend::newWorkspace(owner, viewer, "viewer", "view");
        const PlannerCard card = cardRow(owner, CardStoresBackend::newCard(owner, workspace));
        CardVoiceNotesStore ownerStore(owner.online, owner.user.id);
        QVERIFY(await(ownerStore.attach(card, recording(m_dir, "first take"), 3)));

        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardVoiceNotesStore store(viewer.through(link.url()), viewer.user.id);
        await(store.load(card.id));
        const CardVoiceNote note = store.notes(card.id).first();
        // Added after the viewer's load, so the viewer's store does not know of this note until it
        // loads again.
        QVERIFY(await(ownerStore.attach(card, recording(m_dir, "second take"), 4)));

        // Held long enough that the reload below answers first, however busy the machine.
        link.holdNextRequest(5000);
        // The note leaves the list as soon as the deletion starts, before any answer; the held
        // request keeps it in that state while the reload runs.
        QCoro::Task<WriteOutcome> removing = store.remove(note);
        QVERIFY(store.notes(card.id).isEmpty());
        await(store.load(card.id));
        // Makes sure of the order this test depends on: the reload has been answered and the
        // deletion has not.
        QVERIFY(!removing.isReady());
        QVERIFY(!await(std::move(removing)));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn't delete the voice note."));
        // Putting back the list as it was before the deletion would give one note and lose the
        // second take; adding the note without looking would risk having it twice. Two notes, with
        // the returned one in front, rule out both.
        QCOMPARE(store.notes(card.id).size(), 2);
        QCOMPARE(store.notes(card.id).first(), note);
    }

    // The idea's recording comes to the card once; once deleted it does not come back.
    void promotedIdeaBackfillsOnce()
    {
        SignedInBackend backend("voice-backfill");
        const PlannerCard card = cardRow(backend, CardStoresBackend::newCard(backend));
        const QString idea
            = backend
                  .insert("planner_ideas",
                          {{"user_id", backend.user.id}, {"title", "Idea"}, {"promoted_card_id", card.id}})
                  .value("id")
                  .toString();
        // The recording is uploaded in the idea's name and its address is then written to the idea
        // by SQL, so the card has no note of its own before the backfill.
        const QString url
            = await(VoiceUpload::upload(backend.online, recording(m_dir, "idea take"),
                                        QString::fromUtf8(backend.user.accessToken), VoiceUpload::Owner::idea(idea)));
        BackendFixture::sql("UPDATE public.planner_ideas SET voice_url = $1 WHERE id = $2",
                            {url.toUtf8(), idea.toUtf8()});
        CardVoiceNotesStore store(backend.online, backend.user.id);
        await(store.load(card.id));
        // The new note points at the idea's file, with no copy made, and has no length. It also
        // becomes the card's voice, as an attached note would.
        await(store.backfillFromPromotedIdea(card));
        QCOMPARE(store.notes(card.id).size(), 1);
        QCOMPARE(store.notes(card.id).first().url, url);
        QCOMPARE(store.notes(card.id).first().durationSeconds, std::nullopt);
        QCOMPARE(cardVoiceURL(card.id), url);

        await(store.remove(store.notes(card.id).first()));
        QVERIFY(store.notes(card.id).isEmpty());
        // Compare attachAndDelete, where the file goes with its last note: here the idea still
        // refers to it, so deleting the card's note must leave the file alone.
        QVERIFY(!fetch(url).isEmpty()); // the idea still holds the recording

        // A new store starts without the first one's memory, so this shows that the earlier
        // backfill is remembered outside the store object. Without that, a deleted note would
        // return each time the card is opened.
        CardVoiceNotesStore reopened(backend.online, backend.user.id);
        await(reopened.load(card.id));
        await(reopened.backfillFromPromotedIdea(card));
        QVERIFY(reopened.notes(card.id).isEmpty());
    }

    // One more try after a server error; none after a refusal.
    void theUploadIsRetriedOnce_data()
    {
        // Each row gives the server's answers, the number of requests expected and the sentence
        // shown to the user; an empty sentence means that the upload succeeds.
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("failure");
        // The address lies under the media host of the fixture. The row "200 elsewhere" has the
        // same shape of answer with another host and is turned down, without a second try.
        const QByteArray stored
            = "{\"data\":{\"url\":\"" + BackendFixture::info().mediaUrl.toUtf8() + "/planner/abcdefghijklmnopq.m4a\"}}";
        QTest::newRow("503 then 200") << QList<QByteArray>{httpAnswer(503, "busy"), httpAnswer(200, stored)} << 2
                                      << QString();
        QTest::newRow("503 twice") << QList<QByteArray>{httpAnswer(503, "busy"), httpAnswer(503, "busy")} << 2
                                   << "Couldn't save — the server had a problem. Please try again in a moment.";
        QTest::newRow("413") << QList<QByteArray>{httpAnswer(413, "{}")} << 1
                             << "Couldn't save — the recording is too large or unsupported.";
        // A status with no sentence of its own gets the general one with the number in it, unlike
        // 413 above.
        QTest::newRow("404") << QList<QByteArray>{httpAnswer(404, "{}")} << 1
                             << "Couldn't save the voice note (server error 404). Please try again.";
        QTest::newRow("200 elsewhere") << QList<QByteArray>{httpAnswer(
            200, "{\"data\":{\"url\":\"https://example.com/planner/a.m4a\"}}")}
                                       << 1 << "The server returned an unexpected response. Please try again.";
        QTest::newRow("200 without data") << QList<QByteArray>{httpAnswer(200, "{}")} << 1
                                          << "The server returned an unexpected response. Please try again.";
    }

    void theUploadIsRetriedOnce()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(int, requests);
        QFETCH(QString, failure);
        SignedInBackend backend("voice-retry");
        ScriptedWebApi api(answers);
        // Keeps the fixture's settings apart from the web API address, so the uploads reach the
        // scripted server.
        SupabaseConfig config = SignedInBackend::fixtureConfig();
        config.apiBaseURL = api.url();
        const auto supabase = std::make_shared<OlvarSupabase>(config, backend.storage);
        try {
            const QString url = await(VoiceUpload::uploadWithRetry(supabase, recording(m_dir, "take"), "token",
                                                                   VoiceUpload::Owner::card("c-1")));
            // A row that expects a failure must not get this far, and one that expects success
            // fails in the catch block, where its empty sentence does not match the error's. So
            // neither outcome can pass for the other.
            QVERIFY(failure.isEmpty());
            QVERIFY(url.endsWith("/planner/abcdefghijklmnopq.m4a"));
        } catch (const VoiceUploadError &error) {
            QCOMPARE(error.userMessage(), failure);
        }
        // Checked after success and failure alike: two requests for the 503 rows, one for the
        // others. The request line shows that the owner is sent as card_id in the query.
        QCOMPARE(api.requests, requests);
        QVERIFY(api.firstRequestLine.startsWith("POST /api/planner/voice/upload?card_id=c-1 "));
    }
};

QTEST_GUILESS_MAIN(TestCardVoiceNotes)
#include "tst_cardvoicenotes.moc"
