/*
 * Checks the pure rules behind the ideas inbox, its cards, the edit inspector and the tag manager
 * by passing in plain values and comparing the texts, flags and lists that come back. Most tests
 * are table driven: a data function fills rows and the test of the same name fetches one row at a
 * time. The helpers in the unnamed namespace build one fixed idea, a numbered tag catalogue and
 * matching id lists, so expected values can be written out literally. No state passes from one
 * test to another; only the default locale, set before the first test, is shared.
 */
#include "OlvarApp/Ideas/IdeaCard.h"
#include "OlvarApp/Ideas/IdeaEditRules.h"
#include "OlvarApp/Ideas/IdeaTransfer.h"
#include "OlvarApp/Ideas/InboxRules.h"
#include "OlvarApp/Ideas/TagManagerRules.h"

#include "OlvarUI/Presentation/MenuText.h"

#include <QLocale>
#include <QMimeData>
#include <QTest>

// Both types are used as test data columns, and addColumn and QFETCH move values through the
// meta-type system. The macro has to stand at global scope, ahead of the first use of the type as
// a column.
Q_DECLARE_METATYPE(InboxRules::EmptyState)
Q_DECLARE_METATYPE(PlannerIdea)

namespace {

// Sets only id, title and creation time; all else keeps its default, and the tests rely on that:
// such an idea counts as unread, unarchived, unpromoted and without tags or platform. The creation
// time is exactly two days before the "now" used in ideaCard, so changing one means changing the
// other.
PlannerIdea idea(const QString &title = QStringLiteral("Idea"))
{
    PlannerIdea i;
    i.id = QStringLiteral("0b6a6f4e-8c0f-4a55-9a57-2f3b1e6d7c11");
    i.title = title;
    i.createdAt = QStringLiteral("2025-05-30T09:30:00Z");
    return i;
}

// Tags are numbered from 1, so catalogue(4) holds t1 to t4, and a count of 0 gives an empty list.
// The ids have the same form as those from ids(), which lets a test look up one in the other.
QList<PlannerTag> catalogue(int count)
{
    QList<PlannerTag> tags;
    for (int n = 1; n <= count; ++n)
        tags.append(PlannerTag{QStringLiteral("t%1").arg(n), QString(), std::nullopt, QStringLiteral("Tag %1").arg(n),
                               QStringLiteral("blue"), QString(), QString()});
    return tags;
}

// Both ends are included: ids(1, 13) has thirteen entries, one more than the limit on picked tags.
// A "from" above "to" gives an empty list.
QList<QString> ids(int from, int to)
{
    QList<QString> list;
    for (int n = from; n <= to; ++n)
        list.append(QStringLiteral("t%1").arg(n));
    return list;
}

} // namespace

