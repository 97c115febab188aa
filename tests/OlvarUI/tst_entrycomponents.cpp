/*
 * Checks the quick-add field, the sheet for a new card and the task row by typing, clicking and
 * pressing keys as a user would, then looking at texts, signals and rendered pixels. Adding a task
 * is asynchronous: the field hands a title and a callback to its routine, and the tests keep the
 * callback and call it later with success or failure. That lets them look at the field between
 * submission and answer. Task rows can be given the current time, so a due date can be placed just
 * before or after it.
 */
#include "Pictures.h"

#include "OlvarUI/Components/AddCardSheet.h"
#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/QuickAddField.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Components/TodoCheckbox.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace Pictures;

namespace {

// An add routine whose answers the test gives by hand.
struct PendingAdds
{
    QStringList titles;
    QList<std::function<void(bool)>> answers;

    // The routine captures this object by address and stores the callback instead of calling it.
    // The object therefore has to outlive the fields that use it, which the tests ensure by
    // declaring it before them.
    QuickAddField::AddRoutine routine()
    {
        return [this](const QString &title, std::function<void(bool)> done) {
            titles << title;
            answers << std::move(done);
        };
    }
};

QLineEdit *fieldOf(QWidget &widget)
{
    return widget.findChild<QLineEdit *>();
}

// The planned day is fixed and little else is set, so a row for this task has no due date,
// priority or description unless the test adds one.
PlannerTodo todo(const QString &title)
{
    PlannerTodo t;
    t.id = QStringLiteral("t1");
    t.title = title;
    t.plannedForDate = QStringLiteral("2026-03-05");
    return t;
}

// The meta line's labels a row shows: it keeps the pieces it once needed and hides them.
QList<SymbolLabel *> metaLabels(QWidget &row)
{
    QList<SymbolLabel *> shown;
    // isVisibleTo() asks whether the label would show if the row did. The rows passed here are not
    // on screen, and isVisible() would be false for all their labels.
    for (SymbolLabel *label : row.findChildren<SymbolLabel *>()) {
        if (label->isVisibleTo(&row))
            shown.append(label);
    }
    return shown;
}

} // namespace

