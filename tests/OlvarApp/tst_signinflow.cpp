/*
 * Takes one account through its whole life against the local backend, driving the real widgets and
 * reading the e-mailed links from the mail sink. The steps form a chain: each password set is the
 * one the next step relies on, and the session left by one block is where the following block
 * starts. Views are built in their own scopes over a shared session, so each screen is gone before
 * the next opens while the session state carries on. Network steps are awaited by polling a busy
 * flag or the session state for up to 20 seconds.
 */
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarApp/AccountFakes.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/AuthView.h"
#include "OlvarApp/Account/ChangePasswordSheet.h"
#include "OlvarApp/Account/DeleteAccountSheet.h"
#include "OlvarApp/Account/ForgotPasswordView.h"
#include "OlvarApp/Account/NewPasswordFields.h"
#include "OlvarApp/Account/SetNewPasswordView.h"
#include "OlvarApp/Shell/AccountActions.h"
#include "tests/Support/LocalHumanCheck.h"

#include <QLineEdit>
#include <QTest>

using namespace AuthSessionHarness;

namespace {

// The widget's own exchange with the local verification stand-in, without a web page: the site
// key that always passes answers with a fresh token.
class LocalWidgetVerifier : public HumanVerifier
{
public:
    // The parameter is ignored. Nothing in the body is awaited, so the task is already finished
    // when the caller receives it.
    QCoro::Task<QString> solve(double) override
    {
        const QString token = LocalHumanCheck::token(BackendFixture::info().url);
        // Thrown inside a coroutine, this reaches the caller when it awaits the task, not at the
        // call itself.
        if (token.isEmpty())
            throw TurnstileError::failed(QStringLiteral("no token"));
        co_return token;
    }
};

HumanVerifierFactory localVerifier()
{
    // Each call of the factory builds a new verifier and hands over its ownership.
    return [] { return std::make_unique<LocalWidgetVerifier>(); };
}

// Fetches the link from the newest recovery step and returns where it redirects, without following
// it. Any status other than 303 gives an empty string, which the caller then fails to handle as a
// reset link.
QString resetCallback(const QString &email)
{
    const QJsonObject mail = mailTo(email, QStringLiteral("recovery"));
    const BackendFixture::Reply verify = BackendFixture::request("GET", mail.value(QLatin1String("link")).toString());
    return verify.status == 303 ? QString::fromUtf8(verify.header("Location")) : QString();
}

} // namespace

// The account screens end to end over the local backend: each step typed into the screen that
// owns it, every e-mail step verified as human through the local stand-in.
class TestSignInFlow : public QObject
{
    Q_OBJECT

    static void signInThroughTheScreen(AuthView &view, const QString &email, const QString &password)
    {
        // Presses the button of whichever mode the view is in, so the same steps serve sign-up and
        // log-in.
        view.findChild<QLineEdit *>(QStringLiteral("email"))->setText(email);
        view.findChild<QLineEdit *>(QStringLiteral("password"))->setText(password);
        view.findChild<AccountForm::PrimaryButton *>(QStringLiteral("primary"))->click();
        // Waits only for the attempt to end, whether it worked or not. The caller has to check the
        // error text or the session state.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isBusy(), 20000);
    }

private slots:
    void initTestCase() { isolateProcess(); }

