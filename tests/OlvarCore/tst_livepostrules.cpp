/*
 * Checks the text rules for links to published posts: tidying a pasted URL, finding its platform
 * and post id, and choosing the words shown for counts, dates, fetch states, labels and save
 * errors. Most checks come in pairs: a slot ending in _data fills a table, and Qt Test then runs
 * the slot of the same name once per row, reading the cells with QFETCH. LivePostRules is called
 * through static functions and the current time is passed in, so the slots share no state and can
 * run in any order.
 */
#include "OlvarCore/Rules/LivePostRules.h"

#include <QTest>

using Parsed = std::optional<std::pair<ContentPlatform, std::optional<QString>>>;

namespace {

// Fills just the three fields that statusLine() cases vary. The counts and statsFetchedAt stay
// unset, so a post built here counts as one whose numbers have not been read before.
LivePost post(ContentPlatform platform, std::optional<QString> externalId,
              LivePostFetchStatus status = LivePostFetchStatus::Pending)
{
    LivePost p;
    p.platform = platform;
    p.externalId = std::move(externalId);
    p.fetchStatus = status;
    return p;
}

// Builds an expected result for a text that is a link. The outer optional is then set even when no
// id is given: the platform is known but no single post was found. A text that is no link at all
// is written as Parsed() instead.
Parsed parsed(ContentPlatform platform, const char *id = nullptr)
{
    return std::pair{platform, id ? std::optional(QString::fromLatin1(id)) : std::nullopt};
}

} // namespace

