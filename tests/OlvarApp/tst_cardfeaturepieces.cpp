// The live-post and sponsorship pieces that need no backend: when each section shows, the daily
// views line, the add hint, deliverable edits by id, the three input fields' commit rules, and
// the one link opener with hostile addresses.

#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Deals/CommitField.h"
#include "OlvarApp/Deals/DealSectionRules.h"
#include "OlvarApp/Deals/FeeField.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarApp/LivePosts/LivePostsSectionRules.h"
#include "OlvarUI/Components/OSymbolButton.h"

#include "ScreenSuiteEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using LiveVisibility = LivePostsSectionRules::Visibility;
using DealDisplay = DealSectionRules::Display;

// Test data columns and QFETCH carry their values through Qt's meta-type system, so the three rule
// types used as column types are declared to it. The macro has to stand at global scope, which is
// why these lines come before the anonymous namespace.
Q_DECLARE_METATYPE(LiveVisibility)
Q_DECLARE_METATYPE(DealSectionRules::Visibility)
Q_DECLARE_METATYPE(DealDisplay)

namespace {

// A window with one field in it and a second field to move the focus to.
struct FocusHost
{
    // Owns both the field under test and the second field, and deletes them when the host goes out
    // of scope.
    QWidget window;
    QLineEdit *other;

    // Takes over a field created with new: the window becomes its parent and deletes it. A field
    // on the stack must not be passed in, because the window, destroyed first, would delete it
    // too.
    explicit FocusHost(QWidget *field)
    {
        auto *column = new QVBoxLayout(&window);
        field->setParent(&window);
        column->addWidget(field);
        other = new QLineEdit(&window);
        other->setAccessibleName(QStringLiteral("Elsewhere"));
        column->addWidget(other);
        window.show();
        // Keyboard focus exists only in the active window, so hasFocus() in the helpers below
        // would stay false without this activation and the wait after it. Failing to activate
        // aborts the whole run, since the focus tests could prove nothing.
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("no window");
    }

    void focus(QWidget *editor) const
    {
        // Goes to the inner editor, not the outer field widget, because the editor is what takes
        // the typing. The check after it keeps processing events until the focus has arrived, so
        // the caller's next step acts on a focused editor.
        editor->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(editor->hasFocus());
    }
    void leave() const
    {
        // Moving the focus to the second field is what makes the field under test lose it, which
        // is the event that commits a draft.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data fills the rows for the slot of the same name without that ending, which
// then runs once per row.
class TestCardFeaturePieces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_environment.prepare(); }

    void livePostsShow_data()
    {
        // The rows fill the struct by position, so the order of its members must match the column
        // heads below. The first three rows each fail one gate (store, loaded, unavailable) while
        // everything else speaks for showing, so each gate must hide the section by itself.
        QTest::addColumn<LiveVisibility>("visibility");
        QTest::addColumn<bool>("shows");
        //                                              store  loaded unavail posts edit  final  published
        QTest::newRow("another card's store") << LiveVisibility{false, true, false, 3, true, true, true} << false;
        QTest::newRow("not loaded") << LiveVisibility{true, false, false, 3, true, true, true} << false;
        QTest::newRow("unavailable") << LiveVisibility{true, true, true, 3, true, true, true} << false;
        // One post is enough to show the section, even to a viewer on a card that is neither in
        // the last column nor published.
        QTest::newRow("links, viewer") << LiveVisibility{true, true, false, 1, false, false, false} << true;
        // With no posts the section has to be earned: the right to edit plus either the last
        // column or a published card. Here both of the latter are missing; the next two rows
        // supply one each.
        QTest::newRow("empty, editor, early stage") << LiveVisibility{true, true, false, 0, true, false, false} << false;
        QTest::newRow("empty, editor, last column") << LiveVisibility{true, true, false, 0, true, true, false} << true;
        QTest::newRow("empty, editor, published") << LiveVisibility{true, true, false, 0, true, false, true} << true;
        // The last column and the published state together still don't show an empty section to
        // someone who can't edit.
        QTest::newRow("empty, viewer, published") << LiveVisibility{true, true, false, 0, false, true, true} << false;
    }
    void livePostsShow()
    {
        QFETCH(LiveVisibility, visibility);
        QFETCH(bool, shows);
        QCOMPARE(LivePostsSectionRules::shows(visibility), shows);
    }

