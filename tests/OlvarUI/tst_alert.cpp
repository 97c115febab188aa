/*
 * Puts up alert dialogs over a real parent window, answers them by key press, click or a plain
 * close, and then reads back what they recorded: the button pressed, the dialog result, the
 * callback count. The alerts open without blocking, so each test goes on running beside its alert
 * and waits for it to be exposed before measuring it or sending it keys. Two tests also lay the
 * alert out in light and dark and compare geometry or pixels with the theme's colours. Alerts made
 * by the static helpers delete themselves after closing, so those are held through guarded
 * pointers.
 */
#include "Pictures.h"

#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pictures;

namespace {

// Declare it before any alert on the stack that takes its widget as parent. Locals are destroyed
// in reverse order, so the alert goes first and the parent never tries to delete a child it did
// not allocate.
struct Window
{
    Window()
    {
        widget.resize(900, 700);
        widget.show();
    }
    QWidget widget;
};

// Measures the wanted text, passed in by the caller, in the button's own font. A fraction counts
// as a whole pixel: 75.3 becomes 76.
int textWidth(const QPushButton *button, const QString &text)
{
    return qCeil(QFontMetricsF(button->font()).horizontalAdvance(text));
}

} // namespace

class TestAlert : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before every test function and every data row, so each starts in light
    // whatever appearance the one before it left behind.
    void init() { setAppearance(Appearance::Light); }

    // The destructive button was the stock dialog's default: Enter deleted. It never is; Enter
    // answers the default button, else the cancel one.
    void theDestructiveButtonIsNeverTheDefault_data()
    {
        QTest::addColumn<bool>("destructiveFirst");
        QTest::addColumn<bool>("withDefault");
        // Both orders are tried because Qt, when a dialog is shown with no default button, picks
        // the first auto-default one it finds. The order of the addButton calls could therefore
        // decide what Enter does.
        QTest::newRow("destructive, then cancel") << true << false;
        QTest::newRow("cancel, then destructive") << false << false;
        QTest::newRow("with a default button") << true << true;
    }
    void theDestructiveButtonIsNeverTheDefault()
    {
        QFETCH(bool, destructiveFirst);
        QFETCH(bool, withDefault);
        Window window;
        OAlert alert(QStringLiteral("Delete this card?"), QStringLiteral("This can't be undone."), &window.widget);
        QPushButton *destructive = nullptr;
        QPushButton *cancel = nullptr;
        // Stays null in the rows without a default button; it is read only when withDefault is
        // true.
        QPushButton *other = nullptr;
        if (destructiveFirst) {
            destructive = alert.addButton(QStringLiteral("Delete Card"), OAlert::Role::Destructive);
            cancel = alert.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
        } else {
            cancel = alert.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
            destructive = alert.addButton(QStringLiteral("Delete Card"), OAlert::Role::Destructive);
        }
        if (withDefault)
            other = alert.addButton(QStringLiteral("Archive"), OAlert::Role::Default);
        QCOMPARE(alert.role(destructive), OAlert::Role::Destructive);
        QCOMPARE(alert.role(cancel), OAlert::Role::Cancel);
        QCOMPARE(alert.button(OAlert::Role::Destructive), destructive);
        // open() returns at once, where exec() would block here until somebody answered.
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        // Checked only after the alert is up, since showing a dialog is the moment when Qt may
        // choose a default by itself.
        QVERIFY(!destructive->isDefault());
        QPushButton *expected = withDefault ? other : cancel;
        QVERIFY(expected->isDefault());

        QSignalSpy clicked(&alert, &OAlert::buttonClicked);
        // The key goes to the alert and not to a button, so it is the dialog's own handling of
        // Enter that picks the answer.
        QTest::keyClick(&alert, Qt::Key_Return);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(alert.clickedButton(), expected);
        QVERIFY(!alert.isVisible());
    }

    // Escape is the cancel button; a confirmation's action runs only by its own button.
    void escapeAndClosingAreCancel_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Escape") << 0;
        QTest::newRow("closed by the program") << 1;
        QTest::newRow("the cancel button") << 2;
    }
    void escapeAndClosingAreCancel()
    {
        QFETCH(int, how);
        Window window;
        int confirmed = 0;
        // Guarded, because this alert deletes itself after closing: a raw pointer would dangle by
        // the time the test waits for it to go.
        const QPointer<OAlert> alert = OAlert::confirm(&window.widget, QStringLiteral("Stop sharing?"), QString(),
                                                       QStringLiteral("Stop sharing"), OAlert::Role::Destructive,
                                                       [&] { ++confirmed; });
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QVERIFY(alert->windowModality() == Qt::WindowModal);
        // The spy must be in place before the alert is closed, as the signal is counted
        // immediately afterwards without waiting.
        QSignalSpy finished(alert.data(), &QDialog::finished);
        QPushButton *cancel = alert->button(OAlert::Role::Cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        if (how == 0)
            QTest::keyClick(alert, Qt::Key_Escape);
        else if (how == 1)
            alert->close();
        else
            cancel->click();
        // These reads come before control returns to the event loop. Once the waiting check below
        // lets it run, the alert is deleted and the cancel pointer dangles with it.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // Closed from the program, its reason went away: no button was pressed.
        QCOMPARE(alert->clickedButton(), how == 1 ? nullptr : cancel);
        QCOMPARE(confirmed, 0);
        QTRY_VERIFY(!alert); // deleted once closed

        // The counter is still 0 here, so the 1 at the end can only come from this second alert's
        // own button. It also shows that the window can ask again after a cancelled question.
        const QPointer<OAlert> again = OAlert::confirm(&window.widget, QStringLiteral("Stop sharing?"), QString(),
                                                       QStringLiteral("Stop sharing"), OAlert::Role::Destructive,
                                                       [&] { ++confirmed; });
        again->button(OAlert::Role::Destructive)->click();
        QCOMPARE(confirmed, 1);
    }

    // The stock dialog cut its buttons to "›.editor@exa", "Shoot cl", "evoke invi", "top sharin"
    // and "Appro…". Every label shows whole, however long, and the title and message wrap inside
    // the alert.
    void noLabelIsEverCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        QTest::newRow("remove member") << QStringLiteral("Remove from workspace?")
                                       << QStringLiteral("bo.editor@example.com loses access to every board.")
                                       << QStringLiteral("Remove bo.editor@example.com");
        QTest::newRow("delete template") << QStringLiteral("Delete \u201CShoot checklist\u201D?")
                                         << QStringLiteral("Checklists already on cards stay as they are.")
                                         << QStringLiteral("Delete \u201CShoot checklist\u201D");
        QTest::newRow("revoke") << QStringLiteral("Revoke invitation?") << QString() << QStringLiteral("Revoke invite");
        QTest::newRow("stop sharing") << QStringLiteral("Stop sharing?") << QString() << QStringLiteral("Stop sharing");
        QTest::newRow("approve") << QStringLiteral("Approve?") << QString() << QStringLiteral("Approve");
        QTest::newRow("very long") << QStringLiteral("Delete this board?")
                                   << QStringLiteral("This permanently deletes the board and its 400 cards.")
                                   << QStringLiteral("Delete \u201CA board whose name goes on and on "
                                                     "well past any alert\u2019s usual width\u201D");
        // Qt buttons read a single "&" as the mark of a shortcut letter, so an unescaped "Q&A"
        // would be drawn as "QA" with the A underlined.
        QTest::newRow("ampersand") << QStringLiteral("Delete this board?") << QString()
                                   << QStringLiteral("Delete \u201CQ&A\u201D");
    }
    void noLabelIsEverCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, action);
        Window window;
        OAlert alert(title, message, &window.widget);
        QPushButton *button = alert.addButton(action, OAlert::Role::Destructive);
        QPushButton *cancel = alert.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        for (const auto &[candidate, text] : {std::pair{button, action}, std::pair{cancel, QStringLiteral("Cancel")}}) {
            // The size hint alone is not enough, as a hint that is too small would agree with a
            // button that is too small. The next check therefore measures the text itself and asks
            // for 24 px beside it: a label 76 px wide needs a button of at least 100.
            QVERIFY2(candidate->width() >= candidate->sizeHint().width(), qPrintable(text));
            QVERIFY2(candidate->width() >= textWidth(candidate, text) + 24, qPrintable(text));
            // geometry() is in the parent's coordinates, so comparing it with the alert's rect
            // relies on the buttons being direct children of the alert. The labels below rely on
            // the same.
            QVERIFY2(alert.rect().contains(candidate->geometry()), qPrintable(text));
        }
        QVERIFY(!button->geometry().intersects(cancel->geometry()));
        QCOMPARE(button->text(), action); // an "&" is shown as typed, never a mnemonic
        for (QLabel *label : alert.findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            QVERIFY(alert.rect().contains(label->geometry()));
            // Asks how tall the text must be at the width the layout gave it. Anything lower would
            // cut off the last wrapped line.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // The row's name becomes part of the picture's name, with spaces turned to dashes: "very
        // long" gives "alert-labels-very-long".
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            render(alert, appearance, QStringLiteral("alert-labels-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // With no window manager there is no frame and no title bar: the alert draws both in its body.
    void framedAndTitledInItsOwnBody()
    {
        Window window;
        const QString title = QStringLiteral("Remove from workspace?");
        const QString message = QStringLiteral("bo.editor@example.com loses access to every board of this workspace.");
        for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            // A fresh alert for each appearance, destroyed at the end of the pass.
            OAlert alert(title, message, &window.widget);
            alert.addButton(QStringLiteral("Remove bo.editor@example.com"), OAlert::Role::Destructive);
            alert.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
            alert.open();
            QVERIFY(QTest::qWaitForWindowExposed(&alert));
            auto *heading = alert.findChild<QLabel *>(QStringLiteral("alertTitle"));
            QVERIFY(heading && heading->isVisible());
            QCOMPARE(heading->text(), title);
            QCOMPARE(alert.title(), title);
            QCOMPARE(alert.message(), message);
            const QImage image = render(alert, appearance, QStringLiteral("alert-remove-member"));
            // Both samples are taken at half height, away from the corners: column 0 must be the
            // edge line and column 6 the raised surface inside it.
            QVERIFY(near(image.pixelColor(0, image.height() / 2), OColors::sheetEdge.resolve(appearance), 2));
            QVERIFY(near(image.pixelColor(6, image.height() / 2), OColors::surfaceRaised.resolve(appearance), 2));
            QCOMPARE(legibilityFault(image, appearance), QString());
            // Drawn in by 4 px on each side, so that the red has to be found within the button and
            // not on its border.
            const QRect destructive = alert.button(OAlert::Role::Destructive)->geometry();
            QVERIFY(contains(image, destructive.adjusted(4, 4, -4, -4), OColors::priorityHigh.resolve(appearance)));
        }
    }

    // A screen's one error alert follows its error text: a new text replaces the one shown, none
    // closes it, and however it closes the screen hears of it once.
    void anErrorAlertFollowsItsText()
    {
        Window window;
        // The screen's one slot for its error alert. showError fills it, and it turns null by
        // itself when the alert is deleted.
        QPointer<OAlert> shown;
        int cleared = 0;
        const auto show = [&](std::optional<QString> error) {
            OAlert::showError(shown, error, QStringLiteral("Checklist"), &window.widget, [&] { ++cleared; },
                              &window.widget);
        };
        // No error and no alert: nothing is shown and the callback stays silent. The count of 1
        // further down would be 2 if this call were reported.
        show(std::nullopt);
        QVERIFY(!shown);
        show(QStringLiteral("You seem to be offline."));
        QVERIFY(shown && shown->isVisible());
        // A second guarded pointer to the same alert, used to tell that a new text keeps the
        // object and, later, that this very object is deleted.
        const QPointer<OAlert> first = shown;
        QCOMPARE(shown->title(), QStringLiteral("Checklist"));
        QCOMPARE(shown->buttons().size(), 1);
        QCOMPARE(shown->buttons().first()->text(), QStringLiteral("OK"));
        show(QStringLiteral("Couldn't save the item."));
        QCOMPARE(shown, first);
        QCOMPARE(shown->message(), QStringLiteral("Couldn't save the item."));
        show(std::nullopt);
        // One so far: replacing the text did not count as a closing, taking the error away did.
        // The Escape at the end makes it two.
        QCOMPARE(cleared, 1);
        QTRY_VERIFY(!first);
        show(QStringLiteral("Again."));
        QVERIFY(shown && shown->isVisible());
        QTest::keyClick(shown, Qt::Key_Escape);
        QCOMPARE(cleared, 2);
    }

    // The alert that asks for a word: Enter in its field does not press any button.
    void aFieldTakesTheTypingAndEnterPressesNothing()
    {
        Window window;
        OAlert alert(QStringLiteral("Delete \u201CShoot checklist\u201D?"),
                     QStringLiteral("Checklists already on cards stay as they are. Type delete to confirm."),
                     &window.widget);
        QLineEdit *field = alert.addField(QStringLiteral("Type delete"));
        alert.addButton(QStringLiteral("Delete"), OAlert::Role::Destructive);
        alert.addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        // Qt reports a focus widget only within the active window, and a test platform may not
        // activate the alert by itself.
        QApplication::setActiveWindow(&alert);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("delete"));
        // A line edit passes Return on to its dialog, which would normally press the default
        // button. With no default here, the first test shows Cancel would be that button, so the
        // alert must still be open and have no clicked button.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(alert.isVisible());
        QCOMPARE(alert.clickedButton(), nullptr);
        for (Appearance appearance : {Appearance::Light, Appearance::Dark})
            render(alert, appearance, QStringLiteral("alert-typed-delete"));
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAlert)
#include "tst_alert.moc"
