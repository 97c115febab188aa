// The media host and the planner's upload routes, spoken to as raw HTTP and HTTPS.
#include "BackendFixture.h"
#include "WorkspaceCard.h"
#include "tests/Support/ClaimedPng.h"
#include "tests/Support/RecordedAudio.h"

#include <QSslSocket>
#include <QTcpSocket>

using BackendFixture::fetchMedia;
using BackendFixture::one;
using BackendFixture::workspaceCard;

namespace {

// A form holding `data` as the file: a recording, in the container the application records.
QByteArray rawForm(const QByteArray &boundary, const QByteArray &field, const QByteArray &data)
{
    // The name and content type claim an MPEG-4 recording whatever `data` holds, so a refusal can
    // only come from the bytes themselves. With boundary "b-1" the part opens after "--b-1" and
    // the body ends with "--b-1--".
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field
        + "\"; filename=\"voice.m4a\"\r\nContent-Type: audio/mp4\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
}

// Wraps `marker` in a well-formed recording. The tests later compare a download with
// TestAudio::m4a() of the same marker, so that helper must give the same bytes for the same
// marker.
QByteArray form(const QByteArray &boundary, const QByteArray &field, const QByteArray &marker)
{
    return rawForm(boundary, field, TestAudio::m4a(marker));
}

// Posts a ready-made body to the voice upload route. `query` goes into the address as it stands,
// so callers write the whole "card_id=…" or "idea_id=…" themselves.
BackendFixture::Reply upload(const QByteArray &token, const QByteArray &body, const QString &query)
{
    // The boundary is fixed here, so a body passed in has to be built with "b-1" as well, or the
    // server finds no part in it.
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=b-1"}};
    // An empty token leaves the header out altogether, which is how a caller who is not signed in
    // is played.
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token});
    return BackendFixture::request("POST", BackendFixture::info().url + "/api/planner/voice/upload?" + query, body,
                                   headers);
}

// Posts a picture to a card's image route under the caller's idempotency key, which names this one
// attempt.
BackendFixture::Reply uploadPicture(const QByteArray &token, const QString &card, const QByteArray &picture,
                                    const QByteArray &key)
{
    // The part is called "p" and typed as plain bytes, so the form gives no hint whether a PNG or
    // a JPEG is inside; the server has to tell from the content.
    const QByteArray body = "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n"
        + picture + "\r\n--b-1--\r\n";
    return BackendFixture::request("POST", BackendFixture::info().url + "/api/planner/cards/" + card + "/images", body,
                                   {{"Content-Type", "multipart/form-data; boundary=b-1"},
                                    {"Authorization", "Bearer " + token},
                                    {"Idempotency-Key", key}});
}

