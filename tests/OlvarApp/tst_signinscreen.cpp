/*
 * Checks the sign-in screen and its forgotten-password sheet with no network: a fake session
 * records each call as a string, and gates hold the verification and the session call until the
 * test opens or fails them. A submit therefore passes two stops, first the verification gate and
 * then the session's, and a test can look at the screen at either one. Tests wait for a call to
 * reach the session's gate before settling it, then wait for the busy state to end. The
 * table-driven tests pin the mapping from raw error texts to the sentences shown.
 */
#include "tests/OlvarApp/AccountFakes.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AuthView.h"
#include "OlvarApp/Account/ForgotPasswordView.h"
#include "OlvarApp/Services/ResetLinkGuard.h"
#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using Mode = AuthView::Mode;

// The sign-in screen and its forgotten-password sheet, offscreen, over a stand-in session.
class TestSignInScreen : public QObject
{
    Q_OBJECT

    struct Screen
    {
        // The view keeps a pointer to the session, and its factory reaches the gate through this
        // object. The view is declared last so that it is destroyed first, and a Screen must stay
        // where it was built.
        FakeAccountSession session;
        Gate verification;
        AuthView view{&session, [this] { return std::make_unique<FakeVerifier>(&verification); }};

        Screen()
        {
            // A fixed size keeps the layout, and so the saved pictures, comparable between runs.
            view.resize(960, 720);
            view.show();
        }
        // Controls are found by object name, so those names are part of what the tests rely on. An
        // unknown name gives a null pointer.
        QLineEdit *edit(const char *name) const { return view.findChild<QLineEdit *>(QLatin1String(name)); }
        QAbstractButton *button(const char *name) const
        {
            return view.findChild<QAbstractButton *>(QLatin1String(name));
        }
        AccountForm::PrimaryButton *primary() const
        {
            return view.findChild<AccountForm::PrimaryButton *>(QStringLiteral("primary"));
        }
        QLabel *error() const { return view.findChild<QLabel *>(QStringLiteral("error")); }
        void type(const QString &email, const QString &password) const
        {
            // The text goes in exactly as given, spaces included. Setting it replaces what the
            // field held.
            edit("email")->setText(email);
            edit("password")->setText(password);
        }
    };

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The settings are emptied once for the run, not before each test, so a test that depends
        // on a stored key removes it first.
        QSettings().clear();
    }
    // Runs before every data row. A warning pattern holds for one test only, so it has to be set
    // here and not in initTestCase.
    void init()
    {
        // Said by a view whose weak pointers were released once too often: the heap is already
        // damaged, and the crash comes later, somewhere else.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("shared QObject was deleted directly")));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("description");
        // 0 stands for logging in and 1 for signing up. The mode matters only to the general
        // sentence used when nothing more exact matches.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        const QString wrong = QStringLiteral("Incorrect email or password.");
        const QString offline = QStringLiteral("No connection. Check your internet and try again.");
        QTest::newRow("credentials") << "400 invalid_credentials: Invalid login credentials" << 0 << wrong;
        // The text fits two kinds of failure: the credential wording has to win over the network
        // one, and letter case must not matter.
        QTest::newRow("credential in capitals, network too") << "INVALID CREDENTIAL over the network" << 0 << wrong;
        QTest::newRow("invalid login") << "invalid login" << 1 << wrong;
        QTest::newRow("already registered")
            << "User already registered" << 1 << QStringLiteral("That email already has an account. Try logging in.");
        QTest::newRow("already been registered")
            << "has already been registered" << 0
            << QStringLiteral("That email already has an account. Try logging in.");
        // An already friendly sentence maps to itself, so passing it through the mapping again
        // does no harm.
        QTest::newRow("confirm") << "Please confirm your email, then log in." << 1
                                 << QStringLiteral("Please confirm your email, then log in.");
        QTest::newRow("email not confirmed") << "400 email_not_confirmed: Email not confirmed" << 0
                                             << QStringLiteral("Please confirm your email, then log in.");
        // The word "invalid" without "credential" or "login" is too vague to blame the password,
        // so the general log-in sentence is used.
        QTest::newRow("invalid alone falls through")
            << "invalid format" << 0 << QStringLiteral("Couldn't log in. Please try again.");
        // Here a verification that ran out of time counts as a connection problem. The
        // forgotten-password sheet maps the same text to its human-check sentence.
        QTest::newRow("verification timed out")
            << "Verification timed out. Check your connection and try again." << 0 << offline;
        QTest::newRow("refused connection")
            << "The request to /auth/v1/token failed (ConnectionRefusedError)." << 1 << offline;
        QTest::newRow("verification failed, sign-up")
            << "Verification failed (challenge-failed)." << 1
            << QStringLiteral("Couldn't create your account. Please try again.");
        // The text contains "timeout", yet the backend did answer, so it must not be reported as
        // being offline.
        QTest::newRow("captcha refusal, log-in")
            << "400 captcha_failed: captcha protection: request disallowed (human verification failed: "
               "timeout-or-duplicate)"
            << 0 << QStringLiteral("Couldn't log in. Please try again.");
        // Starts like the failed verification above, but the cause is one the user can act on, so
        // it gets its own sentence in place of the general one.
        QTest::newRow("web engine refused as root")
            << "Verification failed (the web engine cannot start as root with its sandbox on)." << 0
            << QStringLiteral("Olvar Planner can't check that you're human while it runs as root. Start it as your own "
                              "user.");
    }
    void messages()
    {
        QFETCH(QString, description);
        QFETCH(int, mode);
        QFETCH(QString, message);
        QCOMPARE(AuthView::friendlyMessage(description, mode ? Mode::SignUp : Mode::SignIn), message);
    }

    void cancellation_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("cancelled");
        // In this domain the code alone decides: 1 is a cancellation whatever the description
        // says, and the next row's code 2 is not, even though its text says "Cancelled".
        QTest::newRow("browser session, code 1") << AuthView::webAuthDomain << 1 << "whatever" << true;
        QTest::newRow("browser session, code 2 mentions cancel")
            << AuthView::webAuthDomain << 2 << "User Cancelled" << false;
        // In other domains the description decides, in any letter case. Matching on "cancel"
        // covers both "CANCELED" and "cancelled".
        QTest::newRow("other domain, cancel in any case") << "other" << 0 << "The user CANCELED it" << true;
        QTest::newRow("other domain, no cancel") << "" << 0 << "could not open the browser" << false;
    }
    void cancellation()
    {
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(bool, cancelled);
        QCOMPARE(AuthView::isWebAuthCancellation(domain, code, description), cancelled);
    }

    void submitNeedsAnAddressAndSixCharacters_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ready");
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("no dot") << "me@example"
                                << "secret" << false;
        // The length limit is tested on both sides: five characters are refused here and six
        // accepted in the next row.
        QTest::newRow("five characters") << "me@example.com"
                                         << "12345" << false;
        QTest::newRow("six characters") << "me@example.com"
                                        << "123456" << true;
        // The address check asks only for an "@" and a dot somewhere, so ".me@ " passes, and six
        // spaces count as six characters because nothing is trimmed.
        QTest::newRow("characters anywhere, untrimmed") << ".me@ "
                                                        << "      " << true;
    }
    void submitNeedsAnAddressAndSixCharacters()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, ready);
        Screen s;
        s.type(email, password);
        QCOMPARE(s.view.canSubmit(), ready);
        // The button has to agree with canSubmit() both in being enabled and in how it is drawn,
        // full when ready and at 0.55 when not.
        QCOMPARE(s.primary()->isEnabled(), ready);
        QCOMPARE(s.primary()->drawnOpacity(), ready ? 1.0 : 0.55);
        // Return follows the same rule as the button. In a ready row the view stays busy, since
        // nothing opens the verification gate.
        QTest::keyClick(s.edit("password"), Qt::Key_Return);
        QCOMPARE(s.view.isBusy(), ready);
    }

    void aSignInVerifiesThenUsesWhatTheFieldsHoldThen()
    {
        Screen s;
        s.type(QStringLiteral("me@example.com"), QStringLiteral("first!"));
        s.primary()->click();
        QVERIFY(s.view.isBusy());
        QVERIFY(s.primary()->isBusy());
        // A busy button keeps its full opacity; only one waiting for valid entries is dimmed.
        QCOMPARE(s.primary()->drawnOpacity(), 1.0);
        QVERIFY(!s.button("apple")->isEnabled());
        QVERIFY(!s.button("google")->isEnabled());
        // Leaving for the other mode or the reset sheet stays possible during an attempt, while
        // starting a browser sign-in does not.
        QVERIFY(s.button("forgot")->isEnabled());
        QVERIFY(s.button("switchMode")->isEnabled());
        savePicture(&s.view, QStringLiteral("signin-busy"));

        // The fields stay editable while the verification runs.
        s.edit("password")->setText(QStringLiteral("second!"));
        s.verification.open(QStringLiteral("token-1"));
        // The record holds address, password and token in that order. "second!" shows that the
        // fields are read after the verification, not at the click, when they held "first!".
        QTRY_COMPARE(s.session.calls, QStringList{QStringLiteral("signIn me@example.com second! token-1")});
        s.session.gate.fail(QStringLiteral("400 invalid_credentials: Invalid login credentials"));
        QTRY_VERIFY(!s.view.isBusy());
        QCOMPARE(s.view.errorText(), std::optional<QString>(QStringLiteral("Incorrect email or password.")));
        QVERIFY(s.error()->isVisible());
        // Plain text keeps markup in an error from being rendered.
        QCOMPARE(s.error()->textFormat(), Qt::PlainText);
        // The entries stay for a retry.
        QCOMPARE(s.edit("email")->text(), QStringLiteral("me@example.com"));
        QVERIFY(s.primary()->isEnabled());
    }

    void theScreenGoesAfterASignInThatWentThrough()
    {
        // Once signed in, the root view deletes the screen, its session and its verifier factory.
        auto *s = new Screen;
        // Becomes null when the view is destroyed, which the check after the deletion uses.
        QPointer<AuthView> view(&s->view);
        s->type(QStringLiteral("me@example.com"), QStringLiteral("secret-1"));
        s->primary()->click();
        s->verification.open(QStringLiteral("token-1"));
        // Makes sure the sign-in has got past the verification and is held in the session before
        // its gate is opened.
        QTRY_VERIFY(s->session.gate.isWaiting());
        s->session.gate.open();
        QTRY_VERIFY(!s->view.isBusy());
        QVERIFY(!s->view.errorText());
        delete s;
        QVERIFY(!view);
        // Whatever the sign-in left queued runs against nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Processing events does not by itself carry out deferred deletions, so those are sent
        // separately first.
        QCoreApplication::processEvents();
    }

    void aFailedVerificationShowsTheMappedSentence()
    {
        Screen s;
        s.button("switchMode")->click();
        s.type(QStringLiteral("new@example.com"), QStringLiteral("secret-1"));
        s.primary()->click();
        s.verification.fail(QStringLiteral("challenge-failed"));
        QTRY_VERIFY(!s.view.isBusy());
        // A failed verification ends the attempt before the session is called at all.
        QVERIFY(s.session.calls.isEmpty());
        QCOMPARE(s.view.errorText(),
                 std::optional<QString>(QStringLiteral("Couldn't create your account. Please try again.")));
    }

    void signUpSaysWhyItWaitsAndAnUnconfirmedAddressIsANote()
    {
        Screen s;
        s.button("switchMode")->click();
        // Gives the button's top edge in the view's coordinates, so positions taken before and
        // after a message can be compared.
        const auto topOfPrimary = [&s] {
            QCoreApplication::sendPostedEvents(); // the layout settles after a row comes or goes
            return s.primary()->mapTo(&s.view, QPoint()).y();
        };
        const int primaryTop = topOfPrimary();
        s.type(QStringLiteral("new@example.com"), QStringLiteral("abc"));
        QVERIFY(!s.primary()->isEnabled());
        // The hint for a short password may appear with a delay, so the test polls for it.
        QTRY_VERIFY(s.error()->isVisible());
        QCOMPARE(s.error()->text(), QStringLiteral("Use at least 6 characters."));
        QCOMPARE(s.error()->palette().color(QPalette::WindowText), oColor(OColors::inkTertiary));
        // The hint uses the error label but is not an error. Colour tells the cases apart:
        // tertiary ink for this hint, secondary for the confirmation note and the high-priority
        // colour for a real failure.
        QVERIFY(!s.view.errorText());
        // Logging in states no rule of its own.
        s.button("switchMode")->click();
        QVERIFY(!s.error()->isVisible());
        s.button("switchMode")->click();
        // The sixth character meets the rule, and the hint must be gone at once, without polling.
        s.edit("password")->setText(QStringLiteral("abcdef"));
        QVERIFY(!s.error()->isVisible());
        QCOMPARE(topOfPrimary(), primaryTop);

        s.primary()->click();
        s.verification.open(QStringLiteral("tok"));
        QTRY_VERIFY(s.session.gate.isWaiting());
        s.session.gate.fail(QStringLiteral("400 email_not_confirmed: Email not confirmed"));
        QTRY_VERIFY(!s.view.isBusy());
        // The backend's raw text is replaced by the shared sentence, which is also what marks the
        // message as a note and not a failure.
        QCOMPARE(s.view.errorText(), std::optional<QString>(AuthView::confirmEmailMessage()));
        QVERIFY(s.error()->isVisible());
        QCOMPARE(s.error()->palette().color(QPalette::WindowText), oColor(OColors::inkSecondary));
        // The message takes the room kept for it: the form does not move.
        QCOMPARE(topOfPrimary(), primaryTop);
        QTest::qWait(300); // past the fades
        savePicture(&s.view, QStringLiteral("signup-confirm-email"));

        // A second attempt on the same screen, with the same gates, shows that the colour follows
        // the latest message.
        s.primary()->click();
        s.verification.open(QStringLiteral("tok"));
        QTRY_VERIFY(s.session.gate.isWaiting());
        s.session.gate.fail(QStringLiteral("500 unexpected_failure"));
        QTRY_VERIFY(!s.view.isBusy());
        // An unknown failure after the note has to turn the label back to the error colour.
        QCOMPARE(s.error()->palette().color(QPalette::WindowText), oColor(OColors::priorityHigh));
    }

    // The local backend sends no mail: the note says where the link is instead.
    void aLocalBackendSaysWhereTheConfirmationMailIs_data() { appearanceRows(); }
    void aLocalBackendSaysWhereTheConfirmationMailIs()
    {
        QFETCH(QString, appearance);
        Theme::instance().setMode(appearance == QLatin1String("dark") ? Theme::Mode::Dark : Theme::Mode::Light);
        const QString hint = QStringLiteral("The local backend sends no mail. To see the link, run "
                                            "“scripts/local-backend.sh mail”, or open the newest file in "
                                            "~/.local/share/olvar-planner/local-backend/data/mail.");
        Screen s;
        // Set before the attempt; it is added only to the confirmation note, on a line of its own.
        s.view.setMailHint(hint);
        s.button("switchMode")->click();
        s.type(QStringLiteral("new@example.com"), QStringLiteral("secret-1"));
        s.primary()->click();
        s.verification.open(QStringLiteral("tok"));
        QTRY_VERIFY(s.session.gate.isWaiting());
        s.session.gate.fail(QStringLiteral("400 email_not_confirmed: Email not confirmed"));
        QTRY_VERIFY(!s.view.isBusy());
        // The full text is the usual sentence, a line break and then the hint.
        QCOMPARE(s.view.errorText(), std::optional<QString>(AuthView::confirmEmailMessage() + u'\n' + hint));
        QCOMPARE(s.error()->text(), *s.view.errorText());
        QCOMPARE(s.error()->palette().color(QPalette::WindowText), oColor(OColors::inkSecondary));
        // Every word of it in view, none cut off at the column's edge.
        QVERIFY(s.error()->height() >= s.error()->heightForWidth(s.error()->width()));
        QTest::qWait(300);
        savePicture(&s.view, QStringLiteral("signup-local-mail-") + appearance);
        // Any other refusal says nothing of mail.
        s.primary()->click();
        s.verification.open(QStringLiteral("tok"));
        QTRY_VERIFY(s.session.gate.isWaiting());
        s.session.gate.fail(QStringLiteral("User already registered"));
        QTRY_VERIFY(!s.view.isBusy());
        // The hint contains "mail." but the sentence for a registered address has only "email "
        // followed by a space, so this finds the hint and not the word "email".
        QVERIFY(!s.view.errorText()->contains(QStringLiteral("mail.")));
        // The theme is one object for the whole process, so the light mode is put back for the
        // tests that follow.
        Theme::instance().setMode(Theme::Mode::Light);
    }

    void switchingModeKeepsTheEntriesAndFades()
    {
        Screen s;
        s.type(QStringLiteral("me@example.com"), QStringLiteral("secret-1"));
        // Puts an error on the screen first, so that the switch can be seen to clear it.
        s.session.reportBrowserError(QStringLiteral("Couldn't finish signing in. Please try again."));
        QVERIFY(s.view.errorText());
        s.button("switchMode")->click();
        QCOMPARE(s.view.mode(), Mode::SignUp);
        QVERIFY(!s.view.errorText());
        QCOMPARE(s.edit("email")->text(), QStringLiteral("me@example.com"));
        QCOMPARE(s.edit("password")->text(), QStringLiteral("secret-1"));
        QVERIFY(!s.button("forgot")->isVisible());
        QCOMPARE(s.primary()->text(), QStringLiteral("Create account"));
        // The switch button names the mode it leads to, so while signing up it reads "Log in".
        QCOMPARE(s.button("switchMode")->text(), QStringLiteral("Log in"));

        // The form fades in over 0.2 seconds and ends fully opaque, with no effect left behind.
        auto *fade = s.view.findChild<QPropertyAnimation *>(QStringLiteral("modeFade"));
        // The animation can be found by name only while it exists, so finding it now shows that
        // the fade has started.
        QVERIFY(fade);
        QCOMPARE(fade->duration(), 200);
        QCOMPARE(fade->easingCurve().type(), QEasingCurve::InOutQuad);
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(fade->targetObject());
        // No events have been processed since the click, so the form is still short of full
        // opacity.
        QVERIFY(effect && effect->opacity() < 1.0);
        // Its disappearance marks the end of the fade. The limit of 2 seconds is ten times its 200
        // ms length.
        QTRY_VERIFY_WITH_TIMEOUT(!s.view.findChild<QPropertyAnimation *>(QStringLiteral("modeFade")), 2000);
        savePicture(&s.view, QStringLiteral("signup"));

        s.button("switchMode")->click();
        QCOMPARE(s.view.mode(), Mode::SignIn);
        QVERIFY(s.button("forgot")->isVisible());
        QCOMPARE(s.primary()->text(), QStringLiteral("Log in"));
    }

    void browserButtons_data()
    {
        QTest::addColumn<QString>("which");
        // An empty failure means that the gate is opened and the browser took over. An empty
        // message means that no error may be shown.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("apple fails") << "apple"
                                     << "could not open the browser"
                                     << QStringLiteral("Couldn't sign in with Apple. Please try again.");
        QTest::newRow("google fails") << "google"
                                      << "no address"
                                      << QStringLiteral("Couldn't sign in with Google. Please try again.");
        // A cancellation is the user's own choice, so the attempt ends without a message.
        QTest::newRow("google cancelled") << "google"
                                          << "The user cancelled."
                                          << "";
        QTest::newRow("apple handed over") << "apple"
                                           << ""
                                           << "";
    }
    void browserButtons()
    {
        QFETCH(QString, which);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        Screen s;
        // The entries are valid, so the log-in button can only be disabled below because of the
        // browser attempt.
        s.type(QStringLiteral("me@example.com"), QStringLiteral("secret-1"));
        s.button(which.toLatin1().constData())->click();
        // The call is recorded straight after the click while the verification gate is still shut:
        // the browser buttons do not wait for a human check.
        QCOMPARE(s.session.calls, QStringList{which});
        QVERIFY(s.view.isBusy());
        QVERIFY(!s.primary()->isEnabled());
        if (failure.isEmpty())
            s.session.gate.open();
        else
            s.session.gate.fail(failure);
        QTRY_VERIFY(!s.view.isBusy());
        QCOMPARE(s.view.errorText().value_or(QString()), message);
        // Both buttons come back after every outcome, not just the one that was clicked.
        QVERIFY(s.button("apple")->isEnabled() && s.button("google")->isEnabled());
    }

    void browserErrorsShowOnlyWhenANewOneArrives()
    {
        Screen s;
        // A report without a message must leave the screen without an error.
        s.session.reportBrowserError(std::nullopt);
        QVERIFY(!s.view.errorText());
        s.session.reportBrowserError(QStringLiteral("<b>Couldn't finish signing in.</b>"));
        // The tags are kept as they came and shown as characters, because the label takes plain
        // text.
        QCOMPARE(s.view.errorText(), std::optional<QString>(QStringLiteral("<b>Couldn't finish signing in.</b>")));
        QCOMPARE(s.error()->textFormat(), Qt::PlainText);
    }

    void signOutNoticeLeadsTheForm()
    {
        {
            // The first screen, built with no notice recorded, shows that the panel is absent by
            // default. Its scope ends before the notice is recorded.
            Screen s;
            QVERIFY(!s.view.findChild<QWidget *>(QStringLiteral("signOutNotice")));
        }
        // Recorded before the second screen is built, so that the new form opens with it.
        SignOutNotice::record(SignOutReason::ServerRevoked, {});
        Screen s;
        QVERIFY(s.view.findChild<QWidget *>(QStringLiteral("signOutNotice")));
        savePicture(&s.view, QStringLiteral("signin-notice"));
        // Removes the recorded notice, which would otherwise lead the form in later tests too.
        SignOutNotice::clear();
    }

    void pictures_data() { appearanceRows(); }
    void pictures()
    {
        QFETCH(QString, appearance);
        Theme::instance().setMode(appearance == QLatin1String("dark") ? Theme::Mode::Dark : Theme::Mode::Light);
        Screen s;
        s.type(QStringLiteral("me@example.com"), QStringLiteral("secret-1"));
        s.primary()->click();
        s.verification.open(QStringLiteral("t"));
        QTRY_VERIFY(s.session.gate.isWaiting());
        // Gives the form an error to show, so that the picture includes the message.
        s.session.gate.fail(QStringLiteral("offline"));
        QTRY_VERIFY(!s.view.isBusy());
        // Lets the fades finish, so the picture is not taken halfway through one.
        QTest::qWait(300);
        savePicture(&s.view, QStringLiteral("signin-") + appearance);
        s.button("forgot")->click();
        ForgotPasswordView *sheet = s.view.forgotSheet();
        QVERIFY(sheet);
        QTest::qWait(50);
        savePicture(sheet, QStringLiteral("forgot-password-") + appearance);
        // Closes the sheet before its parent view is destroyed at the end of the row.
        sheet->reject();
        Theme::instance().setMode(Theme::Mode::Light);
    }

    void forgotMessages_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        // This sheet's sentences use the curly apostrophe and the sign-in form's the straight one.
        // The comparison is exact, so the two cannot be swapped.
        const QString human = QStringLiteral("Couldn\u2019t verify you\u2019re human. Please try again.");
        // The human check wins over the network wording when a text mentions both.
        QTest::newRow("captcha and network") << "captcha failed, network too" << human;
        QTest::newRow("verification timed out")
            << "Verification timed out. Check your connection and try again." << human;
        QTest::newRow("limit in capitals")
            << "Email LIMIT exceeded" << QStringLiteral("Too many attempts. Please wait a moment and try again.");
        // The telling words sit inside an error code joined by underscores, so whole-word matching
        // would miss them.
        QTest::newRow("rate inside a word") << "429 over_email_send_rate_limit: For security purposes"
                                            << QStringLiteral("Too many attempts. Please wait a moment and try again.");
        QTest::newRow("offline") << "offline" << QStringLiteral("No connection. Check your internet and try again.");
        QTest::newRow("unknown") << "500 unexpected_failure"
                                 << QStringLiteral("Couldn\u2019t send the reset email. Please try again.");
    }
    void forgotMessages()
    {
        QFETCH(QString, description);
        QFETCH(QString, message);
        QCOMPARE(ForgotPasswordView::friendlyMessage(description), message);
    }

    void forgotSheetSendsTheTrimmedAddress()
    {
        Screen s;
        // The surrounding spaces are there to show where the address is trimmed: in the request,
        // but neither in the field nor in the confirmation.
        s.edit("email")->setText(QStringLiteral("  me@example.com "));
        s.button("forgot")->click();
        ForgotPasswordView *sheet = s.view.forgotSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->emailField()->text(), QStringLiteral("  me@example.com "));
        auto *send = sheet->findChild<AccountForm::PrimaryButton *>(QStringLiteral("send"));
        auto *close = sheet->findChild<QAbstractButton *>(QStringLiteral("close"));
        // Removes any earlier request, so the later checks see only what this one records.
        QSettings().remove(QLatin1String(ResetLinkGuard::requestedAtKey));
        send->click();
        QVERIFY(sheet->isBusy() && send->isBusy());
        // A second submit during the first must do nothing. The single entry in the call list
        // below confirms it.
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        QVERIFY(close->isEnabled());
        QCOMPARE(close->text(), QStringLiteral("Cancel"));
        s.verification.open(QStringLiteral("tok"));
        // The brackets in the record make the trimming visible: no space is left on either side of
        // the address.
        QTRY_COMPARE(s.session.calls, QStringList{QStringLiteral("reset [me@example.com] tok")});
        // The call has reached the session but not succeeded, and a request is recorded only once
        // it has.
        QVERIFY(!ResetLinkGuard::wasRequestedRecently());
        s.session.gate.open();
        QTRY_VERIFY(sheet->isSent());
        // The link this e-mail carries is this application's own request.
        QVERIFY(ResetLinkGuard::wasRequestedRecently());
        QCOMPARE(close->text(), QStringLiteral("Done"));
        // The address appears as typed: its two leading spaces follow the sentence's own, making
        // three, and its trailing one comes before the full stop.
        QCOMPARE(
            sheet->findChild<QLabel *>(QStringLiteral("sentTo"))->text(),
            QStringLiteral("We sent a reset link to   me@example.com . Open it on this device to set a new password."));
        savePicture(sheet, QStringLiteral("forgot-password-sent"));

        // Sending again only brings the form back with the address kept. The call count of 1 shows
        // that nothing goes out until the user submits.
        sheet->findChild<QAbstractButton *>(QStringLiteral("sendAgain"))->click();
        QVERIFY(!sheet->isSent());
        QVERIFY(!sheet->errorText());
        QCOMPARE(close->text(), QStringLiteral("Cancel"));
        QCOMPARE(sheet->emailField()->text(), QStringLiteral("  me@example.com "));
        QCOMPARE(s.session.calls.size(), 1);

        // Without a dot the sheet sends nothing.
        sheet->emailField()->setText(QStringLiteral("me@example"));
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->drawnOpacity(), 0.55);
        // Return must respect the same rule as the disabled button.
        QTest::keyClick(sheet->emailField(), Qt::Key_Return);
        QVERIFY(!sheet->isBusy());
    }

    void forgotSheetOpensFocusedWhenEmpty()
    {
        Screen s;
        // A widget gets keyboard focus only in an active window, so the test activates the view
        // and then the sheet itself.
        QApplication::setActiveWindow(&s.view);
        s.button("forgot")->click();
        ForgotPasswordView *sheet = s.view.forgotSheet();
        QVERIFY(sheet);
        QApplication::setActiveWindow(sheet);
        // The address field was left empty, so the sheet puts the cursor there. Focus arrives
        // through events, hence the polling.
        QTRY_VERIFY(sheet->emailField()->hasFocus());
        sheet->reject();
    }
};

// Builds the application object that widgets need and runs the private slots as tests. The include
// after it supplies the meta-object code for the class defined in this source.
QTEST_MAIN(TestSignInScreen)
#include "tst_signinscreen.moc"
