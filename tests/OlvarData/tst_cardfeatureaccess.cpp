// Card rights as the client decides them, and the pure rules of a card's post text and links.
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarData/CardDraft/CardPostRules.h"

#include <QTest>
#include <QTimeZone>

using Access = std::optional<AppAccessMap>;
// Lets the optional map travel in a data column. No map and an empty map are different values
// here, and the rows depend on the difference.
Q_DECLARE_METATYPE(Access)

class TestCardFeatureAccess : public QObject
{
    Q_OBJECT

private slots:
    // The first five columns are the input, the last three the expected rights. An editor without
    // a map may edit, while an editor with an empty map may not: once a map exists, a missing
    // planner entry denies.
    void resolve_data()
    {
        QTest::addColumn<bool>("workspaceCard");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("role");
        QTest::addColumn<Access>("access");
        QTest::addColumn<bool>("sessionCanEdit");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canSeeMoney");
        QTest::addColumn<bool>("canEditMoney");
        const auto map = [](const QString &level) { return Access(AppAccessMap{{QStringLiteral("planner"), level}}); };
        // A card outside a workspace grants everything, even with a session that cannot edit.
        QTest::newRow("personal") << false << false << "" << Access() << false << true << true << true;
        // The level "none" would shut out other roles, but an owner's rights do not come from the
        // map.
        QTest::newRow("owner ignores the map") << true << true << "owner" << map("none") << true << true << true << true;
        // The capital letter shows that roles are matched in any case; read as an unknown role,
        // this row would lose the money rights.
        QTest::newRow("admin") << true << true << "Admin" << Access() << true << true << true << true;
        // Without a map a manager may edit the card but not see money; that takes an explicit
        // planner level, as the next two rows show.
        QTest::newRow("manager, no map") << true << true << "manager" << Access() << true << true << false << false;
        QTest::newRow("manager, edit") << true << true << "manager" << map("edit") << true << true << true << true;
        QTest::newRow("manager, view") << true << true << "manager" << map("view") << true << false << true << false;
        // Levels, unlike roles, must match exactly: "Edit" gives no more than a missing entry.
        QTest::newRow("manager, Edit is no word") << true << true << "manager" << map("Edit") << true << false << false
                                                  << false;
        QTest::newRow("manager, entry missing")
            << true << true << "manager" << Access(AppAccessMap{}) << true << false << false << false;
        QTest::newRow("viewer in any case") << true << true << "Viewer" << Access() << true << false << false << false;
        // The level cannot lift a viewer above viewing.
        QTest::newRow("viewer with edit") << true << true << "viewer" << map("edit") << true << false << false << false;
        QTest::newRow("editor, no map") << true << true << "editor" << Access() << true << true << false << false;
        // Money stays hidden from an editor even at the level that opens it to a manager.
        QTest::newRow("editor, edit") << true << true << "editor" << map("edit") << true << true << false << false;
        QTest::newRow("editor, empty map")
            << true << true << "editor" << Access(AppAccessMap{}) << true << false << false << false;
        // An unfamiliar role is treated like an editor without a map, so it can edit but sees no
        // money.
        QTest::newRow("unknown role, no map") << true << true << "intern" << Access() << true << true << false << false;
        // With no matching workspace the session alone decides about editing, and money stays
        // closed.
        QTest::newRow("not listed, session edits") << true << false << "" << Access() << true << true << false << false;
        QTest::newRow("not listed, session views")
            << true << false << "" << Access() << false << false << false << false;
    }
    void resolve()
    {
        QFETCH(bool, workspaceCard);
        QFETCH(bool, listed);
        QFETCH(QString, role);
        QFETCH(Access, access);
        QFETCH(bool, sessionCanEdit);
        PlannerCard card;
        if (workspaceCard)
            card.organizationId = QStringLiteral("org-1");
        // A different workspace in which the user is owner comes first. If resolve took any
        // workspace but the card's own, the restricted and unlisted rows would wrongly get full
        // rights.
        QList<WorkspaceSummary> workspaces{WorkspaceSummary(QStringLiteral("org-0"), QStringLiteral("Other"),
                                                            QStringLiteral("owner"), std::nullopt)};
        if (listed)
            workspaces.append(WorkspaceSummary(QStringLiteral("org-1"), QStringLiteral("Studio"), role, access));
        const CardFeatureAccess got = CardFeatureAccess::resolve(card, workspaces, sessionCanEdit);
        // QTEST compares with the column of that name in the current row, so these three need no
        // QFETCH.
        QTEST(got.canEdit, "canEdit");
        QTEST(got.canSeeMoney, "canSeeMoney");
        QTEST(got.canEditMoney, "canEditMoney");
        QCOMPARE(got.isWorkspaceCard, workspaceCard);
    }

