/*
 * Edits a repeat rule through controls that are rebuilt from it. A control's handler asks
 * RepeatEditing for a new rule and passes it to edit, which stores it, calls refresh and then
 * emits ruleEdited. refresh writes the rule back into the controls with their change signals
 * blocked, so filling them in doesn't count as an edit. m_rule, m_customOpen and m_completed
 * together decide which rows show, through the shows... methods.
 */
#include "OlvarUI/Components/TodoRepeatEditor.h"

#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Presentation/RepeatEditing.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QTimeZone>
#include <QVBoxLayout>

using Preset = TodoRecurrence::Preset;
using Frequency = TodoRecurrence::Frequency;

namespace {

QLabel *plain(const QString &text, const QFont &font, QWidget *parent)
{
    // QLabel by default guesses from the text whether it is markup, so the format is fixed here.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QFont tracked(qreal spacing)
{
    QFont font = OFont::caption();
    // Absolute spacing is in pixels: 0.8 adds that much after each letter, whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// The preset menu's label: repeat symbol, the rule in words, up-down chevrons.
class PresetButton : public QAbstractButton
{
public:
    explicit PresetButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Repeat"));
    }
    void setLabel(const QString &text, bool hasRule)
    {
        setText(text);
        m_hasRule = hasRule;
        // sizeHint depends on the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(OFont::subheadline());
        // Symbol, gap, text, gap, chevrons, in the order paintEvent places them. The cast drops
        // the fraction and the 2 makes up for it: parts adding up to 80.7 give 82.
        return {int(Symbols::boxSize(11) + 4 + m.horizontalAdvance(text()) + 4 + Symbols::boxSize(9)) + 2,
                int(m.height()) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color = oColor(m_hasRule ? OColors::ink : OColors::inkSecondary);
        const qreal a = Symbols::boxSize(11);
        const qreal b = Symbols::boxSize(9);
        Symbols::paint(painter, QRectF(0, height() / 2.0 - a / 2, a, a), QStringLiteral("repeat"), color);
        // The text gets what the two symbols and their 4-pixel gaps leave, so a change to the gaps
        // here has to be made in sizeHint too.
        Painting::text(painter, QRectF(a + 4, 0, width() - a - 8 - b, height()), text(), OFont::subheadline(), color);
        Symbols::paint(painter, QRectF(width() - b, height() / 2.0 - b / 2, b, b),
                       QStringLiteral("chevron.up.chevron.down"), color);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(-2, -2, 2, 2), 6);
    }

private:
    bool m_hasRule = false;
};

// A round weekday chip, ink when selected.
class DayChip : public QAbstractButton
{
public:
    DayChip(int isoDay, QWidget *parent)
        : QAbstractButton(parent)
    {
        // Days run from 1 to 7. The chip keeps only the letter and the name; the number itself is
        // captured by the editor's click handler.
        setText(RepeatEditing::weekdayLetter(isoDay));
        setAccessibleName(RepeatEditing::weekdayName(isoDay));
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool on = isChecked();
        // A selected chip is filled and needs no outline, so its border width drops to 0.
        Painting::roundedRect(painter, rect(), 16, oColor(on ? OColors::ink : OColors::surface),
                              oColor(OColors::hairline), on ? 0 : 1);
        painter.setFont(OFont::system(12, QFont::DemiBold));
        painter.setPen(oColor(on ? OColors::onInk : OColors::ink));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 15);
    }
};

// One segment of the end-mode picker, ink while selected.
class Segment : public QAbstractButton
{
public:
    Segment(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF m(OFont::footnote());
        // Leaves 12 pixels on either side of the text and 5 above and below.
        return {int(m.horizontalAdvance(text()) + 24), int(m.height() + 10)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool on = isChecked();
        // One pixel is left free at each side, which parts neighbouring segments by 2 pixels, as
        // their layout has no spacing.
        Painting::roundedRect(painter, QRectF(rect()).adjusted(1, 0, -1, 0), 8,
                              oColor(on ? OColors::ink : OColors::surface), oColor(OColors::hairline), on ? 0 : 1);
        painter.setFont(OFont::footnote());
        painter.setPen(oColor(on ? OColors::onInk : OColors::ink));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
};

// The rounded surface that holds the rule's rows.
class RuleCard : public QWidget
{
public:
    using QWidget::QWidget;
    bool bordered = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline),
                              bordered ? 1 : 0);
    }
};

} // namespace

