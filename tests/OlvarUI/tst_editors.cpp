/*
 * Checks the tag, board type and repeat editors through what they expose: button and menu texts,
 * selections, signals and the rules they produce. Menu tests build a fresh menu after a change and
 * trigger its actions by position, so the order of rows matters to them. The repeat logic is
 * tested first as plain functions that take a rule and return a new one, with dates and the clock
 * passed in, and then through the widget that edits such a rule. The last test lays the widgets
 * out on one page and checks that the rendered picture is legible in light and dark.
 */
#include "Pictures.h"

#include "OlvarUI/Components/BoardTypesEditor.h"
#include "OlvarUI/Components/CardTaxonomySummary.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/SavedTagsEditor.h"
#include "OlvarUI/Components/TodoRepeatEditor.h"
#include "OlvarUI/Presentation/RepeatEditing.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Pictures;
using Preset = TodoRecurrence::Preset;
using Frequency = TodoRecurrence::Frequency;

namespace {

PlannerTag tag(const QString &id, const QString &name, const QString &color = QStringLiteral("teal"))
{
    PlannerTag t;
    t.id = id;
    t.name = name;
    t.color = color;
    return t;
}

// Ids and names count from 1 while menu positions count from 0: catalog(14) puts t13 at action
// index 12.
QList<PlannerTag> catalog(int count)
{
    QList<PlannerTag> out;
    for (int i = 1; i <= count; ++i)
        out << tag(QStringLiteral("t%1").arg(i), QStringLiteral("Tag %1").arg(i));
    return out;
}

QStringList texts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// Weekdays are numbered from Monday as 1, so weekly({3}) repeats on Wednesdays. Without a count no
// end is set here. The fixed UTC zone keeps comparisons of whole rules independent of the machine.
TodoRecurrence weekly(QList<qint64> days, std::optional<qint64> count = std::nullopt)
{
    TodoRecurrence r;
    r.freq = Frequency::Weekly;
    r.weekdays = std::move(days);
    r.count = count;
    r.tz = QStringLiteral("UTC");
    return r;
}

} // namespace

class TestEditors : public QObject
{
    Q_OBJECT

private slots:
    void savedTagsMenu()
    {
        SavedTagsEditor empty({}, {});
        QCOMPARE(empty.menuButton()->look().text, QStringLiteral("Add tag"));
        QCOMPARE(texts(empty.buildMenu()), QStringList{QStringLiteral("No tags available")});

        // The chosen id is not in the catalogue, yet it counts as a selection: the button offers a
        // change and the menu a way to clear it.
        SavedTagsEditor orphan({}, {QStringLiteral("gone")});
        QCOMPARE(orphan.menuButton()->look().text, QStringLiteral("Change"));
        QCOMPARE(texts(orphan.buildMenu()), (QStringList{"No tags available", "—", "Clear tags"}));

        QStringList eleven;
        for (int i = 1; i <= 11; ++i)
            eleven << QStringLiteral("t%1").arg(i);
        // Eleven of fourteen tags are chosen, one short of the limit of 12, so t14 at index 13 can
        // still be picked.
        SavedTagsEditor editor(catalog(14), eleven);
        QSignalSpy edited(&editor, &SavedTagsEditor::selectedIdsEdited);
        QMenu *menu = editor.buildMenu();
        QVERIFY(menu->actions().at(13)->isEnabled());
        menu->actions().at(12)->trigger(); // the twelfth
        QCOMPARE(edited.size(), 1);
        QCOMPARE(editor.selectedIds().size(), 12);
        // The enabled states are read from a menu built after the twelfth pick: t14 is now
        // blocked, while t1 can still be taken out.
        menu = editor.buildMenu();
        QVERIFY(!menu->actions().at(13)->isEnabled()); // unchosen: disabled
        QVERIFY(menu->actions().at(0)->isEnabled()); // chosen: still enabled
        QCOMPARE(texts(menu).mid(14), (QStringList{"—", "Up to 12 tags", "—", "Clear tags"}));
        menu->actions().last()->trigger();
        QCOMPARE(editor.selectedIds(), QStringList{});
    }

    void savedTagsNormaliseOnToggle()
    {
        // Toggling cleans the stored ids: " t2 " is trimmed and merges with its duplicate, the
        // unknown "gone" stays, and the newly picked t1 goes to the end.
        SavedTagsEditor editor(catalog(3), {QStringLiteral(" t2 "), QStringLiteral("t2"), QStringLiteral("gone")});
        editor.buildMenu()->actions().at(0)->trigger();
        QCOMPARE(editor.selectedIds(), (QStringList{"t2", "gone", "t1"}));
        editor.buildMenu()->actions().at(1)->trigger(); // a chosen tag leaves
        QCOMPARE(editor.selectedIds(), (QStringList{"gone", "t1"}));
        // Names with an ampersand are no mnemonics.
        SavedTagsEditor amp({tag("a", "Q&A")}, {});
        QCOMPARE(amp.buildMenu()->actions().at(0)->text(), QStringLiteral("Q&&A"));
    }