    // Storing and opening are separate decisions: a scheme that must not open is kept as typed,
    // not turned into an https address. Only http and https rows open.
    void normalizedLinkURL_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("isLink");
        QTest::newRow("host and path") << "example.com/a" << "https://example.com/a" << true << true;
        QTest::newRow("http kept") << "  http://example.com \n" << "http://example.com" << true << true;
        QTest::newRow("capital scheme") << "HTTPS://Example.com" << "HTTPS://Example.com" << true << true;
        QTest::newRow("mailto kept, never opens") << "mailto:me@example.com" << "mailto:me@example.com" << false << true;
        // Digits after a colon normally mean a port, as in the localhost row below, but mailto
        // stays a scheme even then.
        QTest::newRow("mailto with digits kept") << "mailto:12345" << "mailto:12345" << false << true;
        QTest::newRow("host and port") << "localhost:3000" << "https://localhost:3000" << true << true;
        QTest::newRow("host, port and path") << "example.com:8080/x" << "https://example.com:8080/x" << true << true;
        QTest::newRow("script scheme") << "javascript:alert(1)" << "javascript:alert(1)" << false << true;
        QTest::newRow("file scheme") << "file:///etc/passwd" << "file:///etc/passwd" << false << true;
        QTest::newRow("custom scheme") << "olvarplanner://boards" << "olvarplanner://boards" << false << true;
        // The prefix is added to the text as it stands, which leaves an address without a host, so
        // it neither opens nor counts as a link.
        QTest::newRow("two slashes") << "//example.com" << "https:////example.com" << false << false;
        QTest::newRow("words") << "not a link" << "https://not a link" << false << false;
        QTest::newRow("blank") << "   " << "" << false << false;
    }
    void normalizedLinkURL()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(CardPostRules::normalizedLinkURL(typed), stored);
        // Both checks take the stored form, since that is what a card holds later, not what was
        // typed.
        QTEST(CardPostRules::openableLinkURL(stored).has_value(), "opens");
        QTEST(CardPostRules::isLink(stored), "isLink");
    }

    void hashtagCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("placeholder") << "#travel #vlog #creator" << 3;
        // A new hash starts a new tag even without a space, so counting words would give 1 here.
        QTest::newRow("written together") << "#travel#vlog" << 2;
        // A tag needs a character other than a hash or a space after its hash, so the first of the
        // two does not count.
        QTest::newRow("doubled hash") << "##travel" << 1;
        QTest::newRow("lone hash") << "#" << 0;
        QTest::newRow("hash and space") << "# travel" << 0;
        QTest::newRow("punctuation stays with the tag") << "#travel, #vlog." << 2;
        QTest::newRow("line breaks") << "#a\n#b\t#c" << 3;
        QTest::newRow("none") << "" << 0;
    }
    void hashtagCount()
    {
        QFETCH(QString, text);
        // QTEST reads the column with the type of its first argument, so the count is cast to the
        // column's int.
        QTEST(int(CardPostRules::hashtagCount(text)), "count");
    }

    // Both parts are trimmed only at their ends; the inner line break and the double space stay. A
    // blank line joins them only when both have text, so neither part alone drags a separator
    // along.
    void copyPostText()
    {
        QCOMPARE(CardPostRules::copyPostText(QStringLiteral("  Hello\nworld \n"), QStringLiteral(" #a  #b ")),
                 QStringLiteral("Hello\nworld\n\n#a  #b"));
        QCOMPARE(CardPostRules::copyPostText(QStringLiteral("Only caption"), QStringLiteral(" \n")),
                 QStringLiteral("Only caption"));
        QCOMPARE(CardPostRules::copyPostText(QStringLiteral(" \n "), QStringLiteral("#tags")), QStringLiteral("#tags"));
        QVERIFY(CardPostRules::copyPostText(QStringLiteral(" "), QString()).isEmpty());
        // The 42 milliseconds must come out as .042, padded to three digits, with Z for UTC.
        QCOMPARE(CardPostRules::addedAtText(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7, 42), QTimeZone::utc())),
                 QStringLiteral("2026-12-13T09:05:07.042Z"));
    }
};

QTEST_GUILESS_MAIN(TestCardFeatureAccess)
#include "tst_cardfeatureaccess.moc"