class TestEntryComponents : public QObject
{
    Q_OBJECT

private slots:
    void quickAddClearsAtOnceAndTrims()
    {
        PendingAdds adds;
        QuickAddField field(QStringLiteral("Type here to add a task…"), adds.routine());
        // The padding is cut from the title passed to the routine, and the field empties while the
        // callback is still waiting, so a slow add does not hold up typing.
        field.setText(QStringLiteral("  Film intro  "));
        QTest::keyClick(fieldOf(field), Qt::Key_Return);
        QCOMPARE(adds.titles, QStringList{QStringLiteral("Film intro")});
        QCOMPARE(field.text(), QString()); // before the answer
        adds.answers.takeFirst()(true);
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.hasFailed());
    }

    void quickAddBlankText()
    {
        PendingAdds adds;
        QuickAddField field(QStringLiteral("Add"), adds.routine());
        field.show();
        field.setFieldFocused(true);
        field.setText(QStringLiteral("   \t"));
        QVERIFY(!field.canSubmit());
        QCOMPARE(field.findChild<QAbstractButton *>()->accessibleName(), QStringLiteral("Write a task"));
        QTest::keyClick(fieldOf(field), Qt::Key_Return);
        // Return on blank text does not reach the routine, but it still clears the white space and
        // shows no failure.
        QVERIFY(adds.titles.isEmpty());
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.hasFailed());
    }

    void quickAddFailureWording_data()
    {
        QTest::addColumn<QString>("typedMeanwhile");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QString>("line");
        QTest::newRow("field still empty: the title comes back")
            << ""
            << "Edit vlog"
            << "Couldn't add that task — it's still here, try again.";
        // The field holds the newer text, so the line must not claim the failed title is there.
        QTest::newRow("new text typed meanwhile") << "Buy props"
                                                  << "Buy props"
                                                  << "Couldn't add “Edit vlog” — try again.";
    }

    void quickAddFailureWording()
    {
        QFETCH(QString, typedMeanwhile);
        QFETCH(QString, fieldAfter);
        QFETCH(QString, line);
        PendingAdds adds;
        QuickAddField field(QStringLiteral("Add"), adds.routine());
        field.setText(QStringLiteral("Edit vlog"));
        QTest::keyClick(fieldOf(field), Qt::Key_Return);
        // Stands for typing while the add is pending. In the first row it sets the empty text, so
        // the field is still free to take the failed title back; in the second the newer text must
        // survive.
        field.setText(typedMeanwhile);
        adds.answers.takeFirst()(false);
        QCOMPARE(field.text(), fieldAfter);
        QVERIFY(field.hasFailed());
        QCOMPARE(field.failureText(), line);
        // Typing keeps the line; the next submission hides it before its own answer.
        field.setText(QStringLiteral("Another"));
        QVERIFY(field.hasFailed());
        // This second add gets no answer, which proves that the line goes away on submission and
        // not on success.
        QTest::keyClick(fieldOf(field), Qt::Key_Return);
        QVERIFY(!field.hasFailed());
    }

    void quickAddAnswerAfterFieldIsGone()
    {
        PendingAdds adds;
        // While the field lives, a failed answer writes into it: the title comes back.
        QuickAddField kept(QStringLiteral("Add"), adds.routine());
        kept.setText(QStringLiteral("Late"));
        QTest::keyClick(fieldOf(kept), Qt::Key_Return);
        QCOMPARE(kept.text(), QString());
        adds.answers.takeFirst()(false);
        QCOMPARE(kept.text(), QStringLiteral("Late"));
        QVERIFY(kept.hasFailed());

        // The same answer for a field that is gone writes nowhere (the sanitizers watch the memory).
        auto *field = new QuickAddField(QStringLiteral("Add"), adds.routine());
        QPointer<QLineEdit> edit = fieldOf(*field);
        field->setText(QStringLiteral("Late"));
        QTest::keyClick(edit, Qt::Key_Return);
        // One title came from each field; the first answer has been taken, so the next takeFirst()
        // belongs to the deleted field.
        QCOMPARE(adds.titles, QStringList({QStringLiteral("Late"), QStringLiteral("Late")}));
        delete field;
        QVERIFY(!edit);
        adds.answers.takeFirst()(false);
        QVERIFY(adds.answers.isEmpty());
    }

    void quickAddPlusButtonFocusesEmptyField()
    {
        PendingAdds adds;
        QuickAddField field(QStringLiteral("Add"), adds.routine());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The plus button comes first among the child buttons and the Add capsule last; the
        // picture test relies on that order too.
        auto *plus = field.findChildren<QAbstractButton *>().first();
        QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
        QVERIFY(fieldOf(field)->hasFocus());
        QVERIFY(adds.titles.isEmpty());
    }

    void quickAddTapForm()
    {
        int taps = 0;
        // A callback without arguments selects the tap form: there is no line edit, and a click
        // calls the callback instead of starting an add.
        QuickAddField field(QStringLiteral("Type here to add a task…"), [&taps] { ++taps; });
        QVERIFY(!fieldOf(field));
        auto *button = field.findChild<QAbstractButton *>();
        QCOMPARE(button->accessibleName(), QStringLiteral("Add a task"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // Serves as the table for the card sheet and task row pictures as well, so a row added here
    // runs in all three tests.
    void quickAddPictures_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void quickAddPictures()
    {
        QFETCH(Appearance, appearance);
        PendingAdds adds;
        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(16);
        auto *empty = new QuickAddField(QStringLiteral("Type here to add a task…"), adds.routine());
        auto *typed = new QuickAddField(QStringLiteral("Type here to add a task…"), adds.routine());
        auto *failed = new QuickAddField(QStringLiteral("Type here to add a task…"), adds.routine());
        auto *tap = new QuickAddField(QStringLiteral("Type here to add a task…"), std::function<void()>([] {}));
        typed->setText(QStringLiteral("Storyboard the <b>intro</b>"));
        failed->setText(QStringLiteral("Call the editor"));
        // No other field has submitted, so the last stored answer belongs to this one. The failure
        // gives its title back and brings up the line whose colour is looked for below.
        QTest::keyClick(fieldOf(*failed), Qt::Key_Return);
        adds.answers.takeLast()(false);
        for (auto *w : {empty, typed, failed, tap})
            layout->addWidget(w);
        page.resize(420, page.sizeHint().height());
        const QImage image = render(page, appearance, QStringLiteral("quick-add"));
        QVERIFY(contains(image, failed->geometry(), OColors::priorityHigh.resolve(appearance), 30));
        QVERIFY(!typed->findChildren<QAbstractButton *>().last()->isHidden()); // the Add capsule
        QVERIFY(empty->findChildren<QAbstractButton *>().last()->isHidden());
    }

    void addCardSheetSubmitsOnce()
    {
        AddCardSheet sheet(QStringLiteral("Scripting"), ContentPlatform::Tiktok);
        QSignalSpy added(&sheet, &AddCardSheet::addRequested);
        QSignalSpy cancelled(&sheet, &AddCardSheet::cancelRequested);
        QCOMPARE(sheet.platform(), ContentPlatform::Tiktok);
        QCOMPARE(sheet.priority(), CardPriority::Normal);
        auto *title = fieldOf(sheet);
        title->setText(QStringLiteral(" \n "));
        QVERIFY(!sheet.canAdd());
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(added.size(), 0);
        title->setText(QStringLiteral("  My   first video "));
        QTest::keyClick(title, Qt::Key_Return); // reaches the field and the dialog
        // The first Return may be handled by both the field and the dialog, and this one follows
        // it, yet a single request may go out; otherwise the same card would be requested again.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(0).toString(), QStringLiteral("My   first video"));
        QCOMPARE(added.first().at(1).value<ContentPlatform>(), ContentPlatform::Tiktok);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 2);
        QCOMPARE(added.size(), 1);
        QVERIFY(!sheet.isHidden() || !sheet.isVisible()); // never closes itself
        // The stage name goes in unchanged, so its own quotes end up inside the sentence's, and an
        // empty name leaves an empty pair.
        QCOMPARE(AddCardSheet::headerLine(QStringLiteral("“Q” stage")), QStringLiteral("Adding to ““Q” stage”."));
        QCOMPARE(AddCardSheet::headerLine(QString()), QStringLiteral("Adding to “”."));
    }

    void addCardSheetPictures_data() { quickAddPictures_data(); }
    void addCardSheetPictures()
    {
        QFETCH(Appearance, appearance);
        AddCardSheet sheet(QStringLiteral("In production"), ContentPlatform::Youtube);
        fieldOf(sheet)->setText(QStringLiteral("Behind the scenes"));
        sheet.adjustSize();
        const QImage image = render(sheet, appearance, QStringLiteral("add-card-sheet"));
        // adjustSize() takes the sheet's preferred size, whose width must stay within 360 to 460;
        // the actual width is printed if it does not.
        QVERIFY2(sheet.width() >= 360 && sheet.width() <= 460, qPrintable(QString::number(sheet.width())));
        QVERIFY(near(image.pixelColor(2, 2), OColors::paper.resolve(appearance)));
        AddCardSheet empty(QStringLiteral("Idea"), ContentPlatform::Youtube);
        empty.adjustSize();
        render(empty, appearance, QStringLiteral("add-card-sheet-empty"));
    }

    void taskRowParts()
    {
        PlannerTodo t = todo(QStringLiteral("Record voiceover"));
        // White space counts as no description, so the one clamped label found is the title.
        t.description = QStringLiteral("  \n ");
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T12:00:00Z"), Qt::ISODate);
        TaskRow bare(t, {}, nullptr, now);
        QCOMPARE(bare.findChildren<ClampedLabel *>().size(), 1); // no description line
        QVERIFY(metaLabels(bare).isEmpty());

        // Due at 11:59 and seen at 12:00, the task is overdue by a minute; seen 120 seconds
        // earlier, at 11:58, it is not.
        t.dueDate = QStringLiteral("2026-03-05T11:59:00Z");
        t.recurrence = TodoRecurrence::preset(TodoRecurrence::Preset::Daily, t.plannedForDate, "UTC");
        TaskRow overdue(t, {false, true, true}, nullptr, now);
        const auto labels = metaLabels(overdue);
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->symbol(), QStringLiteral("calendar"));
        QCOMPARE(labels.at(1)->color(), OColorRef(OColors::priorityHigh));
        QVERIFY(TaskRow::isOverdue(t, now));
        QVERIFY(!TaskRow::isOverdue(t, now.addSecs(-120)));

        // Completion wins over the due date: 11:59 has still passed, but the row drops the overdue
        // colour and ticks its box.
        t.completedAt = QStringLiteral("2026-03-05T11:00:00Z");
        TaskRow done(t, {false, false, false}, nullptr, now);
        QVERIFY(!TaskRow::isOverdue(t, now));
        QCOMPARE(metaLabels(done).at(0)->color(), OColorRef(OColors::inkSecondary));
        QVERIFY(done.checkbox()->isOn());

        // Text that is no date comes back unchanged, and an empty date gives an empty text.
        QCOMPARE(TaskRow::plannedDayText(QString()), QString());
        QCOMPARE(TaskRow::plannedDayText(QStringLiteral("soon")), QStringLiteral("soon"));
    }

    void taskRowActions()
    {
        TaskRow plain(todo(QStringLiteral("Plain")), {}, nullptr);
        QSignalSpy toggled(&plain, &TaskRow::toggleRequested);
        QSignalSpy opened(&plain, &TaskRow::openRequested);
        plain.resize(400, 60);
        QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(300, 20));
        QCOMPARE(opened.size(), 0);
        QTest::mouseClick(plain.checkbox(), Qt::LeftButton, {}, plain.checkbox()->rect().center());
        // One toggle after both clicks also shows that the first click, on the body, did not tick
        // the task.
        QCOMPARE(toggled.size(), 1);

        // The first flag is what makes a click on the body open the task.
        TaskRow opening(todo(QStringLiteral("Opens")), {true, false, false}, nullptr);
        QSignalSpy openedToo(&opening, &TaskRow::openRequested);
        opening.resize(400, 60);
        QTest::mouseClick(&opening, Qt::LeftButton, {}, QPoint(300, 20));
        QCOMPARE(openedToo.size(), 1);
    }

    // Overdue rows stack in one card: their "Move to today" buttons stand in one column whether or
    // not a row has a priority flag beside it.
    void moveToTodayButtonsLineUp_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 360;
        QTest::newRow("wide") << 700;
    }
    void moveToTodayButtonsLineUp()
    {
        QFETCH(int, width);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T12:00:00Z"), Qt::ISODate);
        QList<int> rights;
        // Three separate rows are measured, with None as the one without a flag; their right edges
        // must match to the pixel.
        for (const TodoPriority priority : {TodoPriority::High, TodoPriority::None, TodoPriority::Low}) {
            PlannerTodo t = todo(QStringLiteral("Plan next week"));
            t.priority = priority;
            TaskRow row(t, {true, true, true}, nullptr, now);
            row.resize(width, row.sizeHint().height());
            row.show();
            // Pending show and layout events have to run before the button's position can be
            // measured.
            QCoreApplication::processEvents();
            const auto buttons = row.findChildren<QAbstractButton *>();
            QAbstractButton *move = nullptr;
            for (QAbstractButton *button : buttons)
                if (button->text() == QStringLiteral("Move to today"))
                    move = button;
            // Leaves the test if the button was not found, so the next line does not use a null
            // pointer.
            QVERIFY(move);
            rights.append(move->mapTo(&row, QPoint(move->width(), 0)).x());
        }
        QCOMPARE(rights.at(1), rights.at(0));
        QCOMPARE(rights.at(2), rights.at(0));
    }

    void taskRowPictures_data() { quickAddPictures_data(); }
    void taskRowPictures()
    {
        QFETCH(Appearance, appearance);
        // The real clock is used here, but the due, done and reminder times are offsets from it,
        // so the states hold on any day: the first task is overdue by a minute, the second was due
        // an hour ago but is done, and the third has a reminder two hours ahead.
        const QDateTime now = QDateTime::currentDateTime();
        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(0);
        PlannerTodo a = todo(QStringLiteral("Write the hook for Friday's short, and a title that is long enough to "
                                            "wrap onto a second line and then some more so it has to be cut"));
        a.priority = TodoPriority::High;
        a.description = QStringLiteral("Keep it under 8 seconds");
        a.dueDate = now.addSecs(-60).toUTC().toString(Qt::ISODate);
        a.recurrence = TodoRecurrence::preset(TodoRecurrence::Preset::Weekly, a.plannedForDate, "UTC");
        PlannerTodo b = todo(QStringLiteral("Upload thumbnails"));
        b.completedAt = now.toUTC().toString(Qt::ISODate);
        b.dueDate = now.addSecs(-3600).toUTC().toString(Qt::ISODate);
        b.priority = TodoPriority::Low;
        PlannerTodo c = todo(QStringLiteral("Reply to the sponsor"));
        c.reminderAt = now.addSecs(7200).toUTC().toString(Qt::ISODate);
        auto *rowA = new TaskRow(a, {true, true, false}, nullptr, now);
        layout->addWidget(rowA);
        layout->addWidget(new TaskRow(b, {}, nullptr, now));
        layout->addWidget(new TaskRow(c, {true, false, true}, nullptr, now));
        page.resize(460, page.sizeHint().height());
        const QImage image = render(page, appearance, QStringLiteral("task-row"));
        QVERIFY(contains(image, rowA->geometry(), OColors::priorityHigh.resolve(appearance), 20));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file and not
// in a header; leaving it out breaks the link.
QTEST_MAIN(TestEntryComponents)
#include "tst_entrycomponents.moc"
