/*
 * Pins down how script comments, shares and share editors are read from JSON and written back:
 * which keys are required, which fall back to a default, and which wrong types fail the whole
 * record. tryDecode turns a decoding error into an empty optional, so the tables can state a plain
 * yes or no. The other tests look at what the decoded values mean, such as who counts as a
 * visitor, whether an edit lock still holds at a given time, and when two threads are equal.
 */
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Script/ScriptComment.h"
#include "OlvarCore/Script/ScriptCommentThread.h"
#include "OlvarCore/Script/ScriptShare.h"
#include "OlvarCore/Script/ScriptShareEditor.h"

#include <QJsonObject>
#include <QTest>

namespace {

template<typename T>
std::optional<T> tryDecode(const QByteArray &json)
{
    // Only a decoding error becomes nullopt. Another exception leaves the function and fails the
    // test instead of passing for a rejected record.
    try {
        return Json::decode<T>(json);
    } catch (const Json::DecodeError &) {
        return std::nullopt;
    }
}

QDateTime utc(const char *iso)
{
    // This format reads times with and without milliseconds, and the tests pass both. A text it
    // cannot read gives an invalid QDateTime without any error here.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

} // namespace

class TestScriptReviewRecords : public QObject
{
    Q_OBJECT

private slots:
    void commentDefaults()
    {
        const auto bare = tryDecode<ScriptComment>(R"({"id":"c1","card_id":"k1"})");
        QVERIFY(bare);
        QVERIFY(bare->isVisitor());
        QCOMPARE(bare->authorKind, QStringLiteral("visitor"));
        QCOMPARE(bare->body, QString());
        QCOMPARE(bare->createdAt, QString());
        QVERIFY(!bare->resolved);

        // For these optional keys null reads like a missing key, and the anchor object does not
        // stop the decoding.
        const auto nulls = tryDecode<ScriptComment>(
            R"({"id":"c1","card_id":"k1","author_kind":null,"resolved":null,"anchor":{"x":1}})");
        QVERIFY(nulls);
        QVERIFY(nulls->isVisitor());
        QVERIFY(!nulls->resolved);

        // The kind is compared with its case: "Visitor" decodes, but is not the visitor kind.
        const auto member = tryDecode<ScriptComment>(R"({"id":"c1","card_id":"k1","author_kind":"Visitor"})");
        QVERIFY(member);
        QVERIFY(!member->isVisitor());
    }

