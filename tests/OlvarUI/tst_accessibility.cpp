// What a screen reader meets in the shared components, offscreen: the role, name, state and
// actions of each painted component, that its actions do what a click does, and the check that
// finds controls a screen reader could only read as "button".

#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Accessibility/UnnamedControls.h"
#include "OlvarUI/Components/ChecklistCheckbox.h"
#include "OlvarUI/Components/ChecklistProgressChip.h"
#include "OlvarUI/Components/ChecklistProgressRing.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/ProgressRing.h"
#include "OlvarUI/Components/TodoCheckbox.h"
#include "OlvarUI/Components/TypeChip.h"

#include "OlvarCore/Rules/ChecklistRules.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using Make = std::function<QWidget *()>;
// Makes the factory type known to Qt's meta-type system, through which QTest stores column values
// and QFETCH reads them back. Rows carry a factory, not a widget, because the data function fills
// every row before the first one runs; each run then builds and destroys its own widget.
Q_DECLARE_METATYPE(Make)

namespace {

// Qt's own action identifiers, used both to compare the offered actions and to trigger one through
// doAction.
const QString press = QAccessibleActionInterface::pressAction();
const QString toggle = QAccessibleActionInterface::toggleAction();
const QString focus = QAccessibleActionInterface::setFocusAction();

// The look sets a symbol and no text, so a row that uses this button has to supply the name by
// tooltip or accessible name. The caller owns the result.
OSymbolButton *symbolButton()
{
    OSymbolButton::Look look;
    look.symbol = QStringLiteral("plus");
    return new OSymbolButton(look);
}

OChip::Look chipLook(const QString &text)
{
    OChip::Look look;
    look.text = text;
    return look;
}

} // namespace

