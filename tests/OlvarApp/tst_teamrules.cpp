// The team screen's rules and texts: who is offered which menu on which row, the invite sheet's
// address check and result texts, and the sentences of the confirmations.

#include "OlvarApp/Team/TeamTexts.h"

#include "OlvarCore/Rules/TeamRules.h"

#include <QTest>

// Pure functions are checked here against tables and fixed strings, with no window, store or
// server. Qt Test calls each slot ending in _data first, then runs the slot of the same name once
// per row, which fetches the columns by name. The slots share no state, so each builds its own
// input and none depends on another having run.
Q_DECLARE_METATYPE(std::optional<TeamRole>)

class TestTeamRules : public QObject
{
    Q_OBJECT

private slots:
    // For each signed-in role, the menu entries offered on an owner's, an admin's, a manager's,
    // an editor's and a viewer's row (c: change role, r: remove, -: no menu).
    void rights_data()
    {
        QTest::addColumn<std::optional<TeamRole>>("current");
        // One entry per row role, in the order of the roles list in rights(), which looks them up
        // by index. A change to one order needs the same change to the other.
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<bool>("invites");
        QTest::newRow("owner") << std::optional(TeamRole::Owner) << QStringList{"-", "cr", "cr", "cr", "cr"} << true;
        // An admin gets nothing on the owner's or another admin's row, and below that may remove
        // but not change roles.
        QTest::newRow("admin") << std::optional(TeamRole::Admin) << QStringList{"-", "-", "r", "r", "r"} << true;
        QTest::newRow("manager") << std::optional(TeamRole::Manager) << QStringList{"-", "-", "-", "-", "-"} << false;
        QTest::newRow("editor") << std::optional(TeamRole::Editor) << QStringList{"-", "-", "-", "-", "-"} << false;
        QTest::newRow("viewer") << std::optional(TeamRole::Viewer) << QStringList{"-", "-", "-", "-", "-"} << false;
        QTest::newRow("not a member") << std::optional<TeamRole>() << QStringList{"-", "-", "-", "-", "-"} << false;
    }
    void rights()
    {
        QFETCH(std::optional<TeamRole>, current);
        QFETCH(QStringList, menus);
        QFETCH(bool, invites);
        const QString me = QStringLiteral("me");
        const QList<TeamRole> roles{TeamRole::Owner, TeamRole::Admin, TeamRole::Manager, TeamRole::Editor,
                                    TeamRole::Viewer};
        for (qsizetype i = 0; i < roles.size(); ++i) {
            QString menu;
            // Asked before canManage, so both rights always spell "cr". For an admin on a
            // manager's row (i = 2) this adds nothing and the next check adds "r"; on another
            // admin's row both refuse and the empty string is compared as "-".
            if (TeamRules::canChangeRole(current, me, QStringLiteral("them"), roles.at(i)))
                menu += u'c';
            if (TeamRules::canManage(current, me, QStringLiteral("them"), roles.at(i)))
                menu += u'r';
            QCOMPARE(menu.isEmpty() ? QStringLiteral("-") : menu, menus.at(i));
            // One's own row never has a menu.
            QVERIFY(!TeamRules::canChangeRole(current, me, me, roles.at(i)));
            // The same id on both sides must refuse whatever the roles: an owner gets "cr" on a
            // viewer's row under another id, but nothing here.
            QVERIFY(!TeamRules::canManage(current, me, me, roles.at(i)));
        }
        QCOMPARE(TeamRules::canManageTeam(current), invites);
    }

    void explanationNamesTheOwnRole()
    {
        QCOMPARE(TeamTexts::explanation(TeamRole::Editor),
                 QStringLiteral("Your role in this workspace is Editor. Ask the workspace owner to invite the person "
                                "\u2014 or to make you an Admin, and you'll be able to invite teammates yourself."));
        // Without a role the sentence falls back to the word Member; only its opening is compared.
        QVERIFY(TeamTexts::explanation(std::nullopt).startsWith("Your role in this workspace is Member. "));
    }

