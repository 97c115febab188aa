/*
 * Checks two pure functions on texts through data tables: the hint for a new password with its
 * confirmation, and the sentence shown for an error description. Each _data() function fills the
 * rows and the function of the same name runs once per row. Several rows exist to fix the order of
 * the checks, where one input would satisfy two of them, so a change of order shows up as a failed
 * row.
 */
#include "OlvarApp/Account/PasswordRules.h"

#include <QTest>

// The hint under the new-password fields and the sentence for a failed update.
class TestPasswordRules : public QObject
{
    Q_OBJECT

private slots:
    void hint_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("hint");
        // The texts are compared in full, down to the curly apostrophe, so a change of wording has
        // to be made here as well.
        const QString shortHint = QStringLiteral("Use at least 8 characters.");
        const QString mismatch = QStringLiteral("Passwords don\u2019t match.");
        QTest::newRow("empty password, empty confirmation") << ""
                                                            << ""
                                                            << "";
        // With no password there is no hint at all, even though the two fields differ: the empty
        // case is decided before the length and the match.
        QTest::newRow("empty password wins over a confirmation") << ""
                                                                 << "abc"
                                                                 << "";
        // One short of the limit. This and the next two rows show that the length is judged first,
        // whatever the confirmation says.
        QTest::newRow("7 characters, nothing confirmed") << "abcdefg"
                                                         << "" << shortHint;
        QTest::newRow("7 characters, matching") << "abcdefg"
                                                << "abcdefg" << shortHint;
        QTest::newRow("7 characters, different") << "abcdefg"
                                                 << "xyz" << shortHint;
        // Long enough and nothing confirmed yet: no mismatch is shown while the second field is
        // empty, but isReady() is still false.
        QTest::newRow("8 characters, nothing confirmed") << "abcdefgh"
                                                         << ""
                                                         << "";
        QTest::newRow("8 characters, matching") << "abcdefgh"
                                                << "abcdefgh"
                                                << "";
        QTest::newRow("8 characters, one differs") << "abcdefgh"
                                                   << "abcdefgX" << mismatch;
        // Spaces count as characters and are not trimmed, so this pair is ready.
        QTest::newRow("eight spaces") << "        "
                                      << "        "
                                      << "";
        // Trimming either side would make these equal, so the two rows with an outer space guard
        // against it.
        QTest::newRow("leading space is a character") << "abcdefgh"
                                                      << " abcdefgh" << mismatch;
        QTest::newRow("trailing space is a character") << "abcdefgh "
                                                       << "abcdefgh" << mismatch;
        // Eight UTF-16 units but seven characters as a reader sees them, since the accent joins
        // the "g"; counting units would let it through.
        QTest::newRow("combining accent counts once") << QStringLiteral("abcdefg\u0301") << "" << shortHint;
        // Each emoji takes two UTF-16 units, 16 in all, and counts as one character, which gives
        // exactly the eight needed.
        QTest::newRow("eight emoji") << QStringLiteral(
            "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600")
                                     << ""
                                     << "";
        // Three people joined by two zero-width joiners make one character: 6 + 1 = 7, although
        // the text has 6 + 8 = 14 units.
        QTest::newRow("family emoji counts once")
            << QStringLiteral("abcdef\U0001F468\u200D\U0001F469\u200D\U0001F467") << "" << shortHint;
        // The same word with its accent stored in one code point or in two: 9 units against 10.
        // They must match, so a plain comparison of units is not enough.
        QTest::newRow("precomposed matches decomposed")
            << QStringLiteral("caf\u00e9-pass") << QStringLiteral("cafe\u0301-pass") << "";
        QTest::newRow("case matters") << "Password1"
                                      << "password1" << mismatch;
    }
    void hint()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, hint);
        // No message and an empty message look alike here; the rows write both as "".
        QCOMPARE(PasswordRules::validationMessage(password, confirm).value_or(QString()), hint);
        // The forms' buttons are ready exactly when nothing is wrong and something is confirmed.
        QCOMPARE(PasswordRules::isReady(password, confirm),
                 hint.isEmpty() && !password.isEmpty() && !confirm.isEmpty());
    }

    // Descriptions as they may come from the server or the network, each with the sentence it must
    // become.
    void failure_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        const QString security
            = QStringLiteral("For security, sign out and use \u201cForgot password\u201d to reset it.");
        const QString same = QStringLiteral("That\u2019s already your password. Choose a different one.");
        const QString stronger = QStringLiteral("Choose a stronger password.");
        const QString offline = QStringLiteral("No connection. Check your internet and try again.");
        const QString other = QStringLiteral("Couldn\u2019t update your password. Please try again.");
        QTest::newRow("reauthentication")
            << "400 reauthentication_needed: Password update requires reauthentication" << security;
        // Also mentions the network, so it shows that the security sentence is chosen before the
        // offline one, and that case is ignored.
        QTest::newRow("nonce, capital N, with network") << "Nonce missing after a network hiccup" << security;
        QTest::newRow("different") << "New password should be different from the old password." << same;
        // Fits both "same password" and "weak"; the sentence about the same password has to win.
        QTest::newRow("same and password before weak") << "Same password is too weak" << same;
        // The word "same" is not enough without "password", so this falls through to the general
        // sentence.
        QTest::newRow("same without password") << "the same thing happened" << other;
        QTest::newRow("weak") << "weak_password" << stronger;
        // Contains neither "weak" nor "strong"; the requirement of a minimum length must lead to
        // the same advice.
        QTest::newRow("at least") << "Password should be at least 6 characters." << stronger;
        QTest::newRow("connection lost") << "The network connection was lost." << offline;
        QTest::newRow("offline") << "You appear to be offline" << offline;
        QTest::newRow("empty") << "" << other;
        // A description that fits none of the cases gets the general sentence, as does an empty
        // one; the raw text is not shown.
        QTest::newRow("unknown") << "500 unexpected_failure: Database error" << other;
    }
    void failure()
    {
        QFETCH(QString, description);
        QFETCH(QString, message);
        QCOMPARE(PasswordRules::friendlyMessage(description), message);
    }
};

QTEST_GUILESS_MAIN(TestPasswordRules)
#include "tst_passwordrules.moc"
