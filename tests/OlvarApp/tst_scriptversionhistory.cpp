// The version history and the comparison offscreen, over answers the test hands in: the sheet's
// states, naming, deleting, restoring, the race of two listings, the opened version's picker,
// Restore and comparison, the date text, and pictures in both appearances.

#include "ScreenSuiteEnvironment.h"

#include "OlvarApp/Script/History/ScriptVersionComparison.h"
#include "OlvarApp/Script/History/ScriptVersionDetailView.h"
#include "OlvarApp/Script/History/ScriptVersionHistoryView.h"
#include "OlvarApp/Script/History/ScriptVersionText.h"
#include "OlvarApp/Script/History/SegmentedPicker.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/PressableRowList.h"

#include "tests/OlvarUI/Pictures.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <deque>
#include <memory>

namespace {

// Builds a full row as the backend would store it. The word count comes from splitting on spaces
// with empty parts dropped, so "a c" counts 2, the number the sheet's row is checked against. A
// name left out stays nullopt, which is not the same as an empty string: versionDates passes the
// empty one.
ScriptVersion version(const QString &id, const QString &text, const QString &createdAt,
                      std::optional<QString> name = std::nullopt)
{
    ScriptVersion v;
    v.id = id;
    v.cardId = QStringLiteral("card");
    v.contentHtml = QStringLiteral("<p>") + text + QStringLiteral("</p>");
    v.contentText = text;
    v.wordCount = text.split(u' ', Qt::SkipEmptyParts).size();
    v.createdAt = createdAt;
    v.name = std::move(name);
    return v;
}

// A listing held until the test lets it answer.
class Gate : public QObject
{
    Q_OBJECT
signals:
    // The held listing awaits this signal, and emitting it resumes the coroutine. A signal sent
    // while nobody awaits it is lost, so the listing must have reached its wait first.
    void opened();
};

// The backend as the sheet sees it: rows (newest first) and a record of what was asked.
struct Backend
{
    // Renaming and deleting change these rows in place, so a listing started afterwards already
    // shows the result.
    QList<ScriptVersion> rows;
    // Read when a listing starts, not when it is released: changing it while one is held affects
    // only later listings.
    bool failListing = false;
    bool holdListings = false;
    // In the order of starting, and entries are not taken out, so an index keeps meaning the same
    // listing throughout a test: 0 is the first one held, 1 the second.
    std::deque<std::pair<std::shared_ptr<Gate>, bool>> held; // a gate and whether that listing fails
    // One entry per call in call order, such as "contents v3,v2". Tests compare these strings
    // exactly, so their form is part of the contract.
    QStringList calls;

