#include "tests/OlvarApp/AccountFakes.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/ChangePasswordSheet.h"
#include "OlvarApp/Account/DeleteAccountSheet.h"
#include "OlvarApp/Account/NewPasswordFields.h"
#include "OlvarApp/Account/SetNewPasswordView.h"
#include "OlvarUI/Components/TextRuns.h"
#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Theme/Theme.h"

#include "tests/OlvarUI/Pictures.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The set-new-password form, the change-password sheet and the delete-account sheet, offscreen.
class TestAccountSheets : public QObject
{
    Q_OBJECT

    static void type(NewPasswordFields *fields, const QString &password, const QString &confirm)
    {
        fields->passwordField()->setText(password);
        fields->confirmField()->setText(confirm);
    }
    static QLabel *message(NewPasswordFields *fields) { return fields->findChild<QLabel *>(QStringLiteral("message")); }

    // A delete sheet whose deletion waits at a gate and answers what the test says.
    struct DeleteFixture
    {
        Gate gate;
        int deletions = 0;
        int closes = 0;
        DeleteAccountSheet sheet{std::optional<QString>(QStringLiteral("me@example.com")),
                                 [this]() -> QCoro::Task<std::optional<QString>> {
                                     ++deletions;
                                     const QString answer = co_await gate.pass();
                                     std::optional<QString> failure;
                                     if (!answer.isEmpty())
                                         failure = answer;
                                     co_return failure;
                                 },
                                 [this] { ++closes; }};
        DeleteFixture() { sheet.show(); }
        void ready(const QString &word)
        {
            if (!sheet.isAcknowledged())
                sheet.findChild<QAbstractButton *>(QStringLiteral("acknowledge"))->click();
            sheet.confirmField()->setText(word);
        }
    };

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void newPasswordFormFollowsTheRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("ready");
        QTest::newRow("empty") << ""
                               << ""
                               << "" << false;
        QTest::newRow("seven") << "1234567"
                               << ""
                               << "Use at least 8 characters." << false;
        QTest::newRow("eight, unconfirmed") << "12345678"
                                            << ""
                                            << "" << false;
        QTest::newRow("eight, different") << "12345678"
                                          << "12345679" << QStringLiteral("Passwords don\u2019t match.") << false;
        QTest::newRow("trailing space differs")
            << "12345678"
            << "12345678 " << QStringLiteral("Passwords don\u2019t match.") << false;
        QTest::newRow("matching") << "12345678"
                                  << "12345678"
                                  << "" << true;
    }
    void newPasswordFormFollowsTheRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, hint);
        QFETCH(bool, ready);
        FakeAccountSession session;
        SetNewPasswordView view(&session);
        view.show();
        NewPasswordFields *fields = view.fields();
        type(fields, password, confirm);
        QCOMPARE(fields->shownMessage().value_or(QString()), hint);
        QCOMPARE(message(fields)->isVisibleTo(&view), !hint.isEmpty());
        QCOMPARE(fields->button()->isEnabled(), ready);
        QCOMPARE(fields->button()->drawnOpacity(), ready ? 1.0 : 0.55);
        // Return in the first field only moves on; in the second it starts an update when ready.
        QTest::keyClick(fields->passwordField(), Qt::Key_Return);
        QVERIFY(!fields->isBusy());
        QTest::keyClick(fields->confirmField(), Qt::Key_Return);
        QCOMPARE(fields->isBusy(), ready);
        QCOMPARE(session.calls.size(), ready ? 1 : 0);
    }

    void newPasswordFailureStaysUntilTheNextAttempt()
    {
        FakeAccountSession session;
        SetNewPasswordView view(&session);
        view.resize(960, 720);
        view.show();
        NewPasswordFields *fields = view.fields();
        type(fields, QStringLiteral("12345678"), QStringLiteral("12345678"));
        fields->button()->click();
        QVERIFY(fields->isBusy());
        QCOMPARE(session.calls, QStringList{QStringLiteral("update 12345678")});
        // A second start while busy does nothing.
        QTest::keyClick(fields->confirmField(), Qt::Key_Return);
        QCOMPARE(session.calls.size(), 1);
        session.gate.fail(QStringLiteral("Nonce is missing"));
        QTRY_VERIFY(!fields->isBusy());
        const QString security
            = QStringLiteral("For security, sign out and use \u201cForgot password\u201d to reset it.");
        QCOMPARE(fields->shownMessage(), std::optional<QString>(security));
        QVERIFY(fields->showsFailure());
        fields->confirmField()->setText(QStringLiteral("1234"));
        QCOMPARE(fields->shownMessage(), std::optional<QString>(security));
        QTest::qWait(250);
        savePicture(&view, QStringLiteral("set-new-password-failed"));

        // Success keeps the spinner until the root view replaces the form.
        fields->confirmField()->setText(QStringLiteral("12345678"));
        fields->button()->click();
        QVERIFY(!fields->shownMessage());
        session.gate.open();
        QTRY_VERIFY(!session.gate.isWaiting());
        QTest::qWait(20);
        QVERIFY(fields->isBusy());
        QVERIFY(fields->password().isEmpty());
    }

    void cancellingTheRecoveryIsTheUsersOwnSignOut()
    {
        FakeAccountSession session;
        SetNewPasswordView view(&session);
        view.show();
        type(view.fields(), QStringLiteral("12345678"), QStringLiteral("12345678"));
        view.fields()->button()->click();
        QAbstractButton *cancel = view.findChild<QAbstractButton *>(QStringLiteral("cancel"));
        QVERIFY(cancel->isEnabled());
        cancel->click();
        QCOMPARE(session.calls.last(), QStringLiteral("signOut"));
        QVERIFY(SignOutNotice::takeUserInitiated());
    }

    void changePasswordBlocksClosingWhileBusy()
    {
        FakeAccountSession session;
        ChangePasswordSheet sheet(&session);
        sheet.show();
        QTRY_VERIFY(sheet.fields()->passwordField()->hasFocus() || !sheet.isActiveWindow());
        type(sheet.fields(), QStringLiteral("new password"), QStringLiteral("new password"));
        sheet.fields()->button()->click();
        QVERIFY(sheet.fields()->isBusy());
        QVERIFY(!sheet.closeButton()->isEnabled());
        sheet.reject();
        QVERIFY(sheet.isVisible());
        QVERIFY(!sheet.close());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(sheet.isVisible());

        session.gate.fail(QStringLiteral("The network connection was lost."));
        QTRY_VERIFY(!sheet.fields()->isBusy());
        QCOMPARE(sheet.fields()->shownMessage(),
                 std::optional<QString>(QStringLiteral("No connection. Check your internet and try again.")));
        QCOMPARE(sheet.closeButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(sheet.closeButton()->isEnabled());
        // The entries stay for a retry.
        QCOMPARE(sheet.fields()->password(), QStringLiteral("new password"));

        sheet.fields()->button()->click();
        session.gate.open();
        QTRY_VERIFY(sheet.isDone());
        QCOMPARE(sheet.closeButton()->text(), QStringLiteral("Done"));
        QVERIFY(sheet.fields()->password().isEmpty());
        savePicture(&sheet, QStringLiteral("change-password-done"));
        sheet.closeButton()->click();
        QVERIFY(!sheet.isVisible());
    }

    void typedWordGate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "DELETE" << true;
        QTest::newRow("lower case") << "delete" << true;
        QTest::newRow("mixed with spaces") << "  DeLeTe " << true;
        QTest::newRow("line break around") << "\nDELETE\n" << true;
        QTest::newRow("inner space") << "DEL ETE" << false;
        QTest::newRow("extra character") << "DELETE!" << false;
        QTest::newRow("empty") << "" << false;
    }
    void typedWordGate()
    {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(DeleteAccountSheet::wordMatches(typed), matches);
        DeleteFixture f;
        f.sheet.confirmField()->setText(typed);
        // The border follows the word whether or not the box is ticked; the button needs both.
        QVERIFY(!f.sheet.deleteButton()->isEnabled());
        f.sheet.findChild<QAbstractButton *>(QStringLiteral("acknowledge"))->click();
        QCOMPARE(f.sheet.canDelete(), matches);
        QCOMPARE(f.sheet.deleteButton()->isEnabled(), matches);
    }

    void deletionRunsOnceAndClosesThroughItsCaller()
    {
        DeleteFixture f;
        f.ready(QStringLiteral("delete"));
        f.sheet.deleteButton()->click();
        QVERIFY(f.sheet.isDeleting());
        QCOMPARE(f.deletions, 1);
        QVERIFY(!f.sheet.deleteButton()->isEnabled());
        QVERIFY(!f.sheet.cancelButton()->isEnabled());
        QCOMPARE(f.sheet.deleteButton()->text(), QStringLiteral("Deleting\u2026"));
        f.sheet.reject();
        QVERIFY(!f.sheet.close());
        QCOMPARE(f.closes, 0);
        savePicture(&f.sheet, QStringLiteral("delete-account-deleting"));

        f.gate.open(QStringLiteral("You own a workspace <b>others</b> belong to."));
        QTRY_VERIFY(!f.sheet.isDeleting());
        QCOMPARE(f.sheet.errorMessage(),
                 std::optional<QString>(QStringLiteral("You own a workspace <b>others</b> belong to.")));
        auto *error = f.sheet.findChild<QLabel *>(QStringLiteral("error"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY(f.sheet.deleteButton()->isEnabled());
        QCOMPARE(f.closes, 0);
        savePicture(&f.sheet, QStringLiteral("delete-account-failed"));

        f.sheet.deleteButton()->click();
        QVERIFY(!f.sheet.errorMessage());
        QCOMPARE(f.deletions, 2);
        f.gate.open();
        QTRY_COMPARE(f.closes, 1);
        QVERIFY(f.sheet.isDeleting());
    }

    // Both buttons stay in sight, and in the product's type, whatever the height of the text.
    void deleteAndCancelStayInSight()
    {
        DeleteFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
        QCOMPARE(f.sheet.size(), QSize(480, 560));
        for (QAbstractButton *button : {f.sheet.deleteButton(), f.sheet.cancelButton()}) {
            const QRect shown(button->mapTo(&f.sheet, QPoint()), button->size());
            QVERIFY2(f.sheet.rect().contains(shown), qPrintable(button->objectName()));
        }
        QVERIFY(qobject_cast<OButton *>(f.sheet.cancelButton()));
    }

    void explanationNamesTheAccountAsPlainText()
    {
        DeleteAccountSheet withAddress(
            QStringLiteral("<i>me</i>@example.com"),
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, [] {});
        QCOMPARE(withAddress.findChild<TextRuns *>(QStringLiteral("explanation"))->text(),
                 QStringLiteral(
                     "This permanently deletes <i>me</i>@example.com and everything in it. It cannot be undone."));
        DeleteAccountSheet without(
            std::nullopt, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, [] {});
        QCOMPARE(without.findChild<TextRuns *>(QStringLiteral("explanation"))->text(),
                 QStringLiteral("This permanently deletes your account and everything in it. It cannot be undone."));
        QVERIFY(without.findChildren<QLabel *>().size() > 0);
        for (QLabel *label : without.findChildren<QLabel *>())
            QVERIFY(label->textFormat() != Qt::RichText);
    }

    void pictures_data() { appearanceRows(); }
    void pictures()
    {
        QFETCH(QString, appearance);
        const Appearance look = appearance == QLatin1String("dark") ? Appearance::Dark : Appearance::Light;
        Pictures::setAppearance(look);
        // Each picture is legible in its appearance, and shows the state it was put in.
        const auto verifyPicture = [look](QWidget *widget, const QString &name) {
            const QString fault = Pictures::legibilityFault(savePicture(widget, name), look);
            QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
        };
        const auto shownMessage = [](QWidget *screen) {
            auto *message = screen->findChild<QLabel *>(QStringLiteral("message"));
            return message && message->isVisible() ? message->text() : QString();
        };
        {
            FakeAccountSession session;
            SetNewPasswordView view(&session);
            view.resize(960, 720);
            view.show();
            type(view.fields(), QStringLiteral("short"), QString());
            QTest::qWait(250);
            verifyPicture(&view, QStringLiteral("set-new-password-") + appearance);
            QVERIFY(!view.findChild<QAbstractButton *>(QStringLiteral("update"))->isEnabled());
        }
        {
            FakeAccountSession session;
            ChangePasswordSheet sheet(&session);
            sheet.show();
            type(sheet.fields(), QStringLiteral("12345678"), QStringLiteral("1234567X"));
            QTest::qWait(250);
            verifyPicture(&sheet, QStringLiteral("change-password-") + appearance);
            QVERIFY(!shownMessage(&sheet).isEmpty());
        }
        {
            DeleteFixture f;
            f.ready(QStringLiteral("DELETE"));
            verifyPicture(&f.sheet, QStringLiteral("delete-account-") + appearance);
            QVERIFY(f.sheet.findChild<QAbstractButton *>(QStringLiteral("delete"))->isEnabled());
        }
        Pictures::setAppearance(Appearance::Light);
    }
};

QTEST_MAIN(TestAccountSheets)
#include "tst_accountsheets.moc"