// A reply without these members gives an empty string rather than an error, so a failed upload
// shows up only when the URL is used. Check the status first where that matters.
QString storedUrl(const BackendFixture::Reply &reply)
{
    return reply.object().value("data").toObject().value("url").toString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The body runs again in full for each row, so users and cards are set up
// anew each time and no row relies on one before it.
class TestMediaHost : public QObject
{
    Q_OBJECT

private slots:
    void recordingsAreStoredAndServedOverHttps()
    {
        // One recording is followed from the refused attempts through storage to its download;
        // then the same server is asked for things it must not hand out.
        const BackendFixture::User user = BackendFixture::signedInUser("media-host");
        const QString card = "card_id=" + workspaceCard(user, BackendFixture::signedInUser("media-host-viewer"));
        // Three refusals, each with one thing wrong: no token, a part not named "file", and a body
        // that breaks off before its part is complete.
        QCOMPARE(upload({}, form("b-1", "file", "audio"), card).status, 401);
        QCOMPARE(upload(user.accessToken, form("b-1", "other", "audio"), card).status, 400);
        QCOMPARE(upload(user.accessToken, "--b-1\r\nbroken", card).status, 400);

        // The length 10 is given because the text holds a zero byte, at which a plain C string
        // would end. The line break and "--b-2" look like a delimiter but belong to another
        // boundary, so a parser that cuts at any "--" would shorten the file.
        const BackendFixture::Reply stored
            = upload(user.accessToken, form("b-1", "file", QByteArray("a\0b\r\n--b-2", 10)), card);
        QCOMPARE(stored.status, 200);
        const QString url = stored.object().value("data").toObject().value("url").toString();
        QVERIFY2(url.startsWith(BackendFixture::info().mediaUrl + "/planner/"), qPrintable(url));
        // The whole file is compared, so a byte lost at the zero or at the false delimiter fails
        // here.
        QCOMPARE(fetchMedia(url), qMakePair(200, TestAudio::m4a(QByteArray("a\0b\r\n--b-2", 10))));
        // Only the https host serves files; the API port over plain http does not.
        const QString name = url.mid(url.lastIndexOf(u'/') + 1);
        QCOMPARE(BackendFixture::request("GET", BackendFixture::info().url + "/media/" + name).status, 404);

        // Without the authority trusted the host's certificate is refused, as it should be.
        QCOMPARE(fetchMedia(url, false).first, 0);
        // Only names the server made are served, and only under /planner/.
        QCOMPARE(fetchMedia(BackendFixture::info().mediaUrl + "/planner/..%2Finfo.json").first, 404);
        // The step up to the parent folder is tried with an encoded slash above and with a plain
        // one here, since the two can take different ways through path handling.
        QCOMPARE(fetchMedia(BackendFixture::info().mediaUrl + "/planner/../media-key.pem").first, 404);
        QCOMPARE(fetchMedia(BackendFixture::info().mediaUrl + "/").first, 404);
    }

    // A recording is kept only for a card or idea its uploader may edit.
    void recordingsNeedACardOrIdeaTheCallerMayEdit_data()
    {
        // The queries hold placeholders because this slot runs before the test body, when no card
        // or idea exists yet. The body fills them in.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("nothing named") << "" << 400;
        QTest::newRow("both named") << "card_id={card}&idea_id={idea}" << 400;
        // A malformed id is answered 400, while the well-formed id in the next row, which names no
        // card, is answered 404.
        QTest::newRow("not an id") << "card_id=1;drop" << 400;
        QTest::newRow("no such card") << "card_id=8a3f2c1e-4b5d-4e6f-8a9b-0c1d2e3f4a5b" << 404;
        // The caller can see this card, so the answer admits it exists and says 403. Another
        // user's idea, in the next row, is answered 404 as if it were not there.
        QTest::newRow("a card the caller only views") << "card_id={card}" << 403;
        QTest::newRow("someone else's idea") << "idea_id={idea}" << 404;
        QTest::newRow("the caller's own idea") << "idea_id={ownIdea}" << 200;
        QTest::newRow("the caller's own card") << "card_id={ownCard}" << 200;
    }

    // The viewer is the caller in each row; what changes is the card or idea named in the query.
    void recordingsNeedACardOrIdeaTheCallerMayEdit()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        const BackendFixture::User owner = BackendFixture::signedInUser("voice-owner");
        const BackendFixture::User viewer = BackendFixture::signedInUser("voice-viewer");
        const QString card = workspaceCard(owner, viewer);
        // The same helper with the roles swapped: its first user may edit the card, its second may
        // only view it.
        const QString ownCard = workspaceCard(viewer, owner);
        // Ideas go straight into the table, one for each user, so the rows can tell the caller's
        // own from someone else's.
        const QString idea = one("INSERT INTO public.planner_ideas (user_id, title) VALUES ($1, 'i') RETURNING id",
                                 {owner.id.toUtf8()});
        const QString ownIdea = one("INSERT INTO public.planner_ideas (user_id, title) VALUES ($1, 'i') RETURNING id",
                                    {viewer.id.toUtf8()});
        // The braces are part of each match, so replacing "{card}" leaves "{ownCard}" alone. A
        // query without placeholders passes through unchanged.
        query.replace("{card}", card)
            .replace("{idea}", idea)
            .replace("{ownIdea}", ownIdea)
            .replace("{ownCard}", ownCard);
        const BackendFixture::Reply reply = upload(viewer.accessToken, form("b-1", "file", "audio"), query);
        QCOMPARE(reply.status, status);
        // A refused upload must leave no row behind. The exact count of 0 or 1 also needs
        // signedInUser() to give a user without earlier uploads for each row, though the name is
        // the same.
        QCOMPARE(one("SELECT count(*) FROM public.planner_voice_uploads WHERE user_id = $1", {viewer.id.toUtf8()}),
                 QString::number(status == 200 ? 1 : 0));
        if (status == 200)
            QCOMPARE(fetchMedia(storedUrl(reply)), qMakePair(200, TestAudio::m4a("audio")));
    }

    // Only the container the application records is kept as a recording, whatever the form says.
    void onlyRecordingsAreKept_data()
    {
        // These files go into the form as they are, without the wrapping that form() adds.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::newRow("a web page") << QByteArray("<html><script>alert(1)</script></html>") << 400;
        QTest::newRow("a picture") << TestImages::claimedPng(2, 2) << 400;
        // The size field, 0x18, is 24 and matches the 24 bytes given, so the box type is the one
        // thing wrong at the start of this file.
        QTest::newRow("a box that is not ftyp") << QByteArray("\0\0\0\x18moovM4A \0\0\0\0M4A isom", 24) << 400;
        // The size field reads 0x1000, or 4096 bytes, while the file has 16. A reader that trusted
        // it would run past the end.
        QTest::newRow("an ftyp box longer than the file") << QByteArray("\0\0\x10\0ftypM4A \0\0\0\0", 16) << 400;
        // The cut at 24 must match the length of the first box TestAudio::m4a() writes; if that
        // box changes, the rows built on it no longer begin with a whole one.
        const QByteArray fileType = TestAudio::m4a({}).left(24);
        QTest::newRow("a recording's first box, then a web page")
            << fileType + "<html><script>alert(1)</script></html>" << 400;
        // The container is right and the boxes are whole, but the movie's track is "vide", so the
        // check has to look inside the movie and not only at the first box.
        QTest::newRow("a movie without sound") << fileType + TestAudio::mp4Movie("vide") + TestAudio::mp4Box("mdat", "x")
                                               << 400;
        // Everything up to the last 13 bytes is a good recording. The row fails unless the check
        // follows the boxes to the very end of the file.
        QTest::newRow("a recording, then a page") << TestAudio::m4a("take") + "<html></html>" << 400;
        QTest::newRow("a recording") << TestAudio::m4a("take") << 200;
    }

    // Each file is sent by a user who may edit the card, so permission cannot be the cause of a
    // refusal.
    void onlyRecordingsAreKept()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        const BackendFixture::User user = BackendFixture::signedInUser("voice-content");
        const QString card = workspaceCard(user, BackendFixture::signedInUser("voice-content-viewer"));
        const BackendFixture::Reply reply = upload(user.accessToken, rawForm("b-1", "file", file), "card_id=" + card);
        QCOMPARE(reply.status, status);
        QCOMPARE(one("SELECT count(*) FROM public.planner_voice_uploads WHERE user_id = $1", {user.id.toUtf8()}),
                 QString::number(status == 200 ? 1 : 0));
    }

    // One user's recordings together stay under the quota; someone else's space is their own.
    void recordingsStayUnderTheUsersQuota()
    {
        const BackendFixture::User user = BackendFixture::signedInUser("voice-quota");
        const BackendFixture::User other = BackendFixture::signedInUser("voice-quota-other");
        // The variable holds the query, not the bare id; the insert below takes the id back out
        // with mid(8), the length of "card_id=".
        const QString card = "card_id=" + workspaceCard(user, other);
        const QString othersCard = "card_id=" + workspaceCard(other, user);
        // Earlier recordings that leave five bytes of the quota.
        BackendFixture::sql(
            "INSERT INTO public.planner_voice_uploads (file_name, url, user_id, card_id, bytes) "
            "VALUES ('earlier-' || $1, 'https://x/' || $1, $1::uuid, $2::uuid, $3::bigint)",
            {user.id.toUtf8(), card.mid(8).toUtf8(), QByteArray::number(536870912 - TestAudio::m4a("five!").size())});
        // The seeded row has no file behind it, so the space used is counted from the rows. It
        // leaves room for exactly one recording of "five!", container included, and "six b!" is
        // one character longer.
        const BackendFixture::Reply refused = upload(user.accessToken, form("b-1", "file", "six b!"), card);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.object().value("error").toString(),
                 QStringLiteral("Your recordings have used all their space. Delete some voice notes, then try again."));
        // This upload brings the total to exactly 536870912 bytes, so reaching the quota is
        // allowed and only passing it is refused. After that even a one-character recording no
        // longer fits.
        QCOMPARE(upload(user.accessToken, form("b-1", "file", "five!"), card).status, 200);
        QCOMPARE(upload(user.accessToken, form("b-1", "file", "1"), card).status, 413);
        QCOMPARE(upload(other.accessToken, form("b-1", "file", "six b!"), othersCard).status, 200);
    }

    // A recording no row holds goes once its uploader has had time to save the row; held ones,
    // and fresh ones, stay.
    void recordingsNoRowHoldsAreRemoved()
    {
        const BackendFixture::User user = BackendFixture::signedInUser("voice-sweep");
        const QString card = workspaceCard(user, BackendFixture::signedInUser("voice-sweep-viewer"));
        const QString query = "card_id=" + card;
        // Four recordings cover the cases: old and unheld, old and held by a note, old and held by
        // an idea, and new and unheld. Only the first may go.
        const QString unheld = storedUrl(upload(user.accessToken, form("b-1", "file", "never saved"), query));
        const QString noted = storedUrl(upload(user.accessToken, form("b-1", "file", "a note"), query));
        const QString onIdea = storedUrl(upload(user.accessToken, form("b-1", "file", "an idea's"), query));
        const QString fresh = storedUrl(upload(user.accessToken, form("b-1", "file", "just now"), query));
        // A recording counts as held when its URL stands in a voice note or in an idea's
        // voice_url; one of each is set up here.
        BackendFixture::sql("INSERT INTO public.planner_card_voice_notes (card_id, user_id, url) VALUES ($1, $2, $3)",
                            {card.toUtf8(), user.id.toUtf8(), noted.toUtf8()});
        BackendFixture::sql("INSERT INTO public.planner_ideas (user_id, title, voice_url) VALUES ($1, 'i', $2)",
                            {user.id.toUtf8(), onIdea.toUtf8()});
        // Ageing the two held recordings as well shows that being held is what saves them. The
        // fresh one stays out of the list, so its age alone has to save it.
        BackendFixture::sql("UPDATE public.planner_voice_uploads SET created_at = now() - interval '2 hours' "
                            "WHERE url IN ($1, $2, $3)",
                            {unheld.toUtf8(), noted.toUtf8(), onIdea.toUtf8()});

        // This upload sets off the removal. The fetches follow without a wait, so the removal must
        // be finished by the time the upload is answered.
        QCOMPARE(upload(user.accessToken, form("b-1", "file", "next"), query).status, 200);
        QCOMPARE(fetchMedia(unheld).first, 404);
        QCOMPARE(fetchMedia(noted), qMakePair(200, TestAudio::m4a("a note")));
        QCOMPARE(fetchMedia(onIdea), qMakePair(200, TestAudio::m4a("an idea's")));
        QCOMPARE(fetchMedia(fresh), qMakePair(200, TestAudio::m4a("just now")));
        // The row has to go together with the file, or its bytes would go on counting.
        QCOMPARE(one("SELECT count(*) FROM public.planner_voice_uploads WHERE url = $1", {unheld.toUtf8()}), "0");
        // The removed recording no longer counts against the quota; the held ones do.
        QCOMPARE(one("SELECT sum(bytes) FROM public.planner_voice_uploads WHERE user_id = $1", {user.id.toUtf8()}),
                 QString::number(TestAudio::m4a("a note").size() + TestAudio::m4a("an idea's").size()
                                 + TestAudio::m4a("just now").size() + TestAudio::m4a("next").size()));
    }

    // Deleting a voice note removes its recording, and only a recording uploaded for that card:
    // a note pointed at anything else (a picture, another card's recording) leaves the file.
    void deletingAVoiceNoteRemovesOnlyItsOwnRecording_data()
    {
        // `target` picks what the note's URL points at, and `removed` tells whether that file
        // should be gone once the note is deleted.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("removed");
        QTest::newRow("the card's own recording") << "own" << true;
        QTest::newRow("a picture on a card the caller reads") << "picture" << false;
        QTest::newRow("a recording of a card the caller reads") << "recording" << false;
    }

    // The reader deletes a note on their own card in each case, which they may do; only the file
    // behind the URL differs.
    void deletingAVoiceNoteRemovesOnlyItsOwnRecording()
    {
        QFETCH(QString, target);
        QFETCH(bool, removed);
        const BackendFixture::User owner = BackendFixture::signedInUser("voice-victim");
        const BackendFixture::User reader = BackendFixture::signedInUser("voice-reader");
        // The two cards mirror each other: the reader may edit their own and only view the
        // owner's.
        const QString ownersCard = workspaceCard(owner, reader);
        const QString readersCard = workspaceCard(reader, owner);
        QString url;
        if (target == "own") {
            url = storedUrl(upload(reader.accessToken, form("b-1", "file", "mine"), "card_id=" + readersCard));
        } else if (target == "recording") {
            // Just uploaded: no note of the owner's holds it yet.
            url = storedUrl(upload(owner.accessToken, form("b-1", "file", "theirs"), "card_id=" + ownersCard));
        } else {
            const BackendFixture::Reply picture
                = uploadPicture(owner.accessToken, ownersCard, TestImages::claimedPng(2, 2), "victim-1");
            // Checked before the URL is taken, because a refused upload would otherwise give an
            // empty one.
            QCOMPARE(picture.status, 200);
            url = storedUrl(picture);
        }
        // The file must be there beforehand, or a 404 after the deletion would prove nothing.
        QCOMPARE(fetchMedia(url).first, 200);
        // Written straight to the table, so the note can hold a URL that was never uploaded for
        // its card.
        const QString note = one("INSERT INTO public.planner_card_voice_notes (card_id, user_id, url) "
                                 "VALUES ($1, $2, $3) RETURNING id",
                                 {readersCard.toUtf8(), reader.id.toUtf8(), url.toUtf8()});
        const BackendFixture::Reply deleted = BackendFixture::request(
            "DELETE", BackendFixture::info().url + "/api/planner/cards/" + readersCard + "/voice-notes/" + note, {},
            {{"Authorization", "Bearer " + reader.accessToken}});
        // The deletion succeeds in all three cases; leaving the file alone is not an error for the
        // caller.
        QCOMPARE(deleted.status, 200);
        QCOMPARE(fetchMedia(url).first, removed ? 404 : 200);
    }

    // Pictures are stored without what their metadata says of where, when and with what they were
    // taken; a photo's orientation stays, so that it still stands upright.
    void picturesAreStoredWithoutTheirMetadata_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("kept"); // what the stored picture still holds
        // The test body searches the stored file for "48.8584N", so that piece must stay in this
        // text.
        const QByteArray secret = "GPS 48.8584N 2.2945E, Phone 15";
        // The rows cut this picture at byte 33: 8 bytes of signature, then a header chunk of 4 + 4
        // + 13 + 4 = 25. An added chunk therefore lands between the header and the image data.
        const QByteArray png = TestImages::claimedPng(2, 2);
        // An "eXIf" chunk right after the header.
        QTest::newRow("png") << png.left(33) + TestImages::pngChunk("eXIf", "MM\0*" + secret) + png.mid(33)
                             << QByteArray("IDAT");
        // The secret follows the orientation entry without an entry of its own, so dropping
        // unwanted entries would not be enough to remove it.
        const QByteArray tiff
            = QByteArray("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26) + secret;
        const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
        // A JPEG segment's length counts its own two bytes but not the marker, high byte first.
        // Here the Exif data is 6 + 26 + 30 = 62 bytes, so the length is 64, written as 0x00 0x40.
        QByteArray app1("\xFF\xE1", 2);
        app1 += char((exif.size() + 2) >> 8);
        app1 += char((exif.size() + 2) & 0xFF);
        const QByteArray jpeg = QByteArray("\xFF\xD8", 2) + app1 + exif
            + QByteArray("\xFF\xC0\0\x0B\x08\0\x02\0\x02\x01\x01\x11\0", 13)
            + QByteArray("\xFF\xDA\0\x08\x01\x01\0\0\x3F\0\0\0\xFF\xD9", 14);
        // Orientation 6 (turned a quarter) is all that is left of the Exif.
        QTest::newRow("jpeg") << jpeg << QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06", 10);
        // Comments, captions and bytes after the picture's end go too.
        QTest::newRow("png text, then bytes past its end")
            << png.left(33) + TestImages::pngChunk("tEXt", QByteArray("Comment\0", 8) + secret) + png.mid(33) + secret
            << QByteArray("IEND");
        // Builds a segment under the same length rule; the 30-byte secret alone gives a length of
        // 32. The payload has to stay below 65534 bytes for the two length bytes to hold it.
        const auto segment = [](char marker, const QByteArray &payload) {
            QByteArray head("\xFF", 1);
            head += marker;
            head += char((payload.size() + 2) >> 8);
            head += char((payload.size() + 2) & 0xFF);
            return head + payload;
        };
        // The new segments go between the start marker and the Exif segment, which is still there,
        // so the secret stands in this file four times: comment, caption, Exif and after the end.
        // Finding the end marker shows the picture was not cut short.
        QTest::newRow("jpeg comment, caption, then bytes past its end")
            << jpeg.left(2) + segment('\xFE', secret) + segment('\xED', QByteArray("Photoshop 3.0\0", 14) + secret)
                   + jpeg.mid(2) + secret
            << QByteArray("\xFF\xD9", 2);
    }

    void picturesAreStoredWithoutTheirMetadata()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, kept);
        const BackendFixture::User user = BackendFixture::signedInUser("media-exif");
        const QString card = workspaceCard(user, BackendFixture::signedInUser("media-exif-viewer"));
        const BackendFixture::Reply stored = uploadPicture(user.accessToken, card, picture, "exif-1");
        QCOMPARE(stored.status, 200);
        const auto [status, bytes] = fetchMedia(storedUrl(stored));
        QCOMPARE(status, 200);
        // The first check alone would pass for an emptied file; the second makes sure that the
        // part worth keeping is still there.
        QVERIFY(!bytes.contains("48.8584N"));
        QVERIFY(bytes.contains(kept));
        // The size reported must be that of the file as stored, after the metadata went, and not
        // that of the upload.
        QCOMPARE(stored.object().value("data").toObject().value("bytes").toInteger(), qint64(bytes.size()));
    }

    // A small file whose header claims a huge picture is refused before anything is stored.
    void picturesPastThePixelLimitAreRefused()
    {
        const BackendFixture::User user = BackendFixture::signedInUser("media-pixels");
        // The header claims 20000 × 20000, or 400 million pixels, though the file itself is small,
        // so a limit on bytes would not catch it.
        const QByteArray png = TestImages::claimedPng(20000, 20000);
        const QByteArray body = "--b-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n"
            + png + "\r\n--b-1--\r\n";
        // The card id is the one used above for a card that does not exist. An answer of 413
        // instead of 404 shows that the picture is judged before the card is looked up.
        const BackendFixture::Reply refused = BackendFixture::request(
            "POST", BackendFixture::info().url + "/api/planner/cards/8a3f2c1e-4b5d-4e6f-8a9b-0c1d2e3f4a5b/images", body,
            {{"Content-Type", "multipart/form-data; boundary=b-1"},
             {"Authorization", "Bearer " + user.accessToken},
             {"Idempotency-Key", "pixels-1"}});
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.object().value("error").toString(),
                 QStringLiteral("This image is too large to upload. Choose a smaller image."));
    }

    // Sends a plain HTTP request to the TLS port and makes sure that no HTTP answer comes back.
    void theMediaHostSpeaksOnlyTls()
    {
        QTcpSocket socket;
        const QUrl media(BackendFixture::info().mediaUrl);
        socket.connectToHost(media.host(), quint16(media.port()));
        // Connecting has to work first, so that the missing answer cannot be put down to nothing
        // listening on the port.
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /planner/x HTTP/1.1\r\nHost: x\r\n\r\n");
        // The result is not checked, because the server may send a TLS alert, close the connection
        // or stay silent. All of these pass; only a reply that starts with "HTTP/" fails.
        socket.waitForReadyRead(3000);
        QVERIFY(!socket.readAll().startsWith("HTTP/"));
    }
};

// Supplies main() with an event loop but no GUI, so the tests run without a display. The .moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestMediaHost)
#include "tst_mediahost.moc"