class TestLivePostRules : public QObject
{
    Q_OBJECT

private slots:
    void tidyURL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        // The prefix is 13 characters long, so 2048 - 13 filler letters bring the link to exactly
        // 2048, the longest length accepted. The last row adds one letter to reach 2049 and
        // expects a refusal.
        const QString longLink = QStringLiteral("https://a.co/") + QString(2048 - 13, QLatin1Char('x'));
        QTest::newRow("trimmed") << QStringLiteral(" \n https://youtu.be/abc \r\n")
                                 << std::optional<QString>("https://youtu.be/abc");
        // Tidying trims the ends but does not normalise case. Ids in the path or query can depend
        // on case, so lowering the whole text would change which post it points to.
        QTest::newRow("capitals kept") << QStringLiteral("HTTPS://WWW.YouTube.COM/watch?v=X")
                                       << std::optional<QString>("HTTPS://WWW.YouTube.COM/watch?v=X");
        // A missing scheme is not filled in: the text is refused, so a caller gets no value rather
        // than a guessed link.
        QTest::newRow("no scheme") << QStringLiteral("youtube.com/watch") << std::optional<QString>();
        QTest::newRow("other scheme") << QStringLiteral("ftp://files.example.com/a") << std::optional<QString>();
        QTest::newRow("dotless host") << QStringLiteral("http://localhost/a") << std::optional<QString>();
        QTest::newRow("inner space") << QStringLiteral("https://example.com/a b") << std::optional<QString>();
        // The whitespace check has to cover Unicode spaces as well as the ASCII one, since a
        // no-break space can come along with text copied from a page.
        QTest::newRow("inner no-break space")
            << QStringLiteral(u"https://example.com/a\u00A0b") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
        QTest::newRow("2048 characters") << longLink << std::optional(longLink);
        QTest::newRow("2049 characters") << longLink + QLatin1Char('y') << std::optional<QString>();
    }
    void tidyURL()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(LivePostRules::tidyURL(text), expected);
    }

    void platformOfHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<ContentPlatform>("platform");
        // Host matching accepts subdomains and ignores both case and the trailing dot of a fully
        // qualified name.
        QTest::newRow("mobile subdomain") << "m.youtube.com" << ContentPlatform::Youtube;
        QTest::newRow("short links") << "YOUTU.BE" << ContentPlatform::Youtube;
        QTest::newRow("trailing dot") << "instagram.com." << ContentPlatform::Instagram;
        QTest::newRow("www") << "www.tiktok.com" << ContentPlatform::Tiktok;
        QTest::newRow("x") << "x.com" << ContentPlatform::Twitter;
        QTest::newRow("twitter") << "mobile.twitter.com" << ContentPlatform::Twitter;
        QTest::newRow("linkedin") << "www.linkedin.com" << ContentPlatform::Linkedin;
        QTest::newRow("apple podcasts") << "podcasts.apple.com" << ContentPlatform::Podcast;
        // A plain "ends with" test would pass here. The known domain has to be the whole host or
        // follow a dot, so "notyoutube.com" is no subdomain of "youtube.com".
        QTest::newRow("same letters, other domain") << "notyoutube.com" << ContentPlatform::Other;
        // "netflix.com" ends in the letters "x.com", so this short domain shows the same boundary
        // rule at its most fragile.
        QTest::newRow("ends like x") << "netflix.com" << ContentPlatform::Other;
    }
    void platformOfHost()
    {
        QFETCH(QString, host);
        QFETCH(ContentPlatform, platform);
        QCOMPARE(LivePostRules::platform(host), platform);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("link");
        // Three outcomes are told apart: no link (outer optional empty), a link without a post id
        // (inner optional empty), and a link with an id.
        QTest::addColumn<Parsed>("expected");
        using P = ContentPlatform;
        // The v parameter is looked up by name, so it may stand behind other parameters and have
        // more after it.
        QTest::newRow("watch") << "https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ&t=4"
                               << parsed(P::Youtube, "dQw4w9WgXcQ");
        // This id is one character short of the 11 in the rows that succeed. The link still counts
        // as YouTube and just loses its id, which later makes statusLine() say it isn't a single
        // video.
        QTest::newRow("watch, 10 characters") << "https://youtube.com/watch?v=dQw4w9WgXc" << parsed(P::Youtube);
        QTest::newRow("channel") << "https://www.youtube.com/@creator" << parsed(P::Youtube);
        QTest::newRow("short link") << "https://youtu.be/dQw4w9WgXcQ?si=x" << parsed(P::Youtube, "dQw4w9WgXcQ");
        QTest::newRow("shorts") << "https://youtube.com/shorts/dQw4w9WgXcQ" << parsed(P::Youtube, "dQw4w9WgXcQ");
        // The cookie-free embed domain is a separate host that also has to map to YouTube.
        QTest::newRow("embed") << "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"
                               << parsed(P::Youtube, "dQw4w9WgXcQ");
        QTest::newRow("reel") << "https://www.instagram.com/reel/C0dEfGhIjKl/" << parsed(P::Instagram, "C0dEfGhIjKl");
        // An Instagram post id may follow a user name in the path, so the pattern cannot insist on
        // "p" being the first segment. The trailing slash is not part of the id.
        QTest::newRow("user post") << "https://instagram.com/some.name/p/C0dEfGhIjKl/"
                                   << parsed(P::Instagram, "C0dEfGhIjKl");
        QTest::newRow("profile") << "https://instagram.com/some.name/" << parsed(P::Instagram);
        QTest::newRow("tiktok video") << "https://www.tiktok.com/@name/video/7301234567890123456?lang=en"
                                      << parsed(P::Tiktok, "7301234567890123456");
        // Seven digits are too few for a TikTok video id, so the number is dropped while the
        // platform is kept.
        QTest::newRow("tiktok 7 digits") << "https://www.tiktok.com/@name/video/1234567" << parsed(P::Tiktok);
        QTest::newRow("other site") << "https://example.com/post/1" << parsed(P::Other);
        // Ids are matched against the escaped text: an escape is not the character it stands for.
        QTest::newRow("escaped watch id") << "https://www.youtube.com/watch?v=Ab3%2Dx9Zq0PQ" << parsed(P::Youtube);
        // Unescaped, this would read "Ab3-x9Zq0PQ", a well-formed id of 11 characters. Decoding
        // the path before matching would therefore turn the expected result from no id into an id.
        QTest::newRow("escaped short link") << "https://youtu.be/Ab3%2Dx9Zq0PQ" << parsed(P::Youtube);
        QTest::newRow("escaped reel") << "https://www.instagram.com/reel/C0d%45fGhIjKl/" << parsed(P::Instagram);
        // "%30" stands for the digit 0. The 12 digits before it must not be taken as a shorter id
        // either, so the match has to cover the whole segment.
        QTest::newRow("escaped tiktok id") << "https://www.tiktok.com/@name/video/730123456789%30" << parsed(P::Tiktok);
        // Everything after "#" is the fragment, even a question mark. Searching the raw text for
        // "?v=" would wrongly find an id here.
        QTest::newRow("question mark in the fragment")
            << "https://youtube.com/watch#?v=dQw4w9WgXcQ" << parsed(P::Youtube);
        QTest::newRow("not a link") << "see my post" << Parsed();
    }
    void parse()
    {
        QFETCH(QString, link);
        QFETCH(Parsed, expected);
        QCOMPARE(LivePostRules::parse(link), expected);
    }

    void compact_data()
    {
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::addColumn<QString>("expected");
        // An unknown number is shown as an en dash, which keeps it apart from a real zero, shown
        // as "0" in the next row.
        QTest::newRow("none") << std::optional<qint64>() << QStringLiteral(u"–");
        // Values are rounded to one decimal and a trailing ".0" is dropped. Halves round up: 1250
        // is 1.25 thousand and gives "1.3K", where rounding half to even would give "1.2K". The
        // unit is chosen after rounding: 999950 would become "1000K", so it moves up to "1M",
        // while 999949 stays at "999.9K". Negative numbers are printed in full.
        const QList<std::pair<qint64, const char *>> cases{
            {0, "0"},           {999, "999"},     {1000, "1K"},      {1250, "1.3K"},
            {999949, "999.9K"}, {999950, "1M"},   {1500000, "1.5M"}, {999949999, "999.9M"},
            {999950000, "1B"},  {-5000, "-5000"}, {12000000, "12M"}, {2500000000, "2.5B"}};
        // The number itself names the row, so a failure report shows which value went wrong.
        for (const auto &[n, text] : cases)
            QTest::addRow("%lld", n) << std::optional(n) << QString::fromLatin1(text);
    }
    void compact()
    {
        QFETCH(std::optional<qint64>, number);
        QFETCH(QString, expected);
        QCOMPARE(LivePostRules::compact(number), expected);
    }

    void shortDay()
    {
        // The day loses its leading zero, and September is shortened to four letters, which a
        // plain three-letter month format would not give. Text that is not a date comes back
        // unchanged.
        QCOMPARE(LivePostRules::shortDay("2024-03-07"), QStringLiteral("7 Mar"));
        QCOMPARE(LivePostRules::shortDay("2024-09-15"), QStringLiteral("15 Sept"));
        QCOMPARE(LivePostRules::shortDay("soon"), QStringLiteral("soon"));
    }

    void timeAgo_data()
    {
        QTest::addColumn<qint64>("secondsBefore");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s") << qint64(30) << "just now";
        // A stamp ahead of the clock, as when two devices disagree, gives "just now" rather than a
        // negative age.
        QTest::newRow("future") << qint64(-600) << "just now";
        // Units are cut off, not rounded: 3599 seconds are one second short of an hour and still
        // read as 59 minutes.
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59 min ago";
        QTest::newRow("60 min") << qint64(60 * 60) << "1 h ago";
        // Age is counted in elapsed time, not calendar days. With now at noon on 1 May, 1439
        // minutes earlier is 12:01 on 30 April, yet the text is "23 h ago". "Yesterday" covers
        // 1440 to 2879 minutes, whatever the date says.
        QTest::newRow("1439 min") << qint64(1439 * 60) << "23 h ago";
        QTest::newRow("1440 min") << qint64(1440 * 60) << "yesterday";
        QTest::newRow("2879 min") << qint64(2879 * 60) << "yesterday";
        QTest::newRow("2880 min") << qint64(2880 * 60) << "2 days ago";
    }
    void timeAgo()
    {
        QFETCH(qint64, secondsBefore);
        QFETCH(QString, expected);
        // A fixed UTC time keeps the rows independent of the real clock and of the machine's time
        // zone.
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        const QString stamp = now.addSecs(-secondsBefore).toString(Qt::ISODate);
        QCOMPARE(LivePostRules::timeAgo(stamp, now), expected);
        // A stamp that cannot be parsed gives an empty text. The word "yesterday" is one of the
        // possible outputs, but it is not accepted as input.
        QCOMPARE(LivePostRules::timeAgo("yesterday", now), QString());
    }

    void statusLine_data()
    {
        QTest::addColumn<LivePost>("post");
        QTest::addColumn<std::optional<QString>>("expected");
        using S = LivePostFetchStatus;
        const QString id = QStringLiteral("dQw4w9WgXcQ");
        // An empty optional means that no line is shown. A pending YouTube video gets a promise,
        // since its numbers are still to come.
        QTest::newRow("pending") << post(ContentPlatform::Youtube, id)
                                 << std::optional<QString>("The first numbers arrive within a day.");
        QTest::newRow("ok") << post(ContentPlatform::Youtube, id, S::Ok) << std::optional<QString>();
        QTest::newRow("error, never fetched")
            << post(ContentPlatform::Youtube, id, S::Error)
            << std::optional(QStringLiteral(u"Couldn’t read the numbers yet. Olvar tries again later."));
        // Once numbers have been fetched, a later error stays silent. The fetch time alone decides
        // this: the post here has no counts set.
        LivePost fetchedBefore = post(ContentPlatform::Youtube, id, S::Error);
        fetchedBefore.statsFetchedAt = QStringLiteral("2024-01-01T00:00:00Z");
        QTest::newRow("error after numbers") << fetchedBefore << std::optional<QString>();
        QTest::newRow("not found") << post(ContentPlatform::Youtube, id, S::NotFound)
                                   << std::optional<QString>(
                                          "This video is private or was removed, so YouTube shows no numbers.");
        // The status is Ok, yet the line speaks about the link. The missing id is therefore
        // checked before the fetch status.
        QTest::newRow("youtube without id")
            << post(ContentPlatform::Youtube, {}, S::Ok)
            << std::optional(QStringLiteral(u"This link isn’t a single video, so there are no numbers to read."));
        // This post has an id and is pending, just like the first row. The platform has to be
        // tested first, or it would promise numbers that this platform does not deliver.
        QTest::newRow("instagram") << post(ContentPlatform::Instagram, id)
                                   << std::optional(
                                          QStringLiteral(u"Instagram numbers aren’t available in Planner yet."));
        QTest::newRow("tiktok") << post(ContentPlatform::Tiktok, id)
                                << std::optional(QStringLiteral(u"Olvar can’t read numbers from TikTok yet."));
        QTest::newRow("other") << post(ContentPlatform::Other, {})
                               << std::optional(QStringLiteral(u"Olvar can’t read numbers from this site yet."));
    }
    void statusLine()
    {
        // This local hides the post() helper for the rest of the function, so posts have to be
        // built in the data slot.
        QFETCH(LivePost, post);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(LivePostRules::statusLine(post), expected);
    }

    void draftHint_data()
    {
        QTest::addColumn<ContentPlatform>("platform");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("youtube video") << ContentPlatform::Youtube << true
                                       << "YouTube video: numbers arrive within a day, then update daily.";
        // The wording differs from statusLine() because this hint describes a link that is still
        // being entered. Both depend on whether an id was found.
        QTest::newRow("youtube other")
            << ContentPlatform::Youtube << false
            << QStringLiteral(u"This YouTube link isn’t a single video, so there are no numbers to read.");
        QTest::newRow("other") << ContentPlatform::Other << false
                               << QStringLiteral(u"Saved on the card. Olvar doesn’t read numbers from this site.");
        QTest::newRow("instagram") << ContentPlatform::Instagram << true
                                   << QStringLiteral(
                                          u"Saved on the card. Instagram numbers aren’t available in Planner yet.");
        QTest::newRow("podcast") << ContentPlatform::Podcast << false
                                 << QStringLiteral(u"Saved on the card. Olvar doesn’t read podcast numbers yet.");
        QTest::newRow("x") << ContentPlatform::Twitter << false
                           << QStringLiteral(u"Saved on the card. Olvar doesn’t read X numbers yet.");
    }
    void draftHint()
    {
        QFETCH(ContentPlatform, platform);
        QFETCH(bool, hasId);
        QFETCH(QString, expected);
        // The id is a made-up "abc", too short for a YouTube video. The hint may depend on whether
        // an id is present, but not on its content.
        QCOMPARE(LivePostRules::draftHint(platform, hasId ? std::optional<QString>("abc") : std::nullopt), expected);
    }

    void label_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title") << "https://www.instagram.com/p/abc/" << std::optional<QString>("My reel") << "My reel";
        QTest::newRow("empty title") << "https://www.instagram.com/p/abc/?x=1#f" << std::optional<QString>("")
                                     << "instagram.com/p/abc";
        QTest::newRow("decoded path") << "https://example.com/a%20b" << std::optional<QString>() << "example.com/a b";
        QTest::newRow("host as written") << "https://WWW.Example.com/" << std::optional<QString>() << "WWW.Example.com";
        QTest::newRow("not a link") << "notes" << std::optional<QString>() << "notes";
    }
    void label()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, expected);
        LivePost p;
        p.url = url;
        p.title = title;
        QCOMPARE(LivePostRules::label(p), expected);
    }

    void errorMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("expected");
        // Both values are known here, and the hint decides. Going by the code first would report a
        // duplicate although the card is full.
        QTest::newRow("limit wins over code") << "23505"
                                              << "planner_live_post_limit"
                                              << "A card can hold up to 10 live post links.";
        QTest::newRow("url") << QString() << "planner_live_post_url"
                             << "Paste the full link of the published post (starting with https://).";
        QTest::newRow("duplicate") << "23505" << QString() << "This post is already on the card.";
        QTest::newRow("permission") << "42501" << QString() << "You can view this card but not change it.";
        // An unknown hint without a code leads to the general message. Neither the hint nor the
        // "network" text passed in shows up in it.
        QTest::newRow("other hint") << QString() << "other_hint"
                                    << QStringLiteral(u"Couldn’t save the link. Try again.");
    }
    void errorMessage()
    {
        QFETCH(QString, code);
        QFETCH(QString, hint);
        QFETCH(QString, expected);
        // Only a null string becomes "no value". Rows must use QString() for an absent code or
        // hint, because "" would arrive as a value that is present but empty.
        const auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(LivePostRules::errorMessage(opt(code), opt(hint), QStringLiteral("network")), expected);
    }

    void missingSchema()
    {
        // These codes report a table or function that the database or its REST layer does not
        // know. The permission code 42501 must stay out, since errorMessage() has its own text for
        // it.
        for (const char *code : {"42P01", "PGRST205", "PGRST202"})
            QVERIFY(LivePostRules::isMissingSchema(QString::fromLatin1(code)));
        QVERIFY(!LivePostRules::isMissingSchema(QStringLiteral("42501")));
        QVERIFY(!LivePostRules::isMissingSchema(std::nullopt));
    }
};

// No test needs a window, so a core application is enough. The moc file has to be included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLivePostRules)
#include "tst_livepostrules.moc"