    void aNewAccountFromSignUpToDeletion()
    {
        const QString email = BackendFixture::uniqueEmail(QStringLiteral("screens"));
        Session s;
        SessionAccount account(s.session.get());

        // Sign-up: the address still needs confirming, so the screen says so and nobody is signed in.
        {
            AuthView view(&account, localVerifier());
            view.show();
            // The view opens for logging in, so one switch is needed before the shared helper
            // submits a sign-up.
            view.switchMode();
            signInThroughTheScreen(view, email, QStringLiteral("first password"));
            QCOMPARE(view.errorText(),
                     std::optional<QString>(QStringLiteral("Please confirm your email, then log in.")));
            QVERIFY(!s->state().isSignedIn());
        }
        const QJsonObject confirmation = mailTo(email, QStringLiteral("signup"));
        // Opening the link confirms the address. Without it the right password below would still
        // be refused.
        QCOMPARE(BackendFixture::request("GET", confirmation.value(QLatin1String("link")).toString()).status, 303);

        // A wrong password, then the right one, typed where the failure left the keyboard.
        {
            AuthView view(&account, localVerifier());
            view.show();
            signInThroughTheScreen(view, email, QStringLiteral("not my password"));
            QCOMPARE(view.errorText(), std::optional<QString>(QStringLiteral("Incorrect email or password.")));
            auto *password = view.findChild<QLineEdit *>(QStringLiteral("password"));
            QCOMPARE(view.focusWidget(), password);
            password->setText(QStringLiteral("first password"));
            QTest::keyClick(password, Qt::Key_Return);
            // Shows that Return started a submit. Without this check an idle view would pass the
            // next wait at once.
            QVERIFY(view.isBusy());
            QTRY_VERIFY_WITH_TIMEOUT(!view.isBusy(), 20000);
            QVERIFY(!view.errorText());
            QVERIFY(s->state().isSignedIn());
        }
        await(s->signOut());

        // A forgotten password, through the mail sink, to a new one.
        {
            AuthView view(&account, localVerifier());
            view.show();
            // Only the address is filled in: the sheet takes it over from this field when it
            // opens.
            view.findChild<QLineEdit *>(QStringLiteral("email"))->setText(email);
            view.openForgotPassword();
            ForgotPasswordView *sheet = view.forgotSheet();
            sheet->findChild<AccountForm::PrimaryButton *>(QStringLiteral("send"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->isBusy(), 20000);
            QVERIFY2(sheet->isSent(), qPrintable(sheet->errorText().value_or(QString())));
        }
        const QString link = resetCallback(email);
        // The link is handed to the session directly, as no browser is involved. It must leave the
        // session in the resetting state, from which the form below leads to a signed-in one.
        QVERIFY(await(s->handlePasswordResetLink(QUrl(link))));
        QCOMPARE(s->state(), AuthSessionState::resettingPassword());
        {
            SetNewPasswordView form(&account);
            form.show();
            form.fields()->passwordField()->setText(QStringLiteral("second password"));
            form.fields()->confirmField()->setText(QStringLiteral("second password"));
            form.updatePassword();
            QTRY_VERIFY_WITH_TIMEOUT(s->state().isSignedIn(), 20000);
        }

        // The password changed from the settings, with the user staying signed in.
        {
            ChangePasswordSheet sheet(&account);
            sheet.show();
            sheet.fields()->passwordField()->setText(QStringLiteral("third password"));
            sheet.fields()->confirmField()->setText(QStringLiteral("third password"));
            sheet.updatePassword();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.fields()->isBusy(), 20000);
            // The end of the busy state alone doesn't tell success from refusal, so a failure here
            // prints the message shown.
            QVERIFY2(sheet.isDone(), qPrintable(sheet.fields()->shownMessage().value_or(QString())));
            QVERIFY(s->state().isSignedIn());
        }
        {
            // A second, separate session proves that the backend accepts the third password, while
            // the first stays signed in for the deletion below.
            Session other;
            SessionAccount otherAccount(other.session.get());
            AuthView view(&otherAccount, localVerifier());
            view.show();
            signInThroughTheScreen(view, email, QStringLiteral("third password"));
            QVERIFY(other->state().isSignedIn());
            await(other->signOut());
        }

        // The account deleted from its sheet: the session ends and the account is gone.
        int closes = 0;
        // The sheet's callbacks hold this raw pointer and a reference to the counter. Both the
        // session and the counter are declared before the sheet, so they outlive it.
        AuthSession *session = s.session.get();
        DeleteAccountSheet sheet(
            email,
            [session]() -> QCoro::Task<std::optional<QString>> {
                return AccountActions::deleteAccount(
                    [session]() -> QCoro::Task<void> { co_await session->deleteAccount(); });
            },
            [&closes] { ++closes; });
        sheet.show();
        sheet.findChild<QAbstractButton *>(QStringLiteral("acknowledge"))->click();
        // The deletion is started only after the box is ticked and the word typed.
        sheet.confirmField()->setText(QStringLiteral("delete"));
        sheet.startDeletion();
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 20000);
        QCOMPARE(s->state(), AuthSessionState::signedOut());
        // Asks the database itself, since a signed-out session alone would not prove that the row
        // is gone. The count comes back as text.
        QCOMPARE(BackendFixture::sql("SELECT count(*) FROM auth.users WHERE lower(email) = lower($1)", {email.toUtf8()})
                     .first()
                     .first(),
                 QStringLiteral("0"));
    }
};

QTEST_MAIN(TestSignInFlow)
#include "tst_signinflow.moc"