// Qt Test finds the tests through the private slots, so a helper placed among them without
// arguments would run as a test too. A slot named like a test plus "_data" runs first and supplies
// its rows.
class TestIdeasInboxRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. It fixes what a default-constructed QLocale gives, so the
    // machine's regional settings can't alter a text that depends on it.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void viewMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("list");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("visual") << "visual" << false;
        QTest::newRow("list") << "list" << true;
        // The match is case sensitive, so "List" falls back to the visual mode just as unknown or
        // missing text does.
        QTest::newRow("another case") << "List" << false;
        QTest::newRow("anything else") << "grid" << false;
    }
    void viewMode()
    {
        QFETCH(QString, stored);
        QFETCH(bool, list);
        QCOMPARE(InboxRules::viewModeFrom(stored) == InboxRules::ViewMode::List, list);
        // Goes from text to mode and back. An unrecognised value such as "grid" therefore comes
        // out as "visual", not as it went in.
        QCOMPARE(InboxRules::rawViewMode(InboxRules::viewModeFrom(stored)), list ? QStringLiteral("list") : QStringLiteral("visual"));
    }

    void emptyStates_data()
    {
        // The filter travels as an int, so the enum needs no meta-type declaration; emptyStates
        // casts it back.
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("narrowed");
        QTest::addColumn<InboxRules::EmptyState>("expected");
        // The plus sign at the end is the full-width character U+FF0B. An ordinary "+" would make
        // the comparison fail.
        QTest::newRow("all") << int(IdeasFilter::All) << false
                             << InboxRules::EmptyState{"tray.full", "Nothing saved yet",
                                                       "Capture ideas from the browser extension or add one with \uFF0B."};
        QTest::newRow("unread") << int(IdeasFilter::Unread) << false
                                << InboxRules::EmptyState{"bell", "All caught up", "You've reviewed everything in your inbox."};
        QTest::newRow("favorites") << int(IdeasFilter::Favorites) << false
                                   << InboxRules::EmptyState{"star", "No favorites", "Click the star on an idea to keep it here."};
        QTest::newRow("promoted") << int(IdeasFilter::Promoted) << false
                                  << InboxRules::EmptyState{"lightbulb", "Nothing promoted",
                                                            "Ideas you turn into board cards show up here."};
        QTest::newRow("archived") << int(IdeasFilter::Archived) << false
                                  << InboxRules::EmptyState{"archivebox", "Nothing archived",
                                                            "Archive ideas you're done with to tuck them away."};
        // Narrowing keeps the filter's own symbol, here the star, but replaces both texts, since
        // an empty result then says nothing about the whole filter.
        QTest::newRow("favorites narrowed")
            << int(IdeasFilter::Favorites) << true
            << InboxRules::EmptyState{"star", "No matches", "Try clearing the search, platform, or tag filter."};
    }
    void emptyStates()
    {
        QFETCH(int, filter);
        QFETCH(bool, narrowed);
        QFETCH(InboxRules::EmptyState, expected);
        QCOMPARE(InboxRules::emptyState(IdeasFilter(filter), narrowed), expected);
    }

    void countsAndTagClicks()
    {
        // Zero shows no text at all rather than "0". QString() also compares equal to an empty
        // string, so either result passes.
        QCOMPARE(InboxRules::countText(0), QString());
        QCOMPARE(InboxRules::countText(7), QStringLiteral("7"));
        const std::optional<QString> t1 = QStringLiteral("t1");
        const std::optional<QString> t2 = QStringLiteral("t2");
        // The first argument is the current filter, the second the tag clicked. Clicking t1 while
        // t1 is set gives no filter; clicking t2 then replaces t1 directly.
        QCOMPARE(InboxRules::tagFilterAfterClick(t1, t1), std::nullopt); // the selected tag clears
        QCOMPARE(InboxRules::tagFilterAfterClick(t1, t2), t2);
        QCOMPARE(InboxRules::tagFilterAfterClick(std::nullopt, t2), t2);
        QCOMPARE(InboxRules::tagFilterAfterClick(t1, std::nullopt), std::nullopt); // "All tags"
        QCOMPARE(InboxRules::tagFilterAfterClick(std::nullopt, std::nullopt), std::nullopt);
    }

    void platformMenus()
    {
        const QList<InboxRules::PlatformItem> none = InboxRules::platformMenu(std::nullopt);
        QCOMPARE(none.size(), 8);
        // The extra parentheses keep the preprocessor from splitting the braced initialiser at its
        // commas into further macro arguments.
        QCOMPARE(none.first(), (InboxRules::PlatformItem{std::nullopt, "None", "checkmark"}));
        QCOMPARE(none.at(5), (InboxRules::PlatformItem{ContentPlatform::Twitter, "X", "at"}));
        // The checkmark takes the place of the chosen entry's own symbol. With a platform chosen,
        // "None" gets its grid symbol back, while the fixed positions 3 and 5 pin the order of the
        // menu.
        const QList<InboxRules::PlatformItem> tiktok = InboxRules::platformMenu(ContentPlatform::Tiktok);
        QCOMPARE(tiktok.first().symbol, QStringLiteral("square.grid.2x2"));
        QCOMPARE(tiktok.at(3), (InboxRules::PlatformItem{ContentPlatform::Tiktok, "TikTok", "checkmark"}));
        QCOMPARE(InboxRules::platformLabel(std::nullopt), QStringLiteral("None"));
    }

    void contextMenus()
    {
        PlannerIdea fresh = idea();
        QStringList labels;
        for (const InboxRules::MenuItem &item : InboxRules::contextMenu(fresh))
            labels << item.label;
        QCOMPARE(labels, (QStringList{"Add to board", "Favorite", "Archive", "Delete"}));
        QVERIFY(InboxRules::contextMenu(fresh).last().destructive);

        fresh.promotedAt = QStringLiteral("2025-05-31T10:00:00Z");
        fresh.isFavorited = true;
        fresh.isArchived = true;
        // A promoted idea loses "Add to board", so four entries become three and Favorite moves up
        // to index 0. The other two flags swap their labels and symbols for the undoing ones.
        const QList<InboxRules::MenuItem> promoted = InboxRules::contextMenu(fresh);
        QCOMPARE(promoted.size(), 3);
        QCOMPARE(promoted.at(0), (InboxRules::MenuItem{InboxRules::IdeaAction::Favorite, "Unfavorite", "star.slash"}));
        QCOMPARE(promoted.at(1), (InboxRules::MenuItem{InboxRules::IdeaAction::Archive, "Unarchive", "tray.and.arrow.up"}));
        // Qt menus read a single ampersand as the marker of a shortcut letter, so each one in user
        // text must be doubled to be displayed.
        QCOMPARE(MenuText::asTyped(QStringLiteral("R&D & more")), QStringLiteral("R&&D && more"));
    }

    void cellNames()
    {
        // The grid name treats a title of blanks as missing and drops the trailing hashtag. The
        // list row name does neither: it falls back only on an empty title and returns three
        // spaces unchanged.
        QCOMPARE(InboxRules::gridCellName(idea(QStringLiteral("   "))), QStringLiteral("Untitled idea"));
        QCOMPARE(InboxRules::gridCellName(idea(QStringLiteral("My video #shorts"))), QStringLiteral("My video"));
        QCOMPARE(InboxRules::listRowName(idea(QStringLiteral("   "))), QStringLiteral("   "));
        QCOMPARE(InboxRules::listRowName(idea(QString())), QStringLiteral("Untitled idea"));
    }

    void idsFromOutside_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("uuid") << "0b6a6f4e-8c0f-4a55-9a57-2f3b1e6d7c11" << true;
        QTest::newRow("upper case") << "0B6A6F4E-8C0F-4A55-9A57-2F3B1E6D7C11" << true;
        // QUuid::toString() writes braces by default, so an id made that way is refused here
        // unless the braces are left out.
        QTest::newRow("braces") << "{0b6a6f4e-8c0f-4a55-9a57-2f3b1e6d7c11}" << false;
        QTest::newRow("temporary") << "temp-0b6a6f4e-8c0f-4a55-9a57-2f3b1e6d7c11" << false;
        QTest::newRow("filter text") << "x) or (1=1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void idsFromOutside()
    {
        QFETCH(QString, id);
        QFETCH(bool, accepted);
        QCOMPARE(InboxRules::isIdeaID(id), accepted);
    }

    void ideaTransferIsTheIdAsJson()
    {
        // toMimeData hands back a raw pointer without a parent, so the test takes ownership to
        // have it deleted.
        std::unique_ptr<QMimeData> mime(IdeaTransfer{QStringLiteral("abc")}.toMimeData());
        // The text is compared character by character, so it must be compact JSON without spaces
        // or a trailing line break.
        QCOMPARE(mime->text(), QStringLiteral("{\"id\":\"abc\"}"));
        QCOMPARE(IdeaTransfer::fromMimeData(mime.get())->id, QStringLiteral("abc"));
        QMimeData other;
        // Valid JSON is not enough: an array is refused because an object is expected, and the
        // numeric id below is refused rather than turned into "4".
        other.setText(QStringLiteral("[\"abc\"]"));
        QVERIFY(!IdeaTransfer::fromMimeData(&other));
        other.setText(QStringLiteral("{\"id\": 4}"));
        QVERIFY(!IdeaTransfer::fromMimeData(&other));
    }

    void ideaCard_data()
    {
        QTest::addColumn<PlannerIdea>("shown");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("bottom");
        PlannerIdea plain = idea();
        QTest::newRow("unread, no tags") << plain << true << QStringList{} << QStringList{"2 days ago"};
        PlannerIdea read = plain;
        read.isRead = true;
        // Unknown ids take up no place. "gone" is skipped, t9, t1 and t2 fill the three places,
        // and t3 and t4 are cut off.
        read.tagIds = {"t9", "t1", "gone", "t2", "t3", "t4"};
        QTest::newRow("read, first three known tags in order")
            << read << false << QStringList{"t9", "t1", "t2"} << QStringList{"2 days ago"};
        PlannerIdea archived = plain;
        archived.isArchived = true;
        archived.promotedAt = QStringLiteral("2025-05-31T10:00:00Z");
        archived.voiceUrl = QStringLiteral("https://cdn.example.com/v.m4a");
        archived.imageUrl = QStringLiteral("https://cdn.example.com/i.png");
        archived.platform = ContentPlatform::Youtube;
        // Only one status ends the line: "Archived" wins over "Promoted", and either replaces the
        // age. The dot is also off here although isRead was never set, so archiving alone hides
        // it; promoting does not.
        QTest::newRow("archived beats promoted; voice before photo")
            << archived << false << QStringList{} << QStringList{"YouTube", "waveform", "photo", "Archived"};
        PlannerIdea promoted = plain;
        promoted.promotedAt = QStringLiteral("2025-05-31T10:00:00Z");
        QTest::newRow("promoted instead of the age") << promoted << true << QStringList{} << QStringList{"Promoted"};
        PlannerIdea unreadable = plain;
        unreadable.createdAt = QStringLiteral("yesterday");
        // The age keeps its place as an empty string, so the expected list has one entry and is
        // not empty.
        QTest::newRow("an unreadable time shows no age") << unreadable << true << QStringList{} << QStringList{""};
    }
    void ideaCard()
    {
        QFETCH(PlannerIdea, shown);
        QFETCH(bool, dot);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, bottom);
        QList<PlannerTag> known = catalogue(4);
        known.prepend(PlannerTag{QStringLiteral("t9"), QString(), std::nullopt, QStringLiteral("Ninth"),
                                 QStringLiteral("red"), QString(), QString()});
        // The current time is passed in instead of read from the clock. From 30 May 09:30 to 1
        // June 09:30 is 48 hours, hence "2 days ago" on any day the test runs.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-06-01T09:30:00Z"), Qt::ISODate);
        QCOMPARE(IdeaCard::showsUnreadDot(shown), dot);
        QStringList shownTags;
        for (const PlannerTag &tag : IdeaCard::shownTags(shown, known))
            shownTags << tag.id;
        QCOMPARE(shownTags, tags);
        QCOMPARE(IdeaCard::bottomLine(shown, now), bottom);
    }

    void cardTitles()
    {
        QCOMPARE(IdeaCard::titleText(idea(QString())), QStringLiteral("Untitled idea"));
        // Like the list row name, and unlike the grid name, the card title leaves a title of
        // blanks as it is.
        QCOMPARE(IdeaCard::titleText(idea(QStringLiteral("   "))), QStringLiteral("   "));
    }

    // Normal form for tag ids means trimmed, not empty, without repeats and at most twelve. Each
    // later row breaks one of these, and the edits then differ from the very idea they were seeded
    // from, before anything is touched.
    void changesAreExact_data()
    {
        QTest::addColumn<QList<QString>>("stored");
        QTest::addColumn<bool>("dirtyAtOnce");
        QTest::newRow("normal form") << QList<QString>{"a", "b"} << false;
        QTest::newRow("a repeated id") << QList<QString>{"a", "a"} << true;
        QTest::newRow("surrounding spaces") << QList<QString>{" a"} << true;
        QTest::newRow("an empty id") << QList<QString>{"a", ""} << true;
        QTest::newRow("more than twelve") << ids(1, 13) << true;
    }
    void changesAreExact()
    {
        QFETCH(QList<QString>, stored);
        QFETCH(bool, dirtyAtOnce);
        PlannerIdea shown = idea(QStringLiteral(" Title "));
        shown.tagIds = stored;
        IdeaEditRules::IdeaEdits edits = IdeaEditRules::IdeaEdits::seeded(shown);
        QCOMPARE(edits.differsFrom(shown), dirtyAtOnce);
        // With such tags the edits differ whatever the title is, so the check below that restoring
        // the title clears the difference can't apply.
        if (dirtyAtOnce)
            return;
        edits.title = QStringLiteral("Title");
        QVERIFY(edits.differsFrom(shown)); // texts are not trimmed for the test
        edits.title = QStringLiteral(" Title ");
        QVERIFY(!edits.differsFrom(shown)); // undone by hand
        edits.platform = ContentPlatform::Other;
        QVERIFY(edits.differsFrom(shown));
    }

    // What the inspector saves: only the fields edited since it opened, tags in normal form.
    void onlyEditedFieldsAreSaved()
    {
        PlannerIdea opened = idea(QStringLiteral("Title"));
        opened.note = QStringLiteral("Note");
        opened.platform = ContentPlatform::Tiktok;
        opened.tagIds = {"a"};
        IdeaEditRules::IdeaEdits edits = IdeaEditRules::IdeaEdits::seeded(opened);
        QVERIFY(edits.changesFrom(opened).isEmpty());

        edits.note = QStringLiteral("New note");
        edits.platform = std::nullopt;
        const IdeaChange change = edits.changesFrom(opened);
        QCOMPARE(change.title, std::nullopt);
        QCOMPARE(change.note, std::optional<QString>(QStringLiteral("New note")));
        // The platform is an optional within an optional. An empty outer one means the field was
        // not edited; a set outer one with an empty inner one means it was changed to no platform.
        // Testing only the outer level would confuse the two.
        QVERIFY(change.platform && !*change.platform); // cleared
        QCOMPARE(change.tagIDs, std::nullopt);

        // Tags stored out of normal form are saved in it.
        opened.tagIds = {"a", "a"};
        const IdeaEditRules::IdeaEdits normal = IdeaEditRules::IdeaEdits::seeded(opened);
        // The stored {"a", "a"} comes out as {"a"} though nothing was edited by hand, so an
        // untouched seed can still yield a change.
        QCOMPARE(normal.changesFrom(opened).tagIDs, std::optional<QList<QString>>(QList<QString>{"a"}));
    }

    void links_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("label");
        // The label keeps the capital E as typed. QUrl::host() returns the host in lower case, so
        // its result would not match.
        QTest::newRow("https") << "https://www.Example.com/watch?v=1" << true << "www.Example.com";
        QTest::newRow("capital scheme") << "HTTP://example.com/a" << true << "example.com";
        // Only the host is shown: user name and port are left out of the label.
        QTest::newRow("with a port and user") << "https://me@example.com:8443/x" << true << "example.com";
        QTest::newRow("ftp") << "ftp://example.com/file" << false << "";
        QTest::newRow("mailto") << "mailto:me@example.com" << false << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << false << "";
        QTest::newRow("no scheme") << "example.com/page" << false << "";
        QTest::newRow("leading space") << " https://example.com" << false << "";
        // An accepted scheme is enough for a link. With no host to show, the label falls back to
        // the whole source text.
        QTest::newRow("no host") << "https:/just/a/path" << true << "https:/just/a/path";
    }
    void links()
    {
        QFETCH(QString, source);
        QFETCH(bool, link);
        QFETCH(QString, label);
        PlannerIdea shown = idea();
        shown.sourceUrl = source;
        QCOMPARE(IdeaEditRules::linkURL(shown).has_value(), link);
        QCOMPARE(IdeaEditRules::linkLabel(shown), label);
    }

    void coverChips()
    {
        QCOMPARE(IdeaEditRules::coverChipText(std::nullopt), QStringLiteral("Open link"));
        QCOMPARE(IdeaEditRules::coverChipText(ContentPlatform::Twitter), QStringLiteral("Open in X"));
    }

    void tagSummaries_data()
    {
        QTest::addColumn<QList<QString>>("chosen");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("more");
        QTest::newRow("none") << QList<QString>{} << QStringList{} << 0;
        QTest::newRow("three") << ids(1, 3) << QStringList{"t1", "t2", "t3"} << 0;
        QTest::newRow("five") << ids(1, 5) << QStringList{"t1", "t2", "t3"} << 2;
        // Four of the six ids are known: t2, t1, t3 and t4. The first three are shown in the order
        // chosen, not that of the catalogue, and one is left over; counting the missing ids would
        // give 3.
        QTest::newRow("missing ids neither shown nor counted")
            << QList<QString>{"gone", "t2", "lost", "t1", "t3", "t4"} << QStringList{"t2", "t1", "t3"} << 1;
    }
    void tagSummaries()
    {
        QFETCH(QList<QString>, chosen);
        QFETCH(QStringList, shown);
        QFETCH(int, more);
        const IdeaEditRules::TagSummary summary = IdeaEditRules::tagSummary(chosen, catalogue(6));
        QStringList got;
        for (const PlannerTag &tag : summary.shown)
            got << tag.id;
        QCOMPARE(got, shown);
        QCOMPARE(summary.more, more);
    }

    void runningTimes_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "0:00";
        QTest::newRow("0.4") << 0.4 << "0:00";
        // Halves round up, not to the nearest even number, which would give 0:02.
        QTest::newRow("2.5 goes up") << 2.5 << "0:03";
        // Rounding comes before the split into minutes and seconds: 59.5 becomes 60, then 1:00.
        // The other order could show 0:60.
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("299.4") << 299.4 << "4:59";
        QTest::newRow("299.5") << 299.5 << "5:00";
    }
    void runningTimes()
    {
        QFETCH(double, elapsed);
        QFETCH(QString, text);
        QCOMPARE(IdeaEditRules::runningTime(elapsed), text);
    }

    void saveEnabled_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false << false;
        // A title needs at least one character that isn't whitespace, yet spaces around real text
        // don't block saving. A save in progress does, however good the title.
        QTest::newRow("spaces and line breaks") << " \n\t " << false << false;
        QTest::newRow("a title") << "  Desk tour " << false << true;
        QTest::newRow("while saving") << "Desk tour" << true << false;
    }
    void saveEnabled()
    {
        QFETCH(QString, title);
        QFETCH(bool, saving);
        QFETCH(bool, enabled);
        QCOMPARE(IdeaEditRules::canSave(title, saving), enabled);
    }

    void pickedTagsKeepTheirOrderAndStopAtTwelve()
    {
        QList<QString> picked;
        // Each result is fed into the next call, so the list records the order of clicks. Removing
        // t1 later closes the gap without reordering the rest.
        for (const char *id : {"t3", "t1", "t2"})
            picked = IdeaEditRules::toggledPick(picked, QString::fromLatin1(id));
        QCOMPARE(picked, (QList<QString>{"t3", "t1", "t2"}));
        picked = IdeaEditRules::toggledPick(picked, QStringLiteral("t1"));
        QCOMPARE(picked, (QList<QString>{"t3", "t2"}));

        const QList<QString> twelve = ids(1, 12);
        // At twelve a further pick returns the list unchanged, but removing one still works, so a
        // full selection can always be reduced.
        QCOMPARE(IdeaEditRules::toggledPick(twelve, QStringLiteral("t13")), twelve);
        QCOMPARE(IdeaEditRules::toggledPick(twelve, QStringLiteral("t5")).size(), 11);
        // A tag made inline while twelve are picked joins the catalogue unpicked.
        QCOMPARE(IdeaEditRules::withCreated(twelve, QStringLiteral("t13")), twelve);
        // Eleven picks leave one place free, so the new tag takes it at the end of the list.
        QCOMPARE(IdeaEditRules::withCreated(ids(1, 11), QStringLiteral("t13")).last(), QStringLiteral("t13"));
        // An existing name answers a tag that may be picked already: it is not picked twice.
        QCOMPARE(IdeaEditRules::withCreated(ids(1, 3), QStringLiteral("t2")), ids(1, 3));
    }

    void tagManagerTexts()
    {
        QCOMPARE(TagManagerRules::colorKeys().size(), 9);
        // The colour key must match exactly: neither letter case nor a leading space is forgiven,
        // whereas canAdd below ignores blanks around a name.
        QVERIFY(TagManagerRules::ringOn(QStringLiteral("amber"), QStringLiteral("amber")));
        QVERIFY(!TagManagerRules::ringOn(QStringLiteral("amber"), QStringLiteral("Amber")));
        QVERIFY(!TagManagerRules::ringOn(QStringLiteral("amber"), QStringLiteral(" amber")));
        QVERIFY(!TagManagerRules::canAdd(QStringLiteral(" \t ")));
        QVERIFY(TagManagerRules::canAdd(QStringLiteral(" a ")));
        // The name stands between curly quotes, U+201C and U+201D; straight quotes would fail the
        // comparison.
        QCOMPARE(TagManagerRules::deleteButtonText(QStringLiteral("Vlog")), QStringLiteral("Delete \u201CVlog\u201D"));
        QCOMPARE(TagManagerRules::deleteMessage(QStringLiteral("Vlog")),
                 QStringLiteral("\u201CVlog\u201D will be removed from every idea. This can't be undone."));
        QCOMPARE(TagManagerRules::emptyText(true),
                 QStringLiteral("No tags yet. Create one above to organize your saved ideas."));
        QCOMPARE(TagManagerRules::emptyText(false),
                 QStringLiteral("No tags in this workspace yet. The workspace owner can add them."));
    }
};

// Creates only a QCoreApplication, so the tests run without a display, and nothing they call may
// need a GUI application. The moc output is included after the class because Q_OBJECT is used in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestIdeasInboxRules)
#include "tst_ideasinboxrules.moc"