    void texts()
    {
        QCOMPARE(TeamTexts::membersHeader(3), QStringLiteral("MEMBERS \u00B7 3"));
        QCOMPARE(TeamTexts::invitesHeader(0), QStringLiteral("PENDING INVITES \u00B7 0"));
        TeamInvite invite;
        invite.email = QStringLiteral("sam@example.com");
        QCOMPARE(TeamTexts::inviteSubtitle(invite), QStringLiteral("Pending"));
        // A null string still counts as a name that was given, so the subtitle ends after "by ";
        // only an unset name yields "Pending".
        invite.inviterName = QString();
        QCOMPARE(TeamTexts::inviteSubtitle(invite), QStringLiteral("Invited by "));
        QCOMPARE(TeamTexts::revokeMessage(invite),
                 QStringLiteral("sam@example.com won't be able to join with this invitation."));
        TeamMember member;
        member.profile = TeamProfile{};
        member.profile->fullName = QStringLiteral("Ann & Bo");
        // The ampersand comes back single, not doubled as Qt's mnemonic escaping would have it.
        QCOMPARE(TeamTexts::removeButton(member), QStringLiteral("Remove Ann & Bo"));
        QCOMPARE(TeamTexts::removeMessage(member),
                 QStringLiteral("Ann & Bo will lose access to this workspace and all its boards."));
    }

    // The rows describe a loose check on the trimmed text: at least five characters, an at sign
    // that is not the first, and a dot somewhere after the first at sign.
    void address_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("five") << QStringLiteral("a@b.c") << true;
        QTest::newRow("four") << QStringLiteral("@b.c") << false;
        QTest::newRow("four, at inside") << QStringLiteral("a@.c") << false;
        QTest::newRow("padded") << QStringLiteral("  a@b.co\n") << true;
        // Eight characters as typed, but four once trimmed, one short of the minimum.
        QTest::newRow("padding does not count") << QStringLiteral("  a@.c  ") << false;
        QTest::newRow("starts with at") << QStringLiteral("@bob.example.com") << false;
        QTest::newRow("dot only before at") << QStringLiteral("bob.smith@example") << false;
        QTest::newRow("no at") << QStringLiteral("bob.example.com") << false;
        QTest::newRow("second at after the first") << QStringLiteral("bob@x@example.com") << true;
        // Four characters as users count them, though more UTF-16 units.
        QTest::newRow("four graphemes") << QStringLiteral("\U0001F468\u200D\U0001F469@\u00E9.") << false;
        QTest::newRow("five graphemes") << QStringLiteral("\U0001F468\u200D\U0001F469@\u00E9.e") << true;
        // Six UTF-16 units but four graphemes, since each accent joins its letter.
        QTest::newRow("combining marks") << QStringLiteral("e\u0301@e\u0301.") << false;
    }
    void address()
    {
        QFETCH(QString, typed);
        QFETCH(bool, plausible);
        QCOMPARE(TeamTexts::isPlausibleAddress(typed), plausible);
    }

    void inviteOutcome_data()
    {
        QTest::addColumn<std::optional<bool>>("sent");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The double space is intended: one belongs to the sentence, the other leads the address
        // passed in below, which is inserted untrimmed and with its capitals kept.
        const QString shared = QStringLiteral("Share this link with  Sam@Example.com so they can join.");
        QTest::newRow("sent") << std::optional(true) << "paperplane.fill" << "Invite sent"
                              << QStringLiteral("We emailed  Sam@Example.com an invitation to join.");
        QTest::newRow("not sent") << std::optional(false) << "link" << "Invite created" << shared;
        // An unknown result reads like a failed mail, so the email is claimed only when sent is
        // true.
        QTest::newRow("unknown") << std::optional<bool>() << "link" << "Invite created" << shared;
    }
    void inviteOutcome()
    {
        QFETCH(std::optional<bool>, sent);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const TeamTexts::InviteOutcomeText text = TeamTexts::inviteOutcome(sent, QStringLiteral(" Sam@Example.com"));
        QCOMPARE(text.symbol, symbol);
        QCOMPARE(text.title, title);
        QCOMPARE(text.subtitle, subtitle);
    }
};

// Runs on a QCoreApplication, so no display is needed; a test that creates widgets would need
// QTEST_MAIN.
QTEST_GUILESS_MAIN(TestTeamRules)
#include "tst_teamrules.moc"