// m_customOpen looks at m_rule, not at the parameter, which has been moved from by then. This
// works because m_rule is declared before it in the class, and members are initialised in that
// order. A rule whose preset is Custom thus starts with its custom controls open.
TodoRepeatEditor::TodoRepeatEditor(std::optional<TodoRecurrence> rule, const QString &plannedKey, qint64 occurrence,
                                   bool completed, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_plannedKey(plannedKey)
    , m_occurrence(occurrence)
    , m_completed(completed)
    , m_customOpen(m_rule && m_rule->preset() == Preset::Custom)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    m_header = plain(QStringLiteral("REPEAT"), tracked(0.8), this);
    auto *presetButton = new PresetButton(this);
    m_menuButton = presetButton;
    header->addWidget(m_header);
    header->addStretch();
    header->addWidget(m_menuButton);
    column->addLayout(header);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        // Built anew for each click, so the check mark fits the current rule. popup returns at
        // once, so the menu has to delete itself on closing; otherwise each click would leave one
        // more child behind.
        QMenu *menu = buildPresetMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });

    m_note = plain(QString(), OFont::footnote(), this);
    m_note->setWordWrap(true);
    // These margins keep the text off the edge of the rounded panel that paintEvent draws behind
    // the label.
    m_note->setContentsMargins(12, 12, 12, 12);
    m_note->setAutoFillBackground(false);
    column->addWidget(m_note);

    auto *card = new RuleCard(this);
    m_card = card;
    auto *rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(12);

    m_intervalRow = new QWidget(m_card);
    auto *interval = new QHBoxLayout(m_intervalRow);
    interval->setContentsMargins(0, 0, 0, 0);
    interval->setSpacing(8);
    m_interval = new QSpinBox(m_intervalRow);
    m_interval->setPrefix(QStringLiteral("Every "));
    m_interval->setFont(OFont::body());
    m_interval->setAccessibleName(QStringLiteral("Interval"));
    m_unit = new QComboBox(m_intervalRow);
    m_unit->setAccessibleName(QStringLiteral("Unit"));
    interval->addWidget(m_interval);
    interval->addWidget(m_unit);
    interval->addStretch();
    rows->addWidget(m_intervalRow);
    // valueChanged also fires when code sets the value, so refresh has to block this spin box. The
    // combo boxes use activated, which comes only from the user's choice.
    connect(m_interval, &QSpinBox::valueChanged, this, [this](int v) { edit(RepeatEditing::setInterval(m_rule, v)); });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        // The frequency travels as the item's data, so the order of the items in the list doesn't
        // matter here.
        edit(RepeatEditing::setFrequency(m_rule, Frequency(m_unit->itemData(index).toInt()), m_plannedKey));
    });

    m_weekdayRow = new QWidget(m_card);
    auto *days = new QHBoxLayout(m_weekdayRow);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(6);
    for (int d = 1; d <= 7; ++d) {
        auto *chip = new DayChip(d, m_weekdayRow);
        // Day d sits at index d - 1, which refresh and weekdayChip rely on.
        m_days << chip;
        days->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, d] { edit(RepeatEditing::toggleWeekday(m_rule, d)); });
    }
    days->addStretch();
    rows->addWidget(m_weekdayRow);

    m_monthRow = new QWidget(m_card);
    auto *month = new QHBoxLayout(m_monthRow);
    month->setContentsMargins(0, 0, 0, 0);
    auto *onDay = plain(QStringLiteral("On day"), OFont::body(), m_monthRow);
    m_monthDay = new QComboBox(m_monthRow);
    m_monthDay->setAccessibleName(QStringLiteral("Day of the month"));
    // Day d becomes item d - 1, and refresh selects by that index. Adding an item in front would
    // shift the selection by a day.
    for (int d = 1; d <= 31; ++d)
        m_monthDay->addItem(QString::number(d), d);
    m_shortMonths = plain(QStringLiteral("Shorter months use their last day."), OFont::caption(), m_monthRow);
    month->addWidget(onDay);
    month->addWidget(m_monthDay);
    month->addWidget(m_shortMonths);
    month->addStretch();
    rows->addWidget(m_monthRow);
    connect(m_monthDay, &QComboBox::activated, this,
            [this](int index) { edit(RepeatEditing::setMonthDay(m_rule, m_monthDay->itemData(index).toInt())); });

    auto *ends = new QVBoxLayout;
    ends->setSpacing(8);
    m_endsCaption = plain(QStringLiteral("ENDS"), tracked(0.8), m_card);
    ends->addWidget(m_endsCaption);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_endModes = new QButtonGroup(this);
    for (auto mode : {RepeatEditing::EndMode::Never, RepeatEditing::EndMode::Until, RepeatEditing::EndMode::Count}) {
        auto *segment = new Segment(RepeatEditing::title(mode), m_card);
        // The mode's number is the button's id, so the click handler can cast it back and refresh
        // can find the button. The group is exclusive by default, which keeps one segment checked
        // at a time.
        m_endModes->addButton(segment, int(mode));
        segments->addWidget(segment);
    }
    segments->addStretch();
    ends->addLayout(segments);
    connect(m_endModes, &QButtonGroup::idClicked, this, [this](int id) {
        // The moment given to setNow wins over the clock, here and in refresh, so both work from
        // the same day.
        const QDate today = (m_now ? *m_now : QDateTime::currentDateTime()).date();
        edit(RepeatEditing::setEndMode(m_rule, RepeatEditing::EndMode(id), m_plannedKey, today));
    });
    m_until = new QDateEdit(m_card);
    m_until->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    m_until->setCalendarPopup(true);
    m_until->setFont(OFont::body());
    m_until->setAccessibleName(QStringLiteral("Last day"));
    connect(m_until, &QDateEdit::dateChanged, this,
            [this](const QDate &d) { edit(RepeatEditing::setUntil(m_rule, d)); });
    m_count = new QSpinBox(m_card);
    m_count->setRange(1, 1000);
    m_count->setFont(OFont::body());
    m_count->setAccessibleName(QStringLiteral("Occurrences"));
    connect(m_count, &QSpinBox::valueChanged, this, [this](int v) { edit(RepeatEditing::setCount(m_rule, v)); });
    auto *endControls = new QHBoxLayout;
    endControls->addWidget(m_until);
    endControls->addWidget(m_count);
    endControls->addStretch();
    ends->addLayout(endControls);
    rows->addLayout(ends);

    auto *summary = new QVBoxLayout;
    summary->setSpacing(2);
    m_summary = plain(QString(), OFont::subheadline(), m_card);
    m_nextLine = plain(QString(), OFont::footnote(), m_card);
    m_summary->setWordWrap(true);
    m_nextLine->setWordWrap(true);
    summary->addWidget(m_summary);
    summary->addWidget(m_nextLine);
    rows->addLayout(summary);
    column->addWidget(m_card);

    // The label colours are set in refresh, so a new appearance runs all of it again.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &TodoRepeatEditor::refresh);
    refresh();
}