    void boardTypes()
    {
        BoardTypesEditor none({}, {});
        QCOMPARE(texts(none.buildMenu()), QStringList{QStringLiteral("New Type…")});

        // "Vlog" and "vlog" are kept side by side when passed in. "SHORT" is left out of the
        // suggestions because it matches "short" without regard to case. The remaining suggestions
        // keep their spelling and spaces.
        BoardTypesEditor editor({QStringLiteral("Vlog"), QStringLiteral("vlog"), QStringLiteral("short")},
                                {QStringLiteral("SHORT"), QStringLiteral("Tutorial"), QStringLiteral(" Review ")});
        QSignalSpy edited(&editor, &BoardTypesEditor::typesEdited);
        QCOMPARE(editor.availableSuggestions(), (QStringList{"Tutorial", " Review "}));
        QMenu *menu = editor.buildMenu();
        menu->actions().at(0)->trigger();
        QCOMPARE(editor.types().last(), QStringLiteral("tutorial"));
        QCOMPARE(editor.availableSuggestions(), QStringList{QStringLiteral(" Review ")});
        // Picked types are stored trimmed and in lower case, so " Review " becomes "review".
        editor.buildMenu()->actions().at(0)->trigger();
        QCOMPARE(editor.types().last(), QStringLiteral("review"));
        const qsizetype before = edited.size();
        editor.buildMenu()->actions().at(0)->trigger(); // still offered, adds nothing
        QCOMPARE(edited.size(), before);

        // Removing a chip removes every exact match and nothing else.
        editor.typeChips().at(0)->click();
        // The first chip stood for "Vlog"; the match is case-sensitive, so "vlog" survives and
        // moves to the front.
        QCOMPARE(editor.types(), (QStringList{"vlog", "short", "tutorial", "review"}));
        QCOMPARE(editor.typeChips().at(0)->accessibleName(), QStringLiteral("Remove vlog type"));

        editor.openNewTypeField();
        QVERIFY(editor.isAddingCustomType());
        editor.newTypeField()->setText(QStringLiteral("   "));
        QVERIFY(!editor.newTypeAddButton()->isEnabled());
        // A duplicate does not disable the button as blank text does; whether the type exists
        // already is decided on submission, without regard to case.
        editor.newTypeField()->setText(QStringLiteral("VLOG"));
        QVERIFY(editor.newTypeAddButton()->isEnabled());
        QTest::keyClick(editor.newTypeField(), Qt::Key_Return);
        QVERIFY(editor.isAddingCustomType()); // a duplicate keeps the row open as typed
        QCOMPARE(editor.newTypeField()->text(), QStringLiteral("VLOG"));
        // On success the ends are trimmed, inner spaces stay, the row closes and the field is
        // emptied for the next use.
        editor.newTypeField()->setText(QStringLiteral("  Behind The Scenes "));
        QTest::keyClick(editor.newTypeField(), Qt::Key_Return);
        QVERIFY(!editor.isAddingCustomType());
        QCOMPARE(editor.types().last(), QStringLiteral("behind the scenes"));
        QCOMPARE(editor.newTypeField()->text(), QString());
    }

    void summary()
    {
        // The catalogue holds t1 and t2, so the id "x" finds no tag and gives nothing to show. A
        // single type is enough to make the summary non-empty.
        QVERIFY(CardTaxonomySummary({}, {QStringLiteral("x")}, catalog(2)).isEmpty());
        QVERIFY(!CardTaxonomySummary({QStringLiteral("vlog")}, {}, {}).isEmpty());
        // The number leaves out one entry: 3 gives 3 - 1 = 2. With a single entry the text is
        // empty rather than "+0".
        QCOMPARE(CardTaxonomySummary::moreText(3), QStringLiteral("+2"));
        QCOMPARE(CardTaxonomySummary::moreText(1), QString());
    }

