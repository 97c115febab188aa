/*
 * Draws the small building blocks of the interface on a sheet, once in light and once in dark, and
 * probes the resulting picture at points worked out from each widget's geometry. The expected
 * colours come from the theme tokens, resolved for the same appearance as the picture. A test
 * fills its rows, finishes the sheet, renders it and only then reads positions, since widgets have
 * no settled place before the layout has run. Rules that need no picture, such as clamping, spoken
 * names, overdue dates, clicks and keyboard focus, are checked directly beside them.
 */
#include "Pictures.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/ChecklistCheckbox.h"
#include "OlvarUI/Components/ChecklistProgressChip.h"
#include "OlvarUI/Components/ChecklistProgressRing.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSurface.h"
#include "OlvarUI/Components/PaymentStatusPill.h"
#include "OlvarUI/Components/PlatformChip.h"
#include "OlvarUI/Components/PriorityFlag.h"
#include "OlvarUI/Components/ProgressRing.h"
#include "OlvarUI/Components/RepeatBadge.h"
#include "OlvarUI/Components/SponsorChip.h"
#include "OlvarUI/Components/StatusChip.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Components/TodoCheckbox.h"
#include "OlvarUI/Components/TypeChip.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Pictures;

namespace {

// A paper page holding rows of components, for the sheet.
class Sheet : public QWidget
{
public:
    // The layout is built on the sheet itself, which installs it and makes the sheet its owner.
    Sheet()
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(16, 16, 16, 16);
        m_layout->setSpacing(12);
        setAutoFillBackground(true);
    }
    // The page layout takes ownership of the row, and widgets added to the row become children of
    // the sheet. That is why the tests create them with a bare new and never delete them.
    QHBoxLayout *row()
    {
        auto *r = new QHBoxLayout;
        r->setSpacing(10);
        m_layout->addLayout(r);
        return r;
    }
    // Call it once, after the last row: the stretch takes up spare height below the rows, and a
    // row added later would end up beneath it. adjustSize then fits the sheet to its content.
    void finish()
    {
        m_layout->addStretch();
        adjustSize();
    }

private:
    QVBoxLayout *m_layout;
};

// Takes the appearance as an argument, so the expected colour follows the picture being checked.
QColor tokenColor(const ODynamicColor &token, Appearance a)
{
    return token.resolve(a);
}

// Only the brand, the publishing day and the payment vary between the tests; the rest is fixed
// filler. Leaving the payment out gives a deal without one.
DealChipInfo deal(const QString &brand, std::optional<QString> publishOn,
                  std::optional<DealChipInfo::Payment> payment = std::nullopt)
{
    return DealChipInfo(QStringLiteral("card"), brand, {}, std::nullopt, std::move(publishOn), std::move(payment));
}

// Counted from the moment of the run, so the tests do not age: -1 is yesterday, 3 is three days
// ahead. The key is made with the local calendar, since the chip is tested against the user's own
// day.
QString dayKey(int offsetDays)
{
    return DateKey::format(QDateTime::currentDateTime().addDays(offsetDays), DateKey::gregorianLocal());
}

} // namespace

