/*
 * Checks the rules around script comments: grouping into threads, counting open ones, cleaning the
 * body, showing age, wording errors, access labels and share links. The functions are called with
 * plain values and a fixed current time, so no server or clock is involved. Thread results are
 * flattened to short strings, which lets one comparison cover membership and order together.
 */
#include "OlvarCore/Script/ScriptCommentRules.h"

#include <QTest>

namespace {

// A comment without a parent is a root. The card, author and text are the same throughout, so
// tests differ in id, time, parent and resolved state.
ScriptComment comment(const char *id, const char *createdAt, std::optional<QString> parent = std::nullopt,
                      bool resolved = false)
{
    return ScriptComment(QString::fromLatin1(id), u"card"_qs, u"member"_qs, u"Ann"_qs, u"text"_qs, std::move(parent),
                         resolved, QString::fromLatin1(createdAt));
}

// Each thread as "root:reply,reply".
QStringList shape(const QList<ScriptCommentThread> &threads)
{
    QStringList out;
    for (const ScriptCommentThread &thread : threads) {
        QStringList replies;
        for (const ScriptComment &reply : thread.replies)
            replies << reply.id;
        // A thread without replies keeps its colon, as in "b2:".
        out << thread.id() + u':' + replies.join(u',');
    }
    return out;
}

} // namespace

class TestScriptCommentRules : public QObject
{
    Q_OBJECT

private slots:
    void threads()
    {
        QVERIFY(ScriptCommentRules::threads({}).isEmpty());
        // A reply whose root is not in the list is dropped, not promoted to a thread.
        QVERIFY(ScriptCommentRules::threads({comment("x", "1", u"r"_qs)}).isEmpty());

        // a1 and b2 share a time, and a1 comes first although it is later in the input; the id is
        // all that separates them. "nested" answers a reply and "orphan" an unknown comment, so
        // both disappear. Replies sort by time: early at 09:00, late at 12:00.
        const QList<ScriptComment> comments{
            comment("b2", "2024-01-01T10:00:00Z"),
            comment("late", "2024-01-01T12:00:00Z", u"a1"_qs),
            // Created before its root (clock skew); still that root's reply.
            comment("early", "2024-01-01T09:00:00Z", u"a1"_qs),
            comment("a1", "2024-01-01T10:00:00Z"),
            comment("nested", "2024-01-01T13:00:00Z", u"late"_qs),
            comment("orphan", "2024-01-01T13:00:00Z", u"gone"_qs),
            comment("c3", "2024-01-01T11:00:00Z"),
        };
        QCOMPARE(shape(ScriptCommentRules::threads(comments)),
                 QStringList({u"a1:early,late"_qs, u"b2:"_qs, u"c3:"_qs}));
    }

    void openCount()
    {
        // Counts threads, not comments, so a root with two replies is one.
        QCOMPARE(
            ScriptCommentRules::openCount({comment("r", "1"), comment("x", "2", u"r"_qs), comment("y", "3", u"r"_qs)}),
            1);
        // The root's state decides for the thread: its unresolved reply does not keep it open.
        QCOMPARE(ScriptCommentRules::openCount({comment("r", "1", std::nullopt, true), comment("x", "2", u"r"_qs)}), 0);
    }