    void strictRows_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("comment without id") << "comment" << QByteArray(R"({"card_id":"k"})") << false;
        QTest::newRow("comment without card") << "comment" << QByteArray(R"({"id":"c"})") << false;
        // A required key must hold a value; null is no better than leaving it out.
        QTest::newRow("comment null id") << "comment" << QByteArray(R"({"id":null,"card_id":"k"})") << false;
        // Types are not converted: the text "true" is no boolean, just as the number 3 below is no
        // parent id.
        QTest::newRow("comment resolved as text")
            << "comment" << QByteArray(R"({"id":"c","card_id":"k","resolved":"true"})") << false;
        QTest::newRow("comment parent as number")
            << "comment" << QByteArray(R"({"id":"c","card_id":"k","parent_id":3})") << false;
        QTest::newRow("share without id") << "share" << QByteArray(R"({"card_id":"k"})") << false;
        QTest::newRow("share without card") << "share" << QByteArray(R"({"id":"s"})") << false;
        QTest::newRow("share last viewed as number")
            << "share" << QByteArray(R"({"id":"s","card_id":"k","last_viewed_at":5})") << false;
        QTest::newRow("share view count as text")
            << "share" << QByteArray(R"({"id":"s","card_id":"k","view_count":"5"})") << false;
        // These four keys are the lenient ones. A number, an array or an object in them leaves the
        // share readable, while a wrong type in last_viewed_at or view_count rejects it.
        QTest::newRow("share lock keys of another shape")
            << "share"
            << QByteArray(R"({"id":"s","card_id":"k","edit_lock_name":1,"edit_lock_until":2,)"
                          R"("link_edited_at":[],"link_edited_by_name":{}})")
            << true;
        QTest::newRow("editor without id") << "editor" << QByteArray(R"({"name":"n"})") << false;
        // A fraction is neither rounded nor cut to 1; the record fails.
        QTest::newRow("editor edit count fraction")
            << "editor" << QByteArray(R"({"id":"e","edit_count":1.5})") << false;
    }
    void strictRows()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        bool decoded = false;
        // Any name other than comment and share is decoded as an editor, so a further kind of
        // record needs a branch of its own.
        if (record == u"comment")
            decoded = tryDecode<ScriptComment>(json).has_value();
        else if (record == u"share")
            decoded = tryDecode<ScriptShare>(json).has_value();
        else
            decoded = tryDecode<ScriptShareEditor>(json).has_value();
        QCOMPARE(decoded, decodes);
    }

    // Read from the table, the token comes inside the embedded link, which only sharers get.
    void shareTokenComesFromItsLink()
    {
        // The optional is dereferenced unchecked, so these records must decode. The three cases
        // are a token inside the link, none at all, which reads as an empty string, and one at the
        // top level.
        QCOMPARE(tryDecode<ScriptShare>(R"({"id":"s","card_id":"k","link":{"token":"t1"}})")->token, "t1");
        QCOMPARE(tryDecode<ScriptShare>(R"({"id":"s","card_id":"k","token":null,"link":null})")->token, QString());
        QCOMPARE(tryDecode<ScriptShare>(R"({"id":"s","card_id":"k","token":"t2"})")->token, "t2");
    }

    void shareDefaultsAndLenientLockKeys()
    {
        const auto share = tryDecode<ScriptShare>(R"({"id":"s","card_id":"k","edit_lock_until":12})");
        QVERIFY(share);
        QCOMPARE(share->access, QStringLiteral("view"));
        QVERIFY(!share->isActive);
        QCOMPARE(share->viewCount, 0);
        // The number 12 is dropped as if the key were absent, so the share has no lock and nobody
        // is editing.
        QCOMPARE(share->editLockUntil, std::nullopt);
        QCOMPARE(share->editingNow(utc("2024-01-01T00:00:00Z")), std::nullopt);
    }

    void editingNow_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("until");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("no lock") << std::optional<QString>(u"Ann"_qs) << none << none;
        QTest::newRow("ends later") << std::optional<QString>(u"Ann"_qs)
                                    << std::optional<QString>(u"2024-05-01T10:00:01Z"_qs)
                                    << std::optional<QString>(u"Ann"_qs);
        // One millisecond past the test's present of 10:00:00.000 is enough to hold the lock, and
        // a lock without a name is reported as "Someone".
        QTest::newRow("ends later, no name")
            << none << std::optional<QString>(u"2024-05-01T10:00:00.001Z"_qs) << std::optional<QString>(u"Someone"_qs);
        // The end itself no longer belongs to the lock: it must lie strictly after the present.
        QTest::newRow("ends exactly now")
            << std::optional<QString>(u"Ann"_qs) << std::optional<QString>(u"2024-05-01T10:00:00Z"_qs) << none;
        QTest::newRow("ended") << std::optional<QString>(u"Ann"_qs)
                               << std::optional<QString>(u"2024-05-01T09:59:59Z"_qs) << none;
        // A time that cannot be read counts as no lock, not as one without end.
        QTest::newRow("unreadable") << std::optional<QString>(u"Ann"_qs) << std::optional<QString>(u"soon"_qs) << none;
    }
    void editingNow()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, until);
        QFETCH(std::optional<QString>, expected);
        ScriptShare share;
        share.editLockName = name;
        share.editLockUntil = until;
        // The present is passed in, so the rows give the same result whenever the test runs.
        QCOMPARE(share.editingNow(utc("2024-05-01T10:00:00.000Z")), expected);
    }

    void encodingWritesPresentFieldsOnly()
    {
        // Parent is nullopt, while body and creation time are empty strings. Only the absent
        // optional is left out of the JSON; empty text and false are values and get written.
        const ScriptComment root(u"c1"_qs, u"k1"_qs, u"member"_qs, u"Ann"_qs, u""_qs, std::nullopt, false, u""_qs);
        const QJsonObject comment = Json::encodeValue(root).toObject();
        QVERIFY(!comment.contains(u"parent_id"));
        QVERIFY(!comment.contains(u"share_id"));
        QCOMPARE(comment.value(u"body"), QJsonValue(u""_qs));
        QCOMPARE(comment.value(u"resolved"), QJsonValue(false));
        QCOMPARE(Json::decodeValue<ScriptComment>(comment), root);

        ScriptShare share;
        share.id = u"s"_qs;
        share.cardId = u"k"_qs;
        const QJsonObject shareJson = Json::encodeValue(share).toObject();
        QCOMPARE(shareJson.value(u"is_active"), QJsonValue(false));
        QCOMPARE(shareJson.value(u"is_password_protected"), QJsonValue(false));
        QVERIFY(!shareJson.contains(u"edit_lock_until"));
        // The keys left out must read back as the same defaults, or this comparison fails.
        QCOMPARE(Json::decodeValue<ScriptShare>(shareJson), share);
    }

    void editorRemoval()
    {
        const auto removed = tryDecode<ScriptShareEditor>(R"({"id":"e","removed_at":"2024-01-01T00:00:00Z"})");
        QVERIFY(removed);
        QVERIFY(removed->isRemoved());
        QCOMPARE(removed->editCount, 0);
        // A null removed_at means the editor is still there; only a time marks a removal.
        QVERIFY(!tryDecode<ScriptShareEditor>(R"({"id":"e","removed_at":null})")->isRemoved());
    }

    void threadIdentityAndEquality()
    {
        const ScriptComment root(u"r"_qs, u"k"_qs, u"member"_qs, u"A"_qs, u"hi"_qs, std::nullopt, false, u"1"_qs);
        const ScriptComment reply(u"x"_qs, u"k"_qs, u"member"_qs, u"B"_qs, u"yo"_qs, u"r"_qs, false, u"2"_qs);
        const ScriptCommentThread bare{root, {}};
        const ScriptCommentThread answered{root, {reply}};
        // A thread takes its id from its root comment, so a new reply changes the thread's value
        // but not its identity.
        QCOMPARE(answered.id(), u"r"_qs);
        QVERIFY(bare != answered);
        // The extra parentheses keep the preprocessor from splitting the braces at their comma.
        QCOMPARE(answered, (ScriptCommentThread{root, {reply}}));
        // Both threads are built separately: equal values must hash alike, or lookups in a QHash
        // or QSet would miss them.
        QCOMPARE(qHash(answered), qHash(ScriptCommentThread{root, {reply}}));
    }
};

QTEST_GUILESS_MAIN(TestScriptReviewRecords)
#include "tst_scriptreviewrecords.moc"