class TestBasicComponents : public QObject
{
    Q_OBJECT

private slots:
    // QTest never runs a slot ending in _data as a test of its own. It looks the data up by the
    // test's name, so each test that wants these two rows has a small forwarder that calls this
    // one.
    void appearances_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void chips_data() { appearances_data(); }
    void chips()
    {
        QFETCH(Appearance, appearance);
        Sheet sheet;
        auto *r = sheet.row();
        r->addWidget(new StatusChip(CardStatus::inProduction()));
        r->addWidget(new StatusChip(CardStatus(QStringLiteral("qa_review"))));
        r->addWidget(new PlatformChip(ContentPlatform::Twitter));
        r->addWidget(new PlatformChip(ContentPlatform::Youtube));
        r->addStretch();
        r = sheet.row();
        // Only the teal and the selected chip are probed below. The hex colour, the unknown key
        // and the missing dot are there for the picture.
        auto *unselected = new TagChip(QStringLiteral("Travel <b>"), QStringLiteral("teal"), false);
        auto *selected = new TagChip(QStringLiteral("Selected"), std::nullopt, true);
        r->addWidget(unselected);
        r->addWidget(selected);
        r->addWidget(new TagChip(QStringLiteral("Hex"), QStringLiteral("#7C3AED"), false));
        r->addWidget(new TagChip(QStringLiteral("Unknown key"), QStringLiteral("mauve"), false));
        r->addWidget(new TagChip(QStringLiteral("No dot"), std::nullopt, false));
        r->addWidget(new TypeChip(QStringLiteral("tutorial")));
        r->addStretch();
        sheet.finish();
        const QImage image = render(sheet, appearance, QStringLiteral("chips"));

        // Unselected: a paper capsule with a hairline and a teal dot; selected: an ink capsule.
        const QRect u = unselected->geometry();
        // The teal is the same literal in both appearances, unlike the token colours around it.
        QVERIFY(contains(image, u, QColor(0x0D, 0x94, 0x88), 10));
        // An exact match, possible because the top edge is straight at the middle of the capsule.
        // The mask leaves only the red, green and blue bytes to compare.
        QCOMPARE(image.pixelColor(u.center().x(), u.top()).rgb() & 0xFFFFFF,
                 tokenColor(OColors::hairline, appearance).rgb() & 0xFFFFFF);
        const QRect s = selected->geometry();
        // Half the height in from the left is where the round end meets the straight top: for a
        // chip 24 px high that is 12 px in. Two pixels down is inside the fill and above the text.
        QVERIFY(near(image.pixelColor(s.left() + s.height() / 2, s.top() + 2), tokenColor(OColors::ink, appearance)));
        // Selecting a tag must not change its height, or the row around it would jump.
        QCOMPARE(unselected->sizeHint().height(), selected->sizeHint().height());
        QCOMPARE(TypeChip(QStringLiteral("vlog")).accessibleName(), QStringLiteral("Type vlog"));
    }

    void progressRings_data() { appearances_data(); }
    void progressRings()
    {
        QFETCH(Appearance, appearance);
        // Values outside 0 to 1 go to the nearer end. NaN fails every comparison, so its result
        // depends on how the clamp is written; it is pinned to a full ring here.
        QCOMPARE(ProgressRing::clamped(-0.5), 0.0);
        QCOMPARE(ProgressRing::clamped(1.7), 1.0);
        QCOMPARE(ProgressRing::clamped(std::nan("")), 1.0);
        Sheet sheet;
        auto *r = sheet.row();
        // The out-of-range values go through the constructor too, so the drawing is checked along
        // with the helper: -0.5 must look empty and 1.7 full.
        auto *empty = new ProgressRing(-0.5, 9);
        auto *quarter = new ProgressRing(0.25, 9, QStringLiteral("3/8"));
        auto *full = new ProgressRing(1.7, 5);
        for (auto *ring : {empty, quarter, full}) {
            // The pixel offsets further down are written for rings of exactly 60 px.
            ring->setFixedSize(60, 60);
            r->addWidget(ring);
        }
        auto *small = new ProgressRing(0.6, 5);
        small->setFixedSize(36, 36);
        r->addWidget(small);
        r->addWidget(new ChecklistProgressRing(ChecklistRules::progress(2, 5), 24, 3));
        r->addWidget(new ChecklistProgressRing(ChecklistRules::progress(5, 5), 24, 3));
        r->addStretch();
        sheet.finish();
        const QImage image = render(sheet, appearance, QStringLiteral("progress-rings"));
        const QColor ink = tokenColor(OColors::ink, appearance);
        const QColor hairline = tokenColor(OColors::hairline, appearance);
        // The quarter arc runs from 12 to 3 o'clock: ink at the top right, track at the bottom.
        const QRect q = quarter->geometry();
        // The box lies about 40 degrees past 12 o'clock, within the 90 degrees that a progress of
        // 0.25 covers.
        QVERIFY(contains(image, QRect(q.left() + 44, q.top() + 6, 8, 8), ink, 20));
        // With the ring 9 px thick, 4 px up from the bottom edge falls inside the band. That is 6
        // o'clock, beyond the end of the arc.
        QVERIFY(near(image.pixelColor(q.center().x(), q.bottom() - 4), hairline, 12));
        // Progress 0 leaves a dot at the top; the rest of the ring is track.
        const QRect e = empty->geometry();
        QVERIFY(contains(image, QRect(e.center().x() - 3, e.top() + 2, 6, 6), ink, 30));
        // 9 o'clock is three quarters of the way round, so it is still track on the empty ring and
        // must be ink on the full one. The full ring is only 5 px thick, hence 3 px in from its
        // edge instead of 4.
        QVERIFY(near(image.pixelColor(e.left() + 4, e.center().y()), hairline, 12));
        const QRect f = full->geometry();
        QVERIFY(near(image.pixelColor(f.left() + 3, f.center().y()), ink, 20));
    }