    void repeatEdits()
    {
        const QString wednesday = QStringLiteral("2026-03-04");
        // A preset without a rule, and the end carried over.
        auto rule = RepeatEditing::applyPreset(std::nullopt, Preset::Weekly, wednesday, QStringLiteral("Europe/Paris"));
        QCOMPARE(rule->weekdays, QList<qint64>{3});
        QCOMPARE(rule->tz, QStringLiteral("Europe/Paris"));
        rule->count = 5;
        auto daily = RepeatEditing::applyPreset(rule, Preset::Daily, wednesday, QStringLiteral("UTC"));
        QCOMPARE(daily->freq, Frequency::Daily);
        QCOMPARE(daily->count, 5);
        QCOMPARE(RepeatEditing::applyPreset(daily, Preset::Custom, wednesday, "UTC"), daily);
        QCOMPARE(RepeatEditing::applyPreset(daily, Preset::None, wednesday, "UTC"), std::nullopt);

        // Interval limits and switching units.
        auto custom = RepeatEditing::setInterval(rule, 400);
        QCOMPARE(custom->interval, 52);
        // 40 is allowed for weeks, where the cap is 52, but is over the monthly cap of 24, so
        // switching units has to clamp again. The day of the month comes from the planned date,
        // here 4.
        custom = RepeatEditing::setInterval(custom, 40);
        QCOMPARE(RepeatEditing::setFrequency(custom, Frequency::Monthly, wednesday)->interval, 24);
        QCOMPARE(RepeatEditing::setFrequency(custom, Frequency::Monthly, wednesday)->monthDay, 4);
        QCOMPARE(RepeatEditing::setInterval(std::nullopt, 3), std::nullopt);

        // The last weekday stays.
        QCOMPARE(RepeatEditing::toggleWeekday(weekly({3}), 3), weekly({3}));
        // The added day is sorted in: 1 goes before 5 although it came later.
        QCOMPARE(RepeatEditing::toggleWeekday(weekly({5}), 1)->weekdays, (QList<qint64>{1, 5}));

        // Ends.
        const QDate today(2026, 3, 1);
        auto after = RepeatEditing::setEndMode(weekly({3}), RepeatEditing::EndMode::Count, wednesday, today);
        QCOMPARE(after->count, 10);
        // The default end date lies 28 days after the planned day: 4 March plus 28 is 1 April.
        // Setting it clears the count, so the rule does not carry two ends.
        auto until = RepeatEditing::setEndMode(after, RepeatEditing::EndMode::Until, wednesday, today);
        QCOMPARE(until->until, QStringLiteral("2026-04-01"));
        QCOMPARE(until->count, std::nullopt);
        // An unreadable planned date falls back to today: 1 March plus 28 days is 29 March.
        QCOMPARE(RepeatEditing::setEndMode(weekly({3}), RepeatEditing::EndMode::Until, "garbage", today)->until,
                 QStringLiteral("2026-03-29"));
        QCOMPARE(RepeatEditing::setCount(until, 5000)->count, 1000);
        QCOMPARE(RepeatEditing::countLabel(1), QStringLiteral("1 time"));
        QCOMPARE(RepeatEditing::countLabel(3), QStringLiteral("3 times"));
        QCOMPARE(RepeatEditing::unitLabel(Frequency::Weekly, 2), QStringLiteral("weeks"));
    }