void TodoRepeatEditor::setNow(const QDateTime &now)
{
    m_now = now;
    refresh();
}

// Takes a rule from outside, so ruleEdited isn't emitted. m_customOpen keeps its value.
void TodoRepeatEditor::setRule(const std::optional<TodoRecurrence> &rule)
{
    m_rule = rule;
    refresh();
}

void TodoRepeatEditor::edit(const std::optional<TodoRecurrence> &next)
{
    // An unchanged rule stops here, with neither a refresh nor a signal.
    if (next == m_rule)
        return;
    m_rule = next;
    // The rule is stored and shown before the signal goes out, so a receiver that calls rule() or
    // reads the rows finds the new state.
    refresh();
    emit ruleEdited(m_rule);
}

void TodoRepeatEditor::choosePreset(Preset preset)
{
    // Set before anything refreshes, since the choice of visible rows depends on it.
    m_customOpen = preset == Preset::Custom;
    const QString tz = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const auto next = RepeatEditing::applyPreset(m_rule, preset, m_plannedKey, tz);
    // edit would return early on an equal rule and leave the rows as they were, so this case
    // refreshes directly. No ruleEdited follows, as the rule is the same.
    if (next == m_rule)
        refresh(); // only the custom controls opened or closed
    else
        edit(next);
}