    void sparklinePoints()
    {
        // The points keep 2 clear at the top and bottom, so y runs from 24 up to 2. For 0, 50, 100
        // the steps are 96 / 2 = 48 wide, and the middle value lands at 24 - 0.5 * 22 = 13. The
        // flat line at 24 for two values of 100 shows that the scale starts at the smallest value,
        // not at zero.
        const QSizeF frame(96, 26);
        QCOMPARE(LivePostsSectionRules::sparklinePoints({0, 50, 100}, frame),
                 QList<QPointF>({QPointF(0, 24), QPointF(48, 13), QPointF(96, 2)}));
        // Equal values lie on a flat line 2 above the bottom edge.
        QCOMPARE(LivePostsSectionRules::sparklinePoints({100, 100}, frame), QList<QPointF>({QPointF(0, 24), QPointF(96, 24)}));
        QVERIFY(LivePostsSectionRules::sparklinePoints({}, frame).isEmpty());
        // A day without views is left out of the line and its caption.
        const QList<LivePostSnapshot> days{{"p", "2024-03-03", 10, {}, {}}, {"p", "2024-03-05", {}, 1, {}},
                                           {"p", "2024-03-10", 30, {}, {}}};
        const QList<LivePostSnapshot> viewed = LivePostsSectionRules::viewedDays(days);
        // 5 March has an empty third value and is dropped although its fourth is 1. The caption
        // then takes its two ends from the days that are left.
        QCOMPARE(viewed.size(), 2);
        QCOMPARE(LivePostsSectionRules::historyCaption(viewed), QStringLiteral("Views, 3 Mar \u2013 10 Mar"));
    }

    void addHint_data()
    {
        QTest::addColumn<QString>("draft");
        // An empty hint stands for no hint at all; isError is not compared in that case.
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("isError");
        QTest::newRow("spaces only") << "   \t" << QString() << false;
        QTest::newRow("a word") << "hello" << "Paste the full link of the published post (starting with https://)." << true;
        QTest::newRow("youtube video") << "https://youtu.be/dQw4w9WgXcQ"
                                       << "YouTube video: numbers arrive within a day, then update daily." << false;
    }
    void addHint()
    {
        QFETCH(QString, draft);
        QFETCH(QString, hint);
        QFETCH(bool, isError);
        const auto shown = LivePostsSectionRules::addHint(draft);
        // Checks presence first, so text and error flag are read only from a hint that exists.
        QCOMPARE(shown.has_value(), !hint.isEmpty());
        if (shown) {
            QCOMPARE(shown->text, hint);
            QCOMPARE(shown->isError, isError);
        }
    }