// Each slot with a _data partner runs once per row of that partner's table. Components are queried
// through QAccessible, the way an assistive technology reaches them, and never shown on screen.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot once before the first test, so every interface queried below is
    // created after the installation.
    void initTestCase() { Accessibility::install(); }

    // The order within the actions column matters, since the lists are compared element by
    // element. An empty list stands for a component that offers nothing to operate.
    void componentInterfaces_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QStringList>("actions");

        QTest::newRow("button") << Make([] { return new OButton(OButton::Style::Primary, QStringLiteral("Save")); })
                                << int(QAccessible::Button) << "Save" << false << QStringList{press, focus};
        QTest::newRow("capsule button") << Make(
            [] { return new OCapsuleButton(QStringLiteral("Add"), OCapsuleButton::Look()); })
                                        << int(QAccessible::Button) << "Add" << false << QStringList{press, focus};
        QTest::newRow("chip button") << Make([] { return new OChipButton(chipLook(QStringLiteral("Vlog"))); })
                                     << int(QAccessible::Button) << "Vlog" << false << QStringList{press, focus};
        // With neither text nor accessible name set, the tooltip is expected to serve as the name.
        QTest::newRow("symbol button named by its tooltip") << Make([] {
            OSymbolButton *b = symbolButton();
            b->setToolTip(QStringLiteral("Add a tag"));
            return b;
        }) << int(QAccessible::Button) << "Add a tag" << false
                                                            << QStringList{press, focus};
        // When both are set, the accessible name wins: "Add tag" is expected, not the tooltip's
        // "Add a tag".
        QTest::newRow("symbol button named by its screen") << Make([] {
            OSymbolButton *b = symbolButton();
            b->setAccessibleName(QStringLiteral("Add tag"));
            b->setToolTip(QStringLiteral("Add a tag"));
            return b;
        }) << int(QAccessible::Button) << "Add tag" << false
                                                           << QStringList{press, focus};
        // A checkable component offers toggle between press and focus, and its name changes with
        // its state: "Done" here, "Not done" in the next row.
        QTest::newRow("task box, done") << Make([] { return new TodoCheckbox(true, TodoPriority::Medium); })
                                        << int(QAccessible::CheckBox) << "Done" << true
                                        << QStringList{press, toggle, focus};
        QTest::newRow("task box, open") << Make([] { return new TodoCheckbox(false, TodoPriority::High); })
                                        << int(QAccessible::CheckBox) << "Not done" << false
                                        << QStringList{press, toggle, focus};
        // Reports its checked state but has no name and no actions, unlike the task boxes above.
        QTest::newRow("checklist tick") << Make([] { return new ChecklistCheckbox(true, 20); })
                                        << int(QAccessible::CheckBox) << "" << true << QStringList();
        QTest::newRow("chip") << Make([] { return new OChip(chipLook(QStringLiteral("Draft"))); })
                              << int(QAccessible::StaticText) << "Draft" << false << QStringList();
        QTest::newRow("type chip") << Make([] { return new TypeChip(QStringLiteral("Vlog")); })
                                   << int(QAccessible::StaticText) << "Type Vlog" << false << QStringList();
        QTest::newRow("checklist chip") << Make([] { return new ChecklistProgressChip(3, 5); })
                                        << int(QAccessible::StaticText) << "Checklist 3 of 5 done" << false
                                        << QStringList();
        // When done equals total the wording changes: 4 of 4 reads "Checklist done, 4 items",
        // while 3 of 5 above keeps both numbers.
        QTest::newRow("checklist chip, complete")
            << Make([] { return new ChecklistProgressChip(4, 4); }) << int(QAccessible::StaticText)
            << "Checklist done, 4 items" << false << QStringList();
        // The rings leave the name empty; their value is in the description, which
        // progressRingTellsItsShare checks.
        QTest::newRow("progress ring") << Make([] { return new ProgressRing(0.4, 4); }) << int(QAccessible::ProgressBar)
                                       << "" << false << QStringList();
        QTest::newRow("checklist ring") << Make(
            [] { return new ChecklistProgressRing(ChecklistRules::progress(1, 3), 14, 2); })
                                        << int(QAccessible::ProgressBar) << "" << false << QStringList();
    }
    void componentInterfaces()
    {
        QFETCH(Make, make);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, checked);
        QFETCH(QStringList, actions);
        // The widget has no parent, so the pointer frees it at the end of the row. The interface
        // is not freed here because Qt's accessibility cache owns it.
        std::unique_ptr<QWidget> widget(make());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget.get());
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(bool(iface->state().checked), checked);
        // Compared with the widget's own focus policy, so the table needs no column for it.
        QCOMPARE(bool(iface->state().focusable), widget->focusPolicy() != Qt::NoFocus);
        QAccessibleActionInterface *acts = iface->actionInterface();
        // A component without an action interface counts as one with an empty list.
        QCOMPARE(acts ? acts->actionNames() : QStringList(), actions);

        // What an assistive technology presses is what a click does.
        if (auto *button = qobject_cast<QAbstractButton *>(widget.get())) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            acts->doAction(press);
            QTRY_COMPARE(clicked.count(), 1); // Qt's own buttons click after a short show of being pressed
            // A disabled button must ignore the press. The wait gives a delayed click time to
            // arrive, and the count has to stay at 1 because the spy still holds the earlier
            // click.
            button->setEnabled(false);
            acts->doAction(press);
            QTest::qWait(300);
            QCOMPARE(clicked.count(), 1);
        }
    }

    // The share is read from the description: 0.4 becomes "40%", while progress of 1 out of 3 is
    // told as a count, "1 of 3", rather than a percentage.
    void progressRingTellsItsShare()
    {
        ProgressRing ring(0.4, 4);
        QCOMPARE(QAccessible::queryAccessibleInterface(&ring)->text(QAccessible::Description), QStringLiteral("40%"));
        ChecklistProgressRing checklist(ChecklistRules::progress(1, 3), 14, 2);
        QCOMPARE(QAccessible::queryAccessibleInterface(&checklist)->text(QAccessible::Description),
                 QStringLiteral("1 of 3"));
    }

    // A tooltip is a widget's description on the bus: a screen reader reads the words, never the
    // markup that keeps a tooltip literal; a text that itself looks like markup still shows as is.
    void toolTipsReachTheBusAsText_data()
    {
        // The second column picks the check: whether the description must equal the text exactly,
        // or the tooltip must render to it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("looksLikeMarkup");
        QTest::newRow("a word") << "Reply" << false;
        QTest::newRow("a member's actions") << "Actions for Ana <ana@example.com>" << false;
        QTest::newRow("a day of the week strip") << "Tuesday, March 11, 2025" << false;
        QTest::newRow("ampersand") << "Q&A" << false;
        QTest::newRow("a title in tags") << "<b>Launch</b> day" << true;
    }
    void toolTipsReachTheBusAsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, looksLikeMarkup);
        QPushButton button(QStringLiteral("Go"));
        button.setToolTip(Painting::plainToolTip(text));
        // The description has to match character for character, so the angle brackets around an
        // address and a bare ampersand must survive the trip through the tooltip.
        if (!looksLikeMarkup) {
            QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Description), text);
        } else {
            // Qt renders a tooltip as rich text only if it takes it for such, so this must hold
            // before the HTML rendering below says anything about what is shown. Rendered, the
            // tooltip must give back "<b>Launch</b> day" with its tags visible as characters.
            QVERIFY(Qt::mightBeRichText(button.toolTip()));
            QTextDocument shown;
            shown.setHtml(button.toolTip());
            QCOMPARE(shown.toPlainText(), text);
        }
    }

    // The first row is the only one to be reported: a placeholder does not count as a name. Each
    // later row changes one condition of it, the name, the visibility or the keyboard focus, and
    // that alone must clear the field.
    void unnamedControlsAreFound_data()
    {
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("focusable");
        QTest::addColumn<bool>("found");
        QTest::newRow("placeholder only") << "" << false << true << true;
        QTest::newRow("named") << "Email" << false << true << false;
        QTest::newRow("hidden") << "" << true << true << false;
        QTest::newRow("takes no keyboard") << "" << false << false << false;
    }
    void unnamedControlsAreFound()
    {
        QFETCH(QString, accessibleName);
        QFETCH(bool, hidden);
        QFETCH(bool, focusable);
        QFETCH(bool, found);
        // The screen is never shown, so the check must tell a control hidden on purpose from one
        // whose window is merely not open yet.
        QWidget screen;
        auto *layout = new QVBoxLayout(&screen);
        // A control with a name in every row; if it were reported too, the count below would be
        // off by one.
        auto *named = new QLineEdit(&screen);
        named->setAccessibleName(QStringLiteral("Password"));
        layout->addWidget(named);
        // Inside a frame, as the screens put their fields.
        auto *frame = new QWidget(&screen);
        auto *inner = new QVBoxLayout(frame);
        auto *field = new QLineEdit(frame);
        // The object name is what identifies the field in the reported entry.
        field->setObjectName(QStringLiteral("email"));
        field->setPlaceholderText(QStringLiteral("Email"));
        field->setAccessibleName(accessibleName);
        field->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
        inner->addWidget(field);
        layout->addWidget(frame);
        field->setHidden(hidden);

        const QStringList unnamed = Accessibility::unnamedControls(&screen);
        QCOMPARE(unnamed.size(), found ? 1 : 0);
        // The comparison above leaves the function on a mismatch, so the list has exactly one
        // entry here. Only its ending is checked, which leaves room for text before the class and
        // object name.
        if (found)
            QVERIFY2(unnamed.first().endsWith(QStringLiteral("QLineEdit \"email\"")), qPrintable(unnamed.first()));
    }
};

// Supplies a main with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