QMenu *TodoRepeatEditor::buildPresetMenu()
{
    // The editor owns the menu as its child. A caller that doesn't set delete-on-close, as the
    // button's handler does, keeps it until the editor goes or the menu is deleted.
    auto *menu = new QMenu(this);
    const Preset current = RepeatEditing::currentPreset(m_rule, m_customOpen);
    for (Preset p : {Preset::None, Preset::Daily, Preset::Weekdays, Preset::Weekly, Preset::Monthly, Preset::Custom}) {
        QAction *action = menu->addAction(label(p));
        if (p == current)
            action->setIcon(Symbols::icon(QStringLiteral("checkmark"), oColor(OColors::ink)));
        connect(action, &QAction::triggered, this, [this, p] { choosePreset(p); });
    }
    return menu;
}

bool TodoRepeatEditor::showsReadOnlyNote() const
{
    // A completed task gets the note even without a rule; an open one only when its rule's
    // frequency is Unknown.
    return m_completed || (m_rule && m_rule->freq == Frequency::Unknown);
}

bool TodoRepeatEditor::showsRuleCard() const
{
    return !showsReadOnlyNote() && m_rule.has_value();
}

bool TodoRepeatEditor::showsIntervalRow() const
{
    return showsRuleCard() && RepeatEditing::currentPreset(m_rule, m_customOpen) == Preset::Custom;
}

bool TodoRepeatEditor::showsWeekdayRow() const
{
    const Preset p = RepeatEditing::currentPreset(m_rule, m_customOpen);
    // showsRuleCard comes first because it makes sure there is a rule to dereference. A weekly
    // rule under another preset, such as Weekdays, hides the chips.
    return showsRuleCard() && m_rule->freq == Frequency::Weekly && (p == Preset::Custom || p == Preset::Weekly);
}

bool TodoRepeatEditor::showsMonthDayRow() const
{
    const Preset p = RepeatEditing::currentPreset(m_rule, m_customOpen);
    // As with the weekdays, the card check has to come before the rule is read.
    return showsRuleCard() && m_rule->freq == Frequency::Monthly && (p == Preset::Custom || p == Preset::Monthly);
}

QString TodoRepeatEditor::noteText() const
{
    return showsReadOnlyNote() ? m_note->text() : QString();
}

QString TodoRepeatEditor::nextLineText() const
{
    // refresh returns early when the card is hidden and leaves this label's old text in place, so
    // the label alone can't be relied on.
    return showsRuleCard() ? m_nextLine->text() : QString();
}

QAbstractButton *TodoRepeatEditor::weekdayChip(int isoDay) const
{
    // 1 gives the first chip and 7 the last; 0 or 8 gives null, which the caller has to check.
    return isoDay >= 1 && isoDay <= 7 ? m_days.at(isoDay - 1) : nullptr;
}