    // Post links, the terms page and the invoice reach the browser only as http(s) with a host,
    // checked right before they are handed over.
    void theOpenerTakesOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("stored");
        // An empty value means that the opener must not be called for this address.
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://youtu.be/x" << "https://youtu.be/x";
        QTest::newRow("http") << "http://example.org/a?b=1" << "http://example.org/a?b=1";
        QTest::newRow("file") << "file:///etc/passwd" << QString();
        QTest::newRow("smb") << "smb://host/share" << QString();
        QTest::newRow("javascript") << "javascript:alert(1)" << QString();
        // The right scheme is not enough: three slashes leave the host empty.
        QTest::newRow("no host") << "https:///path" << QString();
        QTest::newRow("data") << "data:text/html,<b>x</b>" << QString();
    }
    void theOpenerTakesOnlyWebAddresses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, opened);
        QList<QUrl> seen;
        // The opener is shared by the whole program, so the recorder put in here stays until it is
        // replaced. It holds a reference to the local list.
        CardReferenceLinks::setUrlOpener([&seen](const QUrl &url) { seen.append(url); });
        CardReferenceLinks::openLink(stored);
        // Must come before the list goes out of scope, or the shared opener would keep a dangling
        // reference. The replacement does nothing, so a link opened by a later test starts no
        // browser.
        CardReferenceLinks::setUrlOpener([](const QUrl &) {});
        QCOMPARE(seen.isEmpty(), opened.isEmpty());
        if (!seen.isEmpty())
            QCOMPARE(seen.first().toString(), opened);
    }

    void dealDisplay_data()
    {
        QTest::addColumn<DealSectionRules::Visibility>("visibility");
        // The first three rows allow editing and still expect nothing, so the add entry has to
        // wait for a loaded, available store.
        QTest::addColumn<DealDisplay>("display");
        //                                                 store  loaded unavail deal  edit
        QTest::newRow("no store") << DealSectionRules::Visibility{false, false, false, false, true} << DealDisplay::Nothing;
        QTest::newRow("not loaded") << DealSectionRules::Visibility{true, false, false, false, true} << DealDisplay::Nothing;
        QTest::newRow("unavailable") << DealSectionRules::Visibility{true, true, true, false, true} << DealDisplay::Nothing;
        // This row and the next differ only in the right to edit, which decides between the add
        // entry and nothing. A deal itself, in the last row, is shown without that right.
        QTest::newRow("editor, none") << DealSectionRules::Visibility{true, true, false, false, true} << DealDisplay::AddEntry;
        QTest::newRow("viewer, none") << DealSectionRules::Visibility{true, true, false, false, false} << DealDisplay::Nothing;
        QTest::newRow("viewer, deal") << DealSectionRules::Visibility{true, true, false, true, false} << DealDisplay::Deal;
    }
    void dealDisplay()
    {
        QFETCH(DealSectionRules::Visibility, visibility);
        QFETCH(DealDisplay, display);
        QCOMPARE(DealSectionRules::display(visibility), display);
    }

    void nextDeadlineText()
    {
        // The current day is passed in as a key, so the expected texts don't depend on the clock:
        // 11 March is one day ahead, 8 March two days behind.
        const QString today = QStringLiteral("2026-03-10");
        const QList<DealDeadline> tomorrow{{DealDeadline::Kind::Publish, "Goes live", "2026-03-11", false}};
        const auto soon = DealSectionRules::nextDeadline(tomorrow, today);
        QCOMPARE(soon->text, QStringLiteral("Goes live: Tomorrow"));
        QVERIFY(!soon->overdue);
        const QList<DealDeadline> late{{DealDeadline::Kind::Deliverable, "1 Reel", "2026-03-08", false}};
        const auto overdue = DealSectionRules::nextDeadline(late, today);
        QCOMPARE(overdue->text, QStringLiteral("1 Reel: 2 days late"));
        QVERIFY(overdue->overdue);
        // Without deadlines the result is empty, so callers must check it before reading the text.
        QVERIFY(!DealSectionRules::nextDeadline({}, today));
        QCOMPARE(DealSectionRules::removalMessage(false),
                 QStringLiteral("The brand, contact, deliverables and dates are removed from this card."));
    }

    // Edits find their deliverable by id in the list as it is now: a row drawn before another
    // change keeps that change, and a row of an older read changes nothing.
    void deliverablesAreEditedById()
    {
        // Built with the same arguments as the twin below, yet each gets an id of its own on
        // construction. Copying into the list keeps the ids, so the originals can still name their
        // entries.
        const DealDeliverable reel(QStringLiteral("1 Reel"), std::nullopt, false, {});
        const DealDeliverable twin(QStringLiteral("1 Reel"), std::nullopt, false, {});
        const DealDeliverable story(QStringLiteral("3 Stories"), std::nullopt, false, {});
        // Drawn: reel, twin. Since then another device added a story at the front.
        const QList<DealDeliverable> now{story, reel, twin};
        // The twin was drawn at index 1 but now sits at index 2. An edit by position would have
        // ticked the reel instead; the checks below make sure that index 1 stays undone.
        const auto ticked = DealSectionRules::toggled(now, twin.id);
        QVERIFY(ticked);
        QCOMPARE((*ticked)[0].title, QStringLiteral("3 Stories"));
        QVERIFY(!(*ticked)[1].done);
        QVERIFY((*ticked)[2].done);
        const auto dated = DealSectionRules::withDueDay(now, reel.id, QStringLiteral("2026-04-01"));
        QCOMPARE((*dated)[1].dueOn, QStringLiteral("2026-04-01"));
        const auto removed = DealSectionRules::without(now, story.id);
        QCOMPARE(removed->size(), 2);
        QCOMPARE(removed->first().id, reel.id);
        // Same title as two listed entries but a new id, so a match by title would wrongly find
        // one. An unknown id gives an empty result, not an unchanged list.
        const DealDeliverable gone(QStringLiteral("1 Reel"), std::nullopt, false, {});
        QVERIFY(!DealSectionRules::toggled(now, gone.id));
        QVERIFY(!DealSectionRules::without(now, gone.id));
        // Text made only of white space, line breaks included, adds nothing. In the next line the
        // ends are trimmed and inner runs of spaces shrink to one, and the new entry goes last.
        QVERIFY(!DealSectionRules::appended(now, QStringLiteral("  \n ")));
        QCOMPARE(DealSectionRules::appended(now, QStringLiteral(" 1   Short "))->last().title, QStringLiteral("1 Short"));
    }

    void invoiceButtonFollowsPayment()
    {
        CardDealPayment paid(QStringLiteral("c"), 5, DealCurrency::Inr, DealPaymentStatus::Paid, std::nullopt);
        CardDealPayment invoiced(QStringLiteral("c"), 5, DealCurrency::Inr, DealPaymentStatus::Invoiced, std::nullopt);
        QVERIFY(DealSectionRules::showsInvoiceButton(true, std::nullopt));
        // An invoiced payment keeps the button; only the paid one below removes it. With false as
        // the first argument it is hidden even when there is no payment.
        QVERIFY(DealSectionRules::showsInvoiceButton(true, invoiced));
        QVERIFY(!DealSectionRules::showsInvoiceButton(true, paid));
        QVERIFY(!DealSectionRules::showsInvoiceButton(false, std::nullopt));
    }

    void commitFieldSendsOnlyChanges_data()
    {
        QTest::addColumn<bool>("multiline");
        QTest::newRow("one line") << false;
        QTest::newRow("several lines") << true;
    }
    void commitFieldSendsOnlyChanges()
    {
        QFETCH(bool, multiline);
        auto *field = new CommitField({QStringLiteral("Brand"), QStringLiteral("Brand name"), QStringLiteral("person"),
                                       QFont(), CommitField::Kind::Text, multiline},
                                      QStringLiteral("Acme"));
        FocusHost host(field);
        QSignalSpy sent(field, &CommitField::committed);
        QCOMPARE(field->draft(), QStringLiteral("Acme"));
        host.focus(field->editor());
        host.leave();
        // The draft still equals the value, so losing the focus is no reason to send.
        QCOMPARE(sent.size(), 0); // unchanged: nothing sent

        host.focus(field->editor());
        field->setDraft(QStringLiteral(" Acme "));
        // A value that changes while the user types leaves the typing alone.
        field->setValue(QStringLiteral("Acme Ltd"));
        QCOMPARE(field->draft(), QStringLiteral(" Acme "));
        if (!multiline) {
            // Only the one-line variant is expected to send on Return. It therefore reaches the
            // next check with two signals and the other with one, which is why that check reads
            // the last signal instead of a count.
            QTest::keyClick(field->editor(), Qt::Key_Return);
            QCOMPARE(sent.size(), 1);
        }
        host.leave();
        // Sent as typed, untrimmed; Return and the focus loss each send (the store sees equal values).
        QCOMPARE(sent.last().first().toString(), QStringLiteral(" Acme "));
        // The store tidied or refused it: once answered, the unfocused field shows what is stored.
        field->settle();
        QCOMPARE(field->draft(), QStringLiteral("Acme Ltd"));
        // With the focus elsewhere and nothing being typed, a new value replaces the draft at
        // once.
        field->setValue(QStringLiteral("Beta"));
        QCOMPARE(field->draft(), QStringLiteral("Beta"));

        // Emptied and left: the empty text goes out.
        const qsizetype before = sent.size();
        host.focus(field->editor());
        field->setDraft(QString());
        host.leave();
        QCOMPARE(sent.size(), before + 1);
        QCOMPARE(sent.last().first().toString(), QString());
    }

    void aReadOnlyCommitFieldNeverSends()
    {
        auto *field = new CommitField({QStringLiteral("Notes"), QStringLiteral("No notes"), std::nullopt, QFont(),
                                       CommitField::Kind::Text, false},
                                      QStringLiteral("x"));
        field->setEditable(false);
        FocusHost host(field);
        QSignalSpy sent(field, &CommitField::committed);
        // The draft now differs from the stored x, so the silence below comes from the field being
        // read-only and not from an unchanged text. Even a direct commit() sends nothing.
        field->setDraft(QStringLiteral("y"));
        field->commit();
        host.leave();
        QCOMPARE(sent.size(), 0);
        // Neither a click nor the Tab key can put the focus into a read-only editor.
        QCOMPARE(field->editor()->focusPolicy(), Qt::NoFocus);
    }

    void feeField()
    {
        auto *fee = new FeeField(50000.0, DealCurrency::Inr, true);
        FocusHost host(fee);
        QSignalSpy sent(fee, &FeeField::committed);
        QSignalSpy invalid(fee, &FeeField::invalid);
        QCOMPARE(fee->symbolText(), QStringLiteral("\u20b9"));
        QCOMPARE(fee->draft(), QStringLiteral("50,000"));

        // 50k is the fee already set: nothing goes out and the figure is shown formatted.
        host.focus(fee->editor());
        fee->editor()->setText(QStringLiteral("50k"));
        host.leave();
        QCOMPARE(sent.size(), 0);
        QCOMPARE(fee->draft(), QStringLiteral("50,000"));

        host.focus(fee->editor());
        // L is the Indian lakh, 100,000, so 1.5L becomes 150,000. The rupee draft is grouped the
        // Indian way, as 1,50,000.
        fee->editor()->setText(QStringLiteral("1.5L"));
        QTest::keyClick(fee->editor(), Qt::Key_Return);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.last().first().value<std::optional<double>>(), std::optional<double>(150000));
        QCOMPARE(fee->draft(), QStringLiteral("1,50,000"));
        host.leave();
        // The test plays the owner's part and hands the sent fee back. That makes 150,000 the
        // current fee, which the rejected input below falls back to.
        fee->setAmount(150000.0);

        // Letters: reported, and the draft shows the current fee again.
        host.focus(fee->editor());
        fee->editor()->setText(QStringLiteral("lots"));
        host.leave();
        QCOMPARE(invalid.size(), 1);
        QCOMPARE(fee->draft(), QStringLiteral("1,50,000"));

        // Emptied: the fee is cleared; with no fee, emptying sends nothing.
        const qsizetype before = sent.size();
        host.focus(fee->editor());
        fee->editor()->clear();
        host.leave();
        QCOMPARE(sent.size(), before + 1);
        // The signal carries an optional: an empty one means clear the fee, which is different
        // from a fee of zero.
        QCOMPARE(sent.last().first().value<std::optional<double>>(), std::nullopt);
        fee->setAmount(std::nullopt);
        host.focus(fee->editor());
        host.leave();
        QCOMPARE(sent.size(), before + 1);

        // A currency change while unfocused reformats the draft.
        fee->setAmount(1234567.5);
        // The draft follows the currency's own grouping: dollars go by thousands, unlike the
        // 1,50,000 seen for rupees. The draft keeps a single decimal where the read-only text
        // below pads to two.
        fee->setCurrency(DealCurrency::Usd);
        QCOMPARE(fee->symbolText(), QStringLiteral("$"));
        QCOMPARE(fee->draft(), QStringLiteral("1,234,567.5"));
    }

    void readOnlyFee()
    {
        // With false as the last argument the field builds no editor and editor() is null, so
        // callers must check it. No focus host is involved here, so the fields can live on the
        // stack.
        FeeField none(std::nullopt, DealCurrency::Inr, false);
        QVERIFY(!none.editor());
        QCOMPARE(none.readOnlyText()->text(), QStringLiteral("Not agreed yet"));
        FeeField set(1500.5, DealCurrency::Usd, false);
        QCOMPARE(set.readOnlyText()->text(), QStringLiteral("1,500.50"));
    }

    void optionalDayField()
    {
        OptionalDayField due({QStringLiteral("Payment due"), false}, std::nullopt, true);
        QSignalSpy changed(&due, &OptionalDayField::changed);
        QCOMPARE(due.addButton()->accessibleName(), QStringLiteral("Add Payment due"));
        due.addButton()->click();
        // The add button proposes the current day through the signal; the test then sets a day
        // itself, as an owner would.
        QCOMPARE(changed.last().first().value<std::optional<QString>>(), OptionalDayField::todayKey());
        due.setDay(QStringLiteral("2026-05-04"));
        // The buttons depend on whether a day is set: the add button is null now, while the clear
        // and picker buttons exist. They have to be fetched again after each change of day.
        QVERIFY(!due.addButton());
        QCOMPARE(due.clearButton()->accessibleName(), QStringLiteral("Clear Payment due"));
        QCOMPARE(due.pickerButton()->accessibleName(), QStringLiteral("Payment due"));
        QCOMPARE(due.shownText(), QStringLiteral("4 May 2026"));
        due.clearButton()->click();
        QCOMPARE(changed.last().first().value<std::optional<QString>>(), std::nullopt);
        // A key that names no day counts as none.
        due.setDay(QStringLiteral("soon"));
        QVERIFY(due.addButton());

        // Without a label the accessible names fall back to general wording, so every button still
        // has a name for screen readers.
        OptionalDayField unlabelled({std::nullopt, true}, std::nullopt, true);
        QCOMPARE(unlabelled.addButton()->accessibleName(), QStringLiteral("Add a due date"));
        unlabelled.setDay(QStringLiteral("2026-05-04"));
        QCOMPARE(unlabelled.clearButton()->accessibleName(), QStringLiteral("Clear date"));
        QCOMPARE(unlabelled.pickerButton()->accessibleName(), QStringLiteral("Due date"));

        OptionalDayField compactViewer({std::nullopt, true}, std::nullopt, false);
        // For a viewer without a day the flag beside the label decides: set, the text is empty;
        // unset, as in the next field, a dash marks the gap.
        QCOMPARE(compactViewer.shownText(), QString());
        OptionalDayField viewer({QStringLiteral("Goes live"), false}, std::nullopt, false);
        QCOMPARE(viewer.shownText(), QStringLiteral("\u2014"));
        // Using the field's own key for the current day keeps this true on whatever day the test
        // runs. The word then replaces the written date.
        viewer.setDay(OptionalDayField::todayKey());
        QCOMPARE(viewer.shownText(), QStringLiteral("Today"));
    }

private:
    // A member, so that what initTestCase prepared stays alive for all the slots.
    ScreenSuiteEnvironment m_environment;
};

// Generates main() with the application object that the widgets need. The include after it brings
// in the moc output, which a Q_OBJECT class defined in a source file requires.
QTEST_MAIN(TestCardFeaturePieces)
#include "tst_cardfeaturepieces.moc"