    // The lambdas keep a pointer to this object, so it has to stay where it is and outlive the
    // view that is given the source.
    ScriptVersionSource source()
    {
        ScriptVersionSource s;
        s.list = [this](QString) -> QCoro::Task<QList<ScriptVersion>> {
            calls << QStringLiteral("list");
            // The rows are copied before the wait, so a held listing answers with what stood there
            // when it started. theLatestStartedListingWins needs this: its listing 0 still brings
            // v3 although the row is gone by then. After the wait only the locals answer and fail
            // are used, not the captured pointer.
            const QList<ScriptVersion> answer = withoutContents(rows);
            bool fail = failListing;
            if (holdListings) {
                // Shared by the queue and the coroutine's own frame, so the gate lives as long as
                // either of them needs it.
                auto gate = std::make_shared<Gate>();
                held.emplace_back(gate, fail);
                co_await qCoro(gate.get(), &Gate::opened);
            }
            // Thrown after the wait, so that a held failure reaches the sheet only when its gate
            // opens and Loading can be observed before it.
            if (fail)
                throw std::runtime_error("offline");
            co_return answer;
        };
        s.contents = [this](QStringList ids) -> QCoro::Task<QList<ScriptVersion>> {
            calls << QStringLiteral("contents ") + ids.join(u',');
            QList<ScriptVersion> found;
            // The answer follows the order of rows, not of the ids asked for, and an unknown id is
            // skipped without an error.
            for (const ScriptVersion &row : std::as_const(rows))
                if (ids.contains(row.id))
                    found << row;
            co_return found;
        };
        s.rename = [this](ScriptVersion v, QString name) -> QCoro::Task<void> {
            calls << QStringLiteral("rename ") + v.id + u'=' + name;
            for (ScriptVersion &row : rows)
                if (row.id == v.id)
                    row.name = name;
            co_return;
        };
        s.remove = [this](ScriptVersion v) -> QCoro::Task<void> {
            calls << QStringLiteral("delete ") + v.id;
            rows.removeIf([&](const ScriptVersion &row) { return row.id == v.id; });
            co_return;
        };
        return s;
    }
    // Clears a copy, since the list is taken by value; rows keeps its texts for the later contents
    // call. The word count stays in, which is how a listed row can say "2 words" without having
    // its text.
    static QList<ScriptVersion> withoutContents(QList<ScriptVersion> list)
    {
        for (ScriptVersion &v : list) {
            v.contentHtml.clear();
            v.contentText.clear();
        }
        return list;
    }
    // The index must belong to a listing already held, as operator[] does not check it.
    void release(size_t index)
    {
        emit held[index].first->opened();
    }
};

// Newest first, as the sheet expects. Neighbours differ by one word, so v3 against v2 gives one
// kept, one removed and one added word. Only v2 has a name, which lets the tests see a named and
// an unnamed row side by side.
QList<ScriptVersion> threeVersions()
{
    return {version(QStringLiteral("v3"), QStringLiteral("a c"), QStringLiteral("2026-03-05T16:07:00Z")),
            version(QStringLiteral("v2"), QStringLiteral("a b"), QStringLiteral("2026-03-04T09:30:00Z"),
                    QStringLiteral("First draft")),
            version(QStringLiteral("v1"), QStringLiteral("a"), QStringLiteral("2026-03-03T08:00:00Z"))};
}

// Holds one backend and the view over it. The constructor only fills the rows; the view comes with
// open, which leaves a test room to set failListing or holdListings before the first listing
// starts.
struct Sheet
{
    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the source in the view points back here.
    Backend backend;
    QStringList restored;
    std::unique_ptr<ScriptVersionHistoryView> view;

    explicit Sheet(QList<ScriptVersion> rows = threeVersions())
    {
        backend.rows = std::move(rows);
    }
    // The first listing has started by the time this returns: with holdListings set, a test may
    // release listing 0 straight away.
    void open()
    {
        view = std::make_unique<ScriptVersionHistoryView>(backend.source(), PlannerCard(),
                                                          [this](QString html) { restored << html; });
        view->show();
    }
};

// The comparison as "kind:text" runs of the document, by colour.
QStringList runsOf(QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor color = fragment.charFormat().foreground().color();
            const QString kind = color == QColor(0x16, 0xA3, 0x4A) ? QStringLiteral("+")
                : color == QColor(0xEF, 0x44, 0x44)                ? QStringLiteral("-")
                                                                   : QStringLiteral("=");
            out << kind + fragment.text();
        }
    }
    return out;
}

} // namespace

class TestScriptVersionHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_environment.prepare();
        // As the program does before its first window: an interface Qt made for a widget before
        // would stay the widget's.
        Accessibility::install();
        // The row dates are checked as "Mar 5, " and the like, which needs an English locale
        // whatever the machine is set to.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    // Every attempt starts a new listing, so the released index climbs with them: 0 is the first
    // failure, 1 the retry that succeeds, 2 the reload that fails again.
    void statesFromLoadingToListed()
    {
        Sheet s;
        s.backend.holdListings = true;
        s.backend.failListing = true;
        s.open();
        QCOMPARE(s.view->state(), ScriptVersionHistoryView::State::Loading);
        s.backend.release(0);
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Failed);
        QCOMPARE(s.view->failureTitle()->text(), QStringLiteral("Couldn't load version history"));
        QVERIFY(s.view->tryAgainButton()->isVisible());

        // "Try again": the spinner, then the list.
        s.backend.failListing = false;
        QTest::mouseClick(s.view->tryAgainButton(), Qt::LeftButton);
        QCOMPARE(s.view->state(), ScriptVersionHistoryView::State::Loading);
        s.backend.release(1);
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        QCOMPARE(s.view->list()->count(), 3);
        QVERIFY(s.view->list()->item(0)->text().startsWith(QStringLiteral("Mar 5, ")));
        // "Current" and the word count follow the date in one text, which is also the row's name
        // for a screen reader. The second row must lack "Current": only the newest has it.
        QVERIFY(s.view->list()->item(0)->text().contains(QStringLiteral(", Current, 2 words")));
        QVERIFY(!s.view->list()->item(1)->text().contains(QStringLiteral("Current")));
        QVERIFY(s.view->list()->item(1)->text().startsWith(QStringLiteral("First draft, Mar 4, ")));

        // A failed reload after a listing shows the failure again.
        s.backend.failListing = true;
        s.view->tryAgain();
        s.backend.release(2);
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Failed);
    }

    void anEmptyHistory()
    {
        // The empty list has to be spelled out, as the default argument would bring the three
        // rows.
        Sheet s(QList<ScriptVersion>{});
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Empty);
        QCOMPARE(s.view->failureTitle()->text(), QStringLiteral("No versions yet"));
        // An empty history is an answer, not a failure. It borrows the failure's title label but
        // offers nothing to retry.
        QVERIFY(!s.view->tryAgainButton()->isVisible());
    }

    void namingTrimsAndABlankNameSavesNothing()
    {
        Sheet s;
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        // Actions are taken by position: 0 is "Name…" and 1 is "Delete". A change of the menu's
        // order has to be followed here and in the deletion test.
        s.view->rowMenu(1)->actions().at(0)->trigger(); // "Name…" on the named version
        QVERIFY(s.view->namePrompt());
        QCOMPARE(s.view->nameField()->text(), QStringLiteral("First draft"));
        QCOMPARE(s.view->nameField()->placeholderText(), QStringLiteral("e.g. First draft"));
        // The backend stores and logs a name just as it gets it, so "rename v2=Final cut" shows
        // that the blanks and the newline were cut off before the call.
        s.view->nameField()->setText(QStringLiteral("  Final cut \n"));
        QTest::keyClick(s.view->nameField(), Qt::Key_Return); // Return saves
        QTRY_VERIFY(s.backend.calls.contains(QStringLiteral("rename v2=Final cut")));
        QTRY_VERIFY(s.view->list()->item(1)->text().startsWith(QStringLiteral("Final cut")));

        s.view->askForName(0);
        s.view->nameField()->setText(QStringLiteral("   "));
        s.view->namePrompt()->accept();
        // Nothing can be awaited when nothing should happen, so the event loop runs for a moment
        // to let a wrong call show up. The one rename counted next is the earlier "Final cut".
        QTest::qWait(20);
        QCOMPARE(s.backend.calls.filter(QStringLiteral("rename")).size(), 1);
        QVERIFY(!s.view->list()->item(0)->text().startsWith(QStringLiteral(" ")));
    }

    void deletingReloadsAndTheNextIsCurrent()
    {
        Sheet s;
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        s.view->rowMenu(0)->actions().at(1)->trigger(); // "Delete"
        // With v3 gone, v2 moves up to row 0 and takes over "Current". The mark goes by position;
        // the backend stores no such flag.
        QTRY_COMPARE(s.view->list()->count(), 2);
        QCOMPARE(s.backend.calls.filter(QStringLiteral("delete")), QStringList{QStringLiteral("delete v3")});
        QVERIFY(s.view->list()->item(0)->text().contains(QStringLiteral("Current")));
        QVERIFY(s.view->list()->item(0)->text().startsWith(QStringLiteral("First draft")));
    }

    // Two listings overlap and are answered in reverse order. The sheet must go by which started
    // last, not by which arrived last: listing 0 carries three rows and would bring the deleted v3
    // back.
    void theLatestStartedListingWins()
    {
        Sheet s;
        s.backend.holdListings = true;
        s.open(); // listing 0 holds the three rows
        s.backend.rows.removeFirst();
        s.view->load(); // listing 1, started later, without the deleted row
        s.backend.release(1);
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        QCOMPARE(s.view->versions().size(), 2);
        s.backend.release(0); // the early answer lands last
        // Leaves time for the outdated answer to be applied, should the sheet take it, before the
        // counts are compared again.
        QTest::qWait(20);
        QCOMPARE(s.view->versions().size(), 2);
        QCOMPARE(s.view->list()->count(), 2);
    }

    // The steps build on each other: contents fetched for one opening are kept for the next, so
    // the expected calls hold only in this order.
    void openingFetchesThisVersionAndTheOneBefore()
    {
        Sheet s;
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        QVERIFY(s.view->versions().at(0).contentHtml.isEmpty()); // the listing carries no contents
        s.view->list()->setFocus();
        s.view->list()->setCurrentRow(0);
        QTest::keyClick(s.view->list(), Qt::Key_Return);
        QTRY_VERIFY(s.view->detail());
        // The opened version comes first, then the one it is compared with.
        QCOMPARE(s.backend.calls.last(), QStringLiteral("contents v3,v2"));
        ScriptVersionDetailView *detail = s.view->detail();
        QVERIFY(detail->picker());
        QVERIFY(detail->showsComparison());
        QVERIFY(!detail->restoreButton()->isEnabled()); // the newest
        // A text to read: no caret stands in it, whatever has the keyboard.
        QVERIFY(!(detail->content()->textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard)));
        // "a c" against "a b": "a" is kept, "b" removed and "c" added. U+0336, a combining stroke,
        // follows the removed letter, so a deletion can be told without its colour. Each run ends
        // in a plain space.
        QCOMPARE(runsOf(*detail->content()->document()),
                 QStringList({QStringLiteral("=a "), QStringLiteral("-b\u0336 "),
                              QStringLiteral("+c ")}));
        // The second segment shows the version's own text, free of the removed "b" and of strokes.
        QTest::mouseClick(detail->picker()->segment(1), Qt::LeftButton);
        QCOMPARE(detail->content()->toPlainText(), QStringLiteral("a c"));

        // Escape leaves the version, not the sheet.
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QVERIFY(s.view->isVisible());
        QTRY_VERIFY(!s.view->detail());

        // A screen reader finds each version as a list item and opens it by Press.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(s.view->list());
        QVERIFY(list);
        QAccessibleInterface *second = list->child(1);
        QVERIFY(second && second->actionInterface());
        QCOMPARE(second->role(), QAccessible::ListItem);
        QCOMPARE(second->text(QAccessible::Name), s.view->list()->item(1)->text());
        QCOMPARE(second->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(s.view->detail());
        // The second is already here from the first comparison: only the one before it is fetched.
        QCOMPARE(s.backend.calls.last(), QStringLiteral("contents v1"));
        QVERIFY(s.view->detail()->restoreButton()->isEnabled());
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!s.view->detail());

        // The oldest: no picker, its full text; Restore hands its HTML over once and closes.
        s.view->open(2);
        QTRY_VERIFY(s.view->detail());
        QVERIFY(!s.view->detail()->picker());
        QCOMPARE(s.view->detail()->content()->toPlainText(), QStringLiteral("a"));
        QVERIFY(s.view->detail()->restoreButton()->isEnabled());
        QTest::mouseClick(s.view->detail()->restoreButton(), Qt::LeftButton);
        // What is handed over is the HTML, which the listing had left empty, so it has to come
        // from the fetched contents.
        QCOMPARE(s.restored, QStringList{QStringLiteral("<p>a</p>")});
        QVERIFY(!s.view->isVisible());
    }

    void doneClosesWithoutRestoring()
    {
        Sheet s;
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        QTest::mouseClick(s.view->findChild<QAbstractButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
        QVERIFY(!s.view->isVisible());
        QVERIFY(s.restored.isEmpty());
    }

    // The expected runs use the notation of runsOf.
    void comparisons_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("a b to a c") << u"a b"_qs << u"a c"_qs
                                    << QStringList{u"=a "_qs, u"-b\u0336 "_qs, u"+c "_qs};
        QTest::newRow("empty against text") << QString() << u"one two"_qs << QStringList{u"+one two "_qs};
        // The stroke follows every character, the space between the words included, so the line
        // runs unbroken through the phrase; only the closing space has none.
        QTest::newRow("text against empty")
            << u"one two"_qs << QString()
            << QStringList{u"-o\u0336n\u0336e\u0336 \u0336t\u0336w\u0336o\u0336 "_qs};
        // Double spaces and line breaks are no difference, since only the words count. With
        // nothing changed, one sentence stands in for the text, and its colour makes it an "="
        // run.
        QTest::newRow("identical") << u"a  b\nc"_qs << u"a b c"_qs << QStringList{u"=No text changes."_qs};
        QTest::newRow("both empty") << QString() << QString() << QStringList{u"=No text changes."_qs};
        // The letter and its accent are two code points but one character to the reader. The
        // stroke comes once, after both; going by code point would put one between them.
        QTest::newRow("a grapheme keeps its marks") << u"e\u0301"_qs << QString()
                                                    << QStringList{u"-e\u0301\u0336 "_qs};
    }
    void comparisons()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QStringList, runs);
        QTextDocument document;
        ScriptVersionComparison::write(document, WordDiff::diff(oldText, newText), Appearance::Light);
        QCOMPARE(runsOf(document), runs);
    }

    void versionDates()
    {
        // A fixed zone and locale give the same text on every machine. Early March is still
        // standard time in New York, five hours behind UTC, so 21:07 becomes 4:07 PM. The fraction
        // of a second must not stop the parsing.
        const QTimeZone zone(QByteArrayLiteral("America/New_York"));
        QCOMPARE(ScriptVersionText::formatVersionDate(u"2026-03-05T21:07:00.123456Z"_qs, u"en_US"_qs, zone),
                 u"Mar 5, 4:07 PM"_qs);
        QCOMPARE(ScriptVersionText::formatVersionDate(u"not a date"_qs, u"en_US"_qs, zone), QString());
        ScriptVersion named = version(u"v"_qs, u"x"_qs, u"2026-03-05T21:07:00Z"_qs, u""_qs);
        // An empty name counts as a name: it comes back as it is, with no date put in its place.
        QCOMPARE(ScriptVersionText::title(named), QString()); // present but empty
    }

    void pictures_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::newRow("light") << int(Appearance::Light);
        QTest::newRow("dark") << int(Appearance::Dark);
    }
    void pictures()
    {
        QFETCH(int, appearance);
        QList<ScriptVersion> rows = threeVersions();
        // Longer texts that differ in just two places, "new" for "old" and "shorter" for "long",
        // so the picture shows kept, removed and added words together.
        rows[0].contentText = u"Start on the hook, then cut to the reveal with the new intro and a shorter ending."_qs;
        rows[1].contentText = u"Start on the hook, then cut to the reveal with the old intro and a long ending."_qs;
        Sheet s(rows);
        s.open();
        QTRY_COMPARE(s.view->state(), ScriptVersionHistoryView::State::Listed);
        const QImage list = Pictures::render(*s.view, Appearance(appearance), u"script-version-history"_qs);
        QCOMPARE(Pictures::legibilityFault(list, Appearance(appearance)), QString());
        s.view->open(0);
        QTRY_VERIFY(s.view->detail());
        const QImage detail = Pictures::render(*s.view, Appearance(appearance), u"script-version-comparison"_qs);
        QCOMPARE(Pictures::legibilityFault(detail, Appearance(appearance)), QString());
        s.view->back();
        s.view->askForName(1);
        QVERIFY(s.view->namePrompt());
        // The prompt is drawn by itself, so it first takes the size its contents ask for.
        s.view->namePrompt()->adjustSize();
        Pictures::render(*s.view->namePrompt(), Appearance(appearance), u"script-version-name-prompt"_qs);
        s.view->namePrompt()->reject();
        // A second sheet with a backend of its own, so the failure does not touch the first one.
        Sheet failing;
        failing.backend.failListing = true;
        failing.open();
        QTRY_COMPARE(failing.view->state(), ScriptVersionHistoryView::State::Failed);
        Pictures::render(*failing.view, Appearance(appearance), u"script-version-history-failed"_qs);
    }

private:
    ScreenSuiteEnvironment m_environment;
};

// Supplies main and the application object. The moc include after it is needed because Gate and
// the test class declare Q_OBJECT in a source file, not a header.
QTEST_MAIN(TestScriptVersionHistory)
#include "tst_scriptversionhistory.moc"