    void checklistViews_data() { appearances_data(); }
    void checklistViews()
    {
        QFETCH(Appearance, appearance);
        QCOMPARE(ChecklistProgressChip::accessibleText(ChecklistRules::progress(3, 5)),
                 QStringLiteral("Checklist 3 of 5 done"));
        // More done than there are items is cut back to the total, so 7 of 5 reads as a finished
        // list of 5 and not as "7 of 5".
        QCOMPARE(ChecklistProgressChip::accessibleText(ChecklistRules::progress(7, 5)),
                 QStringLiteral("Checklist done, 5 items"));
        // An empty list is not a finished one, although its two numbers are equal.
        QCOMPARE(ChecklistProgressChip(0, 0).accessibleName(), QStringLiteral("Checklist 0 of 0 done"));
        // A negative count is raised to 0.
        QCOMPARE(ChecklistProgressChip(-2, 4).progress().done, 0);

        Sheet sheet;
        auto *r = sheet.row();
        auto *none = new ChecklistProgressChip(0, 0);
        auto *partial = new ChecklistProgressChip(3, 5);
        auto *done = new ChecklistProgressChip(7, 5);
        auto *off = new ChecklistCheckbox(false, 20);
        auto *on = new ChecklistCheckbox(true, 20);
        // The list's type is spelled out because the widgets are of different classes and the
        // compiler cannot deduce a common pointer type.
        for (QWidget *w : std::initializer_list<QWidget *>{none, partial, done, off, on})
            r->addWidget(w);
        r->addStretch();
        sheet.finish();
        const QImage image = render(sheet, appearance, QStringLiteral("checklist"));
        const QColor green = tokenColor(OColors::checklistDone, appearance);
        QCOMPARE(on->size(), QSize(20, 20));
        // Near the left edge at half height, to meet the fill and not whatever is drawn in the
        // middle of the box.
        QVERIFY(near(image.pixelColor(on->geometry().left() + 4, on->geometry().center().y()), green, 10));
        // Unchecked, the box lets the paper colour show at its centre.
        QVERIFY(near(image.pixelColor(off->geometry().center()), tokenColor(OColors::paper, appearance), 4));
        QVERIFY(contains(image, done->geometry(), green, 10));
        // Green is kept for finished lists: at 3 of 5 there must be none anywhere in the chip.
        QVERIFY(!contains(image, partial->geometry(), green, 10));
    }