// Brings the widgets in line with m_rule, m_completed, m_customOpen and the current day. It never
// changes the rule or emits ruleEdited, so it may be called at any time once the constructor has
// made the widgets.
void TodoRepeatEditor::refresh()
{
    const bool readOnly = showsReadOnlyNote();
    m_menuButton->setVisible(!readOnly);
    // The cast holds because the constructor stores a PresetButton in this member.
    static_cast<PresetButton *>(m_menuButton)
        ->setLabel(m_rule ? m_rule->repeatSummary() : QStringLiteral("Never"), m_rule.has_value());
    m_note->setVisible(readOnly);
    m_note->setText(readOnly ? RepeatEditing::readOnlyMessage(m_rule) : QString());
    m_card->setVisible(showsRuleCard());
    tint(m_header, OColors::inkTertiary);
    tint(m_endsCaption, OColors::inkTertiary);
    tint(m_note, OColors::inkSecondary);
    tint(m_summary, OColors::ink);
    tint(m_nextLine, OColors::inkSecondary);
    tint(m_shortMonths, OColors::inkTertiary);
    // Past this point the code dereferences the rule and needs a frequency other than Unknown.
    if (!showsRuleCard()) {
        update();
        return;
    }
    const TodoRecurrence &rule = *m_rule;
    // Held until the function returns. Without them, the first setRange or setValue that changed a
    // number would call edit in the middle of the filling, and a clamped value would replace the
    // one in the rule.
    QSignalBlocker b1(m_interval), b2(m_unit), b3(m_monthDay), b4(m_until), b5(m_count);
    m_intervalRow->setVisible(showsIntervalRow());
    // The range comes before the value, because setValue clamps to the range in force: under an
    // old maximum of 12, an interval of 30 would show as 12. A frequency without a maximum allows
    // only 1.
    m_interval->setRange(1, int(TodoRecurrence::maxInterval(rule.freq).value_or(1)));
    m_interval->setValue(int(rule.interval));
    // The unit labels depend on the interval, so the list is filled again each time and the
    // selection is found by its data.
    m_unit->clear();
    for (Frequency f : {Frequency::Daily, Frequency::Weekly, Frequency::Monthly})
        m_unit->addItem(RepeatEditing::unitLabel(f, rule.interval), int(f));
    m_unit->setCurrentIndex(m_unit->findData(int(rule.freq)));

    m_weekdayRow->setVisible(showsWeekdayRow());
    // A rule without a weekday list leaves all seven chips unchecked. setChecked doesn't emit
    // clicked, so the chips need no blocker.
    const QList<qint64> weekdays = rule.weekdays.value_or(QList<qint64>{});
    for (int d = 1; d <= 7; ++d)
        m_days.at(d - 1)->setChecked(weekdays.contains(d));

    m_monthRow->setVisible(showsMonthDayRow());
    // Day 31 selects index 30; a rule without a day falls back to the first item.
    m_monthDay->setCurrentIndex(int(rule.monthDay.value_or(1)) - 1);
    // Days up to 28 exist in every month, so the hint starts at 29.
    m_shortMonths->setVisible(rule.monthDay && *rule.monthDay >= 29);

    const auto mode = RepeatEditing::endMode(rule);
    // The exclusive group unchecks the other segments, and idClicked stays silent because no one
    // clicked.
    m_endModes->button(int(mode))->setChecked(true);
    const QDate today = (m_now ? *m_now : QDateTime::currentDateTime()).date();
    m_until->setVisible(mode == RepeatEditing::EndMode::Until);
    // The series can't end before the planned day; a key that gives no date uses today instead.
    // The minimum is set first, so the date that follows is held to the new limit and not to the
    // one of an earlier refresh.
    m_until->setMinimumDate(RepeatEditing::dateOfKey(m_plannedKey).value_or(today));
    m_until->setDate(rule.until ? RepeatEditing::dateOfKey(*rule.until).value_or(today) : today);
    m_count->setVisible(mode == RepeatEditing::EndMode::Count);
    // A rule without a count shows 10, which stays out of the rule because the signal is blocked.
    // The suffix uses the same fallback, so 1 reads "1 time" and 10 reads "10 times".
    m_count->setValue(int(rule.count.value_or(10)));
    m_count->setSuffix(rule.count.value_or(10) == 1 ? QStringLiteral(" time") : QStringLiteral(" times"));

    m_summary->setText(rule.summary());
    m_nextLine->setText(RepeatEditing::nextOccurrenceLine(rule, m_plannedKey, m_occurrence,
                                                          m_now.value_or(QDateTime::currentDateTime())));
    // The note's panel is painted by the editor itself, so it needs a repaint of its own.
    update();
}

void TodoRepeatEditor::paintEvent(QPaintEvent *)
{
    // isHidden tells whether the note itself was hidden, whatever the state of its parents. A
    // parent paints before its children, so the panel drawn here ends up behind the note's text.
    if (m_note->isHidden())
        return;
    QPainter painter(this);
    Painting::roundedRect(painter, m_note->geometry(), 12, oColor(OColors::surface));
}