    void plannedMonthDay_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("day");
        QTest::newRow("ordinary") << "2026-03-14" << 14;
        QTest::newRow("single digit") << "2026-03-04" << 4;
        QTest::newRow("31") << "2026-01-31" << 31;
        // Malformed keys never give a day outside 1...31.
        QTest::newRow("negative") << "2026-03--5" << 1;
        QTest::newRow("zero") << "2026-03-00" << 1;
        // Days outside the range fall back to 1 and are not clamped, so 45 gives 1 and not 31.
        QTest::newRow("too large") << "2026-03-45" << 1;
        QTest::newRow("letters") << "2026-03-xx" << 1;
        QTest::newRow("empty") << "" << 1;
    }

    void plannedMonthDay()
    {
        QFETCH(QString, key);
        QFETCH(int, day);
        QCOMPARE(RepeatEditing::plannedMonthDay(key), day);
        TodoRecurrence daily;
        daily.freq = Frequency::Daily;
        QCOMPARE(RepeatEditing::setFrequency(daily, Frequency::Monthly, key)->monthDay, day);
    }

    void repeatTexts()
    {
        QCOMPARE(RepeatEditing::readOnlyMessage(std::nullopt), QStringLiteral("Doesn’t repeat."));
        TodoRecurrence unknown;
        unknown.freq = Frequency::Unknown;
        QCOMPARE(RepeatEditing::readOnlyMessage(unknown),
                 QStringLiteral("Repeats — set up in a newer version of Olvar. Update the app to change it."));
        // The expected text is built from summary(), so this check does not pin that wording, just
        // the sentence added after it.
        const auto counted = weekly({3}, 5);
        QCOMPARE(RepeatEditing::readOnlyMessage(counted),
                 counted.summary()
                     + QStringLiteral(". This one is done — change the repeat on the next one in your list."));
        const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
        // The rule allows five times and this is the fifth, so no next date is named.
        QCOMPARE(RepeatEditing::nextOccurrenceLine(weekly({3}, 5), "2026-03-04", 5, now),
                 QStringLiteral("This is the last one — the series ends when you tick it off."));
        QVERIFY(RepeatEditing::nextOccurrenceLine(weekly({3}), "2026-03-04", 1, now)
                    .startsWith(QStringLiteral("When you tick this off, the next one lands on ")));
    }

    void repeatEditorFaces()
    {
        // The last argument marks the task as done: an open task without a rule shows neither note
        // nor card, a done one gets the read-only text.
        TodoRepeatEditor none(std::nullopt, "2026-03-04", 1, false);
        QVERIFY(!none.showsReadOnlyNote());
        QVERIFY(!none.showsRuleCard());
        TodoRepeatEditor doneNone(std::nullopt, "2026-03-04", 1, true);
        QCOMPARE(doneNone.noteText(), QStringLiteral("Doesn’t repeat."));

        TodoRepeatEditor editor(std::nullopt, "2026-03-04", 1, false);
        QSignalSpy edited(&editor, &TodoRepeatEditor::ruleEdited);
        editor.choosePreset(Preset::Weekly);
        QCOMPARE(edited.size(), 1);
        QVERIFY(editor.showsWeekdayRow());
        QVERIFY(!editor.showsIntervalRow());
        QVERIFY(editor.weekdayChip(3)->isChecked());
        QCOMPARE(editor.weekdayChip(3)->accessibleName(), QStringLiteral("Wednesday"));
        // Monday to Friday turns into the weekdays preset and the row goes away.
        for (int d : {1, 2, 4, 5})
            editor.weekdayChip(d)->click();
        // Wednesday came from the planned date; with the four clicks the set is 1 to 5, which
        // preset() reports as Weekdays.
        QCOMPARE(editor.rule()->preset(), Preset::Weekdays);
        QVERIFY(!editor.showsWeekdayRow());
        editor.choosePreset(Preset::Custom);
        QVERIFY(editor.showsIntervalRow());
        QVERIFY(editor.showsWeekdayRow());
        QStringList items = texts(editor.buildPresetMenu());
        QCOMPARE(items, (QStringList{"Never", "Every day", "Every weekday", "Every week", "Every month", "Custom"}));
        editor.choosePreset(Preset::None);
        QCOMPARE(editor.rule(), std::nullopt);
    }

    void pictures_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void pictures()
    {
        QFETCH(Appearance, appearance);
        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(18);
        const QList<PlannerTag> tags{tag("a", "Travel"), tag("b", "Recipes & more", "#E11D48"),
                                     tag("c", "Gear", "blue")};
        // Adding a widget to the layout makes the page its parent, so the page deletes them all at
        // the end of the test.
        layout->addWidget(new SavedTagsEditor(tags, {"b", "a"}));
        layout->addWidget(new SavedTagsEditor(tags, {}));
        auto *types = new BoardTypesEditor({"vlog", "tutorial"}, {"short"});
        types->openNewTypeField();
        layout->addWidget(types);
        layout->addWidget(new CardTaxonomySummary({"vlog", "short", "reel"}, {"c", "a"}, tags));
        auto rule = RepeatEditing::applyPreset(std::nullopt, Preset::Custom, "2026-03-04", "UTC");
        rule = RepeatEditing::setEndMode(rule, RepeatEditing::EndMode::Count, "2026-03-04", QDate(2026, 3, 1));
        auto *repeat = new TodoRepeatEditor(rule, "2026-03-04", 1, false);
        // A fixed clock keeps texts that depend on the current time the same from run to run.
        repeat->setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
        layout->addWidget(repeat);
        auto monthly = RepeatEditing::applyPreset(std::nullopt, Preset::Monthly, "2026-03-30", "UTC");
        layout->addWidget(new TodoRepeatEditor(monthly, "2026-03-30", 1, false));
        layout->addWidget(new TodoRepeatEditor(weekly({3}, 5), "2026-03-04", 2, true));
        // Height depends on width where text wraps, so the width is set first. heightForWidth()
        // gives -1 when the layout does not support it, and then the size hint is used.
        page.resize(460, 10);
        page.resize(460, page.heightForWidth(460) > 0 ? page.heightForWidth(460) : page.sizeHint().height());
        const QImage picture = render(page, appearance, QStringLiteral("editors"));
        const QString fault = legibilityFault(picture, appearance);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