    void controls_data() { appearances_data(); }
    void controls()
    {
        QFETCH(Appearance, appearance);
        Sheet sheet;
        auto *r = sheet.row();
        auto *open = new TodoCheckbox(false, TodoPriority::None);
        auto *high = new TodoCheckbox(false, TodoPriority::High);
        auto *checked = new TodoCheckbox(true, TodoPriority::High);
        auto *noFlag = new PriorityFlag(TodoPriority::None, 12);
        auto *flag = new PriorityFlag(TodoPriority::Medium, 12);
        for (QWidget *w : std::initializer_list<QWidget *>{open, high, checked, noFlag, flag})
            r->addWidget(w);
        r->addWidget(new RepeatBadge(*TodoRecurrence::preset(TodoRecurrence::Preset::Weekly, "2026-03-04", "UTC")));
        r->addWidget(new PaymentStatusPill(DealPaymentStatus::NotInvoiced));
        r->addWidget(new PaymentStatusPill(DealPaymentStatus::Paid));
        r->addStretch();
        auto *buttons = sheet.row();
        auto *primary = new OButton(OButton::Style::Primary, QStringLiteral("Turn on notifications"));
        auto *secondary = new OButton(OButton::Style::Secondary, QStringLiteral("Open System Settings"));
        buttons->addWidget(primary);
        buttons->addWidget(secondary);
        sheet.finish();
        // Widened after finish(), so positions are valid only once the layout has run again; they
        // are read after the render.
        sheet.resize(560, sheet.height());
        const QImage image = render(sheet, appearance, QStringLiteral("controls"));

        QCOMPARE(open->size(), QSize(24, 24));
        // An open task without priority has a tertiary ring; high priority, the high tint; done, an ink disc.
        QVERIFY(contains(image, open->geometry(), tokenColor(OColors::inkTertiary, appearance), 12));
        QVERIFY(contains(image, high->geometry(), tokenColor(OColors::priorityHigh, appearance), 12));
        QVERIFY(near(image.pixelColor(checked->geometry().left() + 5, checked->geometry().center().y()),
                     tokenColor(OColors::ink, appearance)));
        // This box has high priority as well, but a completed task gives up its priority colour.
        QVERIFY(!contains(image, checked->geometry(), tokenColor(OColors::priorityHigh, appearance), 12));
        // isHidden() looks at the widget's own state, while isVisible() would also be false merely
        // because the sheet is not on screen. The flag has to hide itself when there is no
        // priority.
        QVERIFY(noFlag->isHidden());
        QVERIFY(contains(image, flag->geometry(), tokenColor(OColors::priorityMedium, appearance), 12));
        QCOMPARE(primary->height(), secondary->height());
        // A third of the width to the right of the centre, meant to land on the fill beside the
        // letters: 60 px along in a button 180 px wide.
        QVERIFY(near(image.pixelColor(primary->geometry().center() + QPoint(primary->width() / 3, 0)),
                     tokenColor(OColors::ink, appearance)));

        // The spy keeps counting through both ways of clicking, so the mouse makes it 1 and the
        // space bar 2.
        QSignalSpy clicked(open, &QAbstractButton::clicked);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!open->isOn()); // the caller decides
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QCOMPARE(clicked.size(), 2);
    }

    void sponsorChips_data() { appearances_data(); }
    void sponsorChips()
    {
        QFETCH(Appearance, appearance);
        // Read once and handed to each call, so all the answers are about the same day.
        const QString today = SponsorChip::todayKey();
        const auto invoiced = DealChipInfo::Payment(DealPaymentStatus::Invoiced, std::nullopt);
        // The publishing day itself is still on time; a deal is overdue from the day after.
        QVERIFY(!SponsorChip::isOverdue(deal("Acme", today), today));
        QVERIFY(SponsorChip::isOverdue(deal("Acme", dayKey(-1)), today));
        // With neither a payment nor a date there are no separators left dangling after the brand.
        QCOMPARE(SponsorChip::summary(deal("Acme", std::nullopt), today), QStringLiteral("Sponsored by Acme"));
        const QString withParts = SponsorChip::summary(deal("Acme", dayKey(3), invoiced), today);
        // Only the start is compared, because the part after the last dot describes a date that
        // moves with the day of the run.
        QVERIFY2(withParts.startsWith(QStringLiteral("Sponsored by Acme \u00B7 Invoiced \u00B7 ")),
                 qPrintable(withParts));

        Sheet sheet;
        auto *r = sheet.row();
        auto *calm = new SponsorChip(deal("Acme", dayKey(3), invoiced));
        auto *late = new SponsorChip(deal("Late & Co", dayKey(-2)));
        auto *longName = new SponsorChip(deal("A brand whose name is far too long for any chip", std::nullopt,
                                              DealChipInfo::Payment(DealPaymentStatus::Paid, std::nullopt)));
        r->addWidget(calm);
        r->addWidget(late);
        r->addWidget(longName);
        r->addStretch();
        sheet.finish();
        const QImage image = render(sheet, appearance, QStringLiteral("sponsor"));
        // A long brand is held to exactly 150 px on screen, while the accessible name below still
        // carries it whole.
        QCOMPARE(longName->width(), 150);
        QVERIFY(longName->accessibleName().contains(QStringLiteral("far too long for any chip")));
        // Overdue: 70 % of the high tint over the capsule's top edge; on time: the plain fill.
        const QColor fill = tokenColor(OColors::sponsorFill, appearance);
        // Both samples come from the top row at the middle of the chip. On time, that row must
        // match the fill within 8; overdue, it must differ from it by more than 40.
        QVERIFY(near(image.pixelColor(calm->geometry().center().x(), calm->geometry().top()), fill, 8));
        QVERIFY(!near(image.pixelColor(late->geometry().center().x(), late->geometry().top()), fill, 40));
    }

    // Focus that lands on a button at rest, or by a click, draws no ring; moving there with Tab does.
    void focusRingOnlyForTheKeyboard()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *first = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), &window);
        auto *second = new OButton(OButton::Style::Primary, QStringLiteral("Done"), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        // A widget has focus only while its window is active, so the hasFocus() checks would fail
        // without this and the wait after it.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The buttons are greys; the ring is the one blue.
        const auto ringed = [](OButton *button) {
            const QImage image = button->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 0 && c.blue() - c.red() > 60)
                        return true;
                }
            return false;
        };
        // The reason Qt gives when a window becomes active and its focus widget gets the focus
        // back, which is how focus lands on a button at rest.
        first->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(first->hasFocus());
        QVERIFY(!ringed(first));
        // Twice: a click after the keyboard was used takes the focus without a ring as well, and
        // the next Tab brings the ring back.
        for (int round = 0; round < 2; ++round) {
            // In the first round no key has been used yet. In the second, the Backtab before it
            // has marked the window as driven by the keyboard, and the click has to clear that
            // mark.
            QTest::mouseClick(second, Qt::LeftButton);
            QVERIFY(second->hasFocus());
            QVERIFY(!ringed(second));
            // Fusion's own focus frames read the same mark.
            QVERIFY(!window.testAttribute(Qt::WA_KeyboardFocusChange));
            // Backtab goes one step back in the tab order, from the second button to the first, so
            // the ring has to appear on the other button.
            QTest::keyClick(second, Qt::Key_Backtab);
            QVERIFY(first->hasFocus());
            QVERIFY(ringed(first));
        }
    }

    void surfaces_data() { appearances_data(); }
    void surfaces()
    {
        QFETCH(Appearance, appearance);
        OSurface page(OSurface::Kind::Paper);
        auto *layout = new QHBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(24);
        auto *card = new OSurface(OSurface::Kind::Card, ORadius::md, 12);
        auto *cardText = new QLabel(QStringLiteral("Card with padding 12"), card);
        (new QVBoxLayout(card))->addWidget(cardText);
        // A layout brings margins of its own from the style. With those at zero, the space left
        // around the text is the padding of the surface alone.
        card->layout()->setContentsMargins(0, 0, 0, 0);
        auto *field = new OSurface(OSurface::Kind::Field);
        auto *fieldText = new QLabel(QStringLiteral("Field well"), field);
        (new QVBoxLayout(field))->addWidget(fieldText);
        field->layout()->setContentsMargins(0, 0, 0, 0);
        auto *glass = new OSurface(OSurface::Kind::Glass, ORadius::md);
        // It has no content to take a size from.
        glass->setFixedSize(120, 60);
        layout->addWidget(card);
        layout->addWidget(field);
        layout->addWidget(glass);
        page.adjustSize();
        const QImage image = render(page, appearance, QStringLiteral("surfaces"));
        // Both sides together: 30 px of padding in height and 32 px in width around the label.
        QCOMPARE(field->height() - fieldText->height(), 30);
        QCOMPARE(field->width() - fieldText->width(), 32);
        const QRect c = card->geometry();
        // The outermost row of the card is its hairline; three pixels further down the plain
        // surface has begun, still above the label because of the padding of 12.
        QVERIFY(near(image.pixelColor(c.center().x(), c.top()), tokenColor(OColors::hairline, appearance), 8));
        QVERIFY(near(image.pixelColor(c.center().x(), c.top() + 3), tokenColor(OColors::surface, appearance), 8));
        // The shadow falls below the card, on the paper.
        const QColor below = image.pixelColor(c.center().x(), c.bottom() + 4);
        // Only light demands a pixel darker than the paper; in dark the second half of the
        // condition lets any value pass. bottom() is the card's last own row, so 4 px below it is
        // outside the card and within the page's margin of 24.
        QVERIFY(below.lightness() < tokenColor(OColors::paper, appearance).lightness()
                || appearance == Appearance::Dark);
    }
};

// The focus and click tests need a full QApplication, which this creates. The moc output follows
// because the test class is declared in this source file.
QTEST_MAIN(TestBasicComponents)
#include "tst_basiccomponents.moc"