    void tidyBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // null: refused
        QTest::newRow("trimmed") << u"  hi  "_qs << u"hi"_qs;
        // Outer whitespace goes, but the space after "a" and the blank line stay.
        QTest::newRow("inner breaks kept") << u"\n a \n\n b\t"_qs << u"a \n\n b"_qs;
        QTest::newRow("blank") << u" \n\t \u2028"_qs << QString();
        QTest::newRow("NUL removed") << u"h\u0000i"_qs << u"hi"_qs;
        QTest::newRow("2000 characters") << QString(2000, u'x') << QString(2000, u'x');
        QTest::newRow("2001 characters") << QString(2001, u'x') << QString();
        // NUL is removed before the length check, so 2001 units become 2000 and fit.
        QTest::newRow("2001 with a NUL") << QString(2000, u'x') + QChar(0) << QString(2000, u'x');
        // Characters are graphemes: 2000 accented letters written as base plus mark still fit.
        QTest::newRow("2000 decomposed") << QString(u"e\u0301"_qs).repeated(2000)
                                         << QString(u"e\u0301"_qs).repeated(2000);
    }
    void tidyBody()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // A null expected string stands for refusal. It is turned into nullopt here because a null
        // and an empty QString compare equal and could not be told apart.
        QCOMPARE(ScriptCommentRules::tidyBody(body),
                 expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // The casts give the exact column type, which Qt Test requires of row data. Ages are cut,
        // not rounded: 3599 seconds are 59.98 minutes and show as 59.
        QTest::newRow("59s") << qint64(59) << u"just now"_qs;
        QTest::newRow("60s") << qint64(60) << u"1m ago"_qs;
        QTest::newRow("3599s") << qint64(3599) << u"59m ago"_qs;
        QTest::newRow("3600s") << qint64(3600) << u"1h ago"_qs;
        QTest::newRow("86399s") << qint64(86399) << u"23h ago"_qs;
        QTest::newRow("86400s") << qint64(86400) << u"1d ago"_qs;
        QTest::newRow("604799s") << qint64(604799) << u"6d ago"_qs;
        // A stamp ahead of the local clock reads as "just now" instead of a negative age.
        QTest::newRow("future") << qint64(-3600) << u"just now"_qs;
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromString(u"2024-06-15T12:00:00Z"_qs, Qt::ISODate);
        // Subtracting the age from the fixed time gives a stamp exactly that old, so boundaries
        // such as 59 and 60 seconds can be hit.
        const QString stamp = now.addSecs(-secondsAgo).toString(Qt::ISODate);
        QCOMPARE(ScriptCommentRules::relativeTime(stamp, now), expected);
    }

    void relativeTimeDates()
    {
        const QDateTime now = QDateTime::fromString(u"2024-06-15T12:00:00Z"_qs, Qt::ISODate);
        // 102 days is past the relative range, so a date appears. The year is added when it
        // differs from the current one.
        QCOMPARE(ScriptCommentRules::relativeTime(u"2024-03-05T12:00:00Z"_qs, now), u"5 Mar"_qs);
        // Fractions of a second must parse as well.
        QCOMPARE(ScriptCommentRules::relativeTime(u"2023-03-05T12:00:00.250Z"_qs, now), u"5 Mar 23"_qs);
        // Text that is no date gives an empty string, so callers need to expect no label.
        QCOMPARE(ScriptCommentRules::relativeTime(u"yesterday"_qs, now), QString());
    }

    void errorMessage_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("expected");
        // A typed empty optional, because a bare nullopt would not match the column type.
        const std::optional<QString> none;
        const auto some = [](const char16_t *text) { return std::optional<QString>(QString::fromUtf16(text)); };
        QTest::newRow("forbidden") << some(u"42501") << some(u"new row violates policy")
                                   << u"You can’t do that on this card."_qs;
        // The message is matched before the code. With 23514 alone the "check" row gives the
        // general length hint, while here the reply limit is named.
        QTest::newRow("text rules first")
            << some(u"23514") << some(u"too many replies") << u"This thread has reached its reply limit."_qs;
        QTest::newRow("comment limit") << none << some(u"too many comments on card")
                                       << u"This script has reached its comment limit."_qs;
        QTest::newRow("nested reply") << some(u"P0001") << some(u"replies are one level deep")
                                      << u"That comment no longer exists."_qs;
        QTest::newRow("other card") << none << some(u"parent is on another card")
                                    << u"That comment no longer exists."_qs;
        QTest::newRow("nothing") << none << none << u"Your comment could not be saved. Please try again."_qs;
        QTest::newRow("foreign key") << some(u"23503") << none << u"That comment no longer exists."_qs;
        QTest::newRow("check") << some(u"23514") << none
                               << u"That comment could not be saved. Check its length and try again."_qs;
        // Message matching is case-sensitive: the capitalised text is not recognised, and the
        // unknown code leaves the general message.
        QTest::newRow("other code") << some(u"XX000") << some(u"Too Many Replies")
                                    << u"Your comment could not be saved. Please try again."_qs;
    }
    void errorMessage()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, expected);
        QCOMPARE(ScriptCommentRules::errorMessage(code, message), expected);
    }

    void missingSchemaAndLabels()
    {
        QVERIFY(ScriptCommentRules::isMissingSchema(u"PGRST205"_qs));
        QVERIFY(ScriptCommentRules::isMissingSchema(u"42703"_qs));
        QVERIFY(!ScriptCommentRules::isMissingSchema(u"42501"_qs));
        // No code at all is treated as an ordinary failure, not as a missing schema.
        QVERIFY(!ScriptCommentRules::isMissingSchema(std::nullopt));

        QCOMPARE(ScriptCommentRules::accessLabel(u"view"_qs), u"Viewer"_qs);
        QCOMPARE(ScriptCommentRules::accessLabel(u""_qs), u"Viewer"_qs);
        // Unknown, empty and wrongly cased values all fall back to the label with the fewest
        // rights, so odd data never shows more access than it names.
        QCOMPARE(ScriptCommentRules::accessLabel(u"owner"_qs), u"Viewer"_qs);
        QCOMPARE(ScriptCommentRules::accessLabel(u"Edit"_qs), u"Viewer"_qs);
        QCOMPARE(ScriptCommentRules::accessLabel(u"comment"_qs), u"Commenter"_qs);
        QCOMPARE(ScriptCommentRules::accessLabel(u"edit"_qs), u"Editor"_qs);
        // Checked first because a failed comparison leaves the test, which keeps at(2) within
        // range.
        QCOMPARE(ScriptCommentRules::offeredAccess().size(), 3);
        QCOMPARE(ScriptCommentRules::offeredAccess().at(2).hint,
                 u"Can edit the script after signing in with a Olvar account"_qs);
    }

    void shareURL_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << u"https://olvar.example"_qs << u"https://olvar.example/s/tok123"_qs;
        // A base with or without a trailing slash gives the same link, with neither a doubled nor
        // a missing slash, and an existing path is kept.
        QTest::newRow("trailing slash") << u"https://olvar.example/"_qs << u"https://olvar.example/s/tok123"_qs;
        QTest::newRow("with path") << u"https://olvar.example/app"_qs << u"https://olvar.example/app/s/tok123"_qs;
        QTest::newRow("with path and slash")
            << u"https://olvar.example/app/"_qs << u"https://olvar.example/app/s/tok123"_qs;
    }
    void shareURL()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(ScriptCommentRules::shareURL(QUrl(base), u"tok123"_qs).toString(), expected);
    }

    void shareURLKeepsTokenInThePath()
    {
        // Pasting this token into a URL string would make "?" start a query and "#" a fragment,
        // cutting the token down to "a". It must be set as path data, and path() then returns it
        // whole.
        const QUrl url = ScriptCommentRules::shareURL(QUrl(u"https://olvar.example"_qs), u"a?b#c"_qs);
        QCOMPARE(url.host(), u"olvar.example"_qs);
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
        QCOMPARE(url.path(), u"/s/a?b#c"_qs);
    }
};

// Runs the test without a GUI application. The moc include that follows is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestScriptCommentRules)
#include "tst_scriptcommentrules.moc"
