/*
 * Builds the controls that show and change a card's status, platform, priority and due date. None
 * of them keeps a value of its own: each paints from the editor's draft, writes a choice back
 * through the editor's edit, and paints again on draftChanged. The menu pills share attachMenu and
 * addItem, so entries and checkmark come from the draft at the moment of opening. DueDateControl
 * swaps between an add button and a pill with a clear button; its presets and calendar go through
 * the same edit and rebuild. The editor is held as a plain pointer and must outlive the use of
 * these controls.
 */
#include "OlvarApp/CardInspector/CardPropertyControls.h"

#include "OlvarCore/Rules/WeekStart.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PopoverPlacement.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Components/CalendarLook.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A pill that opens a menu built afresh each time it opens.
void attachMenu(PillButton *pill, const QString &name, std::function<void(QMenu *)> build)
{
    // As a child of the pill the menu is deleted with it, so the build closure lives no longer
    // than the pill does.
    auto *menu = new QMenu(pill);
    menu->setObjectName(name);
    // Filling in aboutToShow puts the entries in place before the menu appears. Clearing first
    // deletes the actions of the previous opening, and their connections go with them; without it
    // the entries would pile up.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, build] {
        menu->clear();
        build(menu);
    });
    // Opens 4 pixels under the pill's lower left corner: for a pill 28 high the mapped point is
    // (0, 32).
    QObject::connect(pill, &QAbstractButton::clicked, pill,
                     [pill, menu] { menu->popup(pill->mapToGlobal(QPoint(0, pill->height() + 4))); });
}

// The current entry trades its own symbol for a checkmark. The action's data keeps the title as
// given, separate from the display text that MenuText::asTyped returns.
QAction *addItem(QMenu *menu, const QString &title, const QString &symbol, bool current)
{
    QAction *action = menu->addAction(Symbols::icon(current ? QStringLiteral("checkmark") : symbol,
                                                    oColor(OColors::ink), 14),
                                      MenuText::asTyped(title));
    action->setData(title);
    return action;
}

// Takes the first option whose stage key equals the status. When none matches, a stage is put
// together from CardMeta, so the pill still gets a label, colour and symbol.
PipelineStage currentStage(const QList<StatusPickerOption> &options, const CardStatus &status)
{
    for (const StatusPickerOption &option : options) {
        if (option.stage.key == status)
            return option.stage;
    }
    return PipelineStage(status, CardMeta::label(status), CardMeta::dotColor(status), CardMeta::symbol(status),
                         std::nullopt, PipelineStage::defaultColorKey(status), status.isBuiltin());
}

// Having no board is an ordinary case here: the options then come from the status alone.
QList<StatusPickerOption> optionsFor(const std::optional<PlannerBoard> &board, const CardStatus &status)
{
    return board ? PipelineStages::statusPickerOptions(*board, status)
                 : PipelineStages::fallbackStatusOptions(status);
}

} // namespace

namespace CardPropertyControls {

// The board arrives as a function and is asked again at each refresh and each opening, so the pill
// follows a change of board without being built anew.
PillButton *statusMenu(CardDraftEditor *editor, BoardProvider board, QWidget *parent)
{
    auto *pill = new PillButton({}, parent);
    pill->setObjectName(QStringLiteral("statusPill"));
    const auto refresh = [pill, editor, board] {
        const PipelineStage stage = currentStage(optionsFor(board(), editor->draft().status), editor->draft().status);
        pill->setLook({PillButton::Kind::Value, stage.symbol, OColorRef(stage.color), stage.label,
                       OColorRef(OColors::ink)});
    };
    refresh();
    QObject::connect(editor, &CardDraftEditor::draftChanged, pill, refresh);
    // The stage shown depends on the board as well as on the draft, so this pill also refreshes
    // when the card changes; the platform and priority pills read the draft alone.
    QObject::connect(editor, &CardDraftEditor::cardChanged, pill, refresh);
    attachMenu(pill, QStringLiteral("statusMenu"), [editor, board](QMenu *menu) {
        const CardStatus status = editor->draft().status;
        for (const StatusPickerOption &option : optionsFor(board(), status)) {
            QAction *action = addItem(menu, option.stage.label, option.stage.symbol, option.stage.key == status);
            // Options that can't be chosen stay in the list, greyed out, rather than being left
            // out.
            action->setEnabled(option.selectable);
            // Copied out of the loop because the handler runs after the option list is gone.
            const CardStatus key = option.stage.key;
            QObject::connect(action, &QAction::triggered, editor,
                             [editor, key] { editor->edit([&](CardDraft &d) { d.status = key; }); });
        }
    });
    return pill;
}

// Lists each platform case in a fixed order that doesn't depend on the board, and marks the one
// the draft holds.
PillButton *platformMenu(CardDraftEditor *editor, QWidget *parent)
{
    auto *pill = new PillButton({}, parent);
    pill->setObjectName(QStringLiteral("platformPill"));
    const auto refresh = [pill, editor] {
        const ContentPlatform platform = editor->draft().platform;
        pill->setLook({PillButton::Kind::Value, CardMeta::symbol(platform), OColorRef(OColors::inkSecondary),
                       CardMeta::label(platform), OColorRef(OColors::ink)});
    };
    refresh();
    QObject::connect(editor, &CardDraftEditor::draftChanged, pill, refresh);
    attachMenu(pill, QStringLiteral("platformMenu"), [editor](QMenu *menu) {
        for (const ContentPlatform platform : allCases<ContentPlatform>()) {
            addItem(menu, CardMeta::label(platform), CardMeta::symbol(platform), platform == editor->draft().platform);
            // The action addItem has just appended is the last one, so this must directly follow
            // that call.
            QObject::connect(menu->actions().last(), &QAction::triggered, editor,
                             [editor, platform] { editor->edit([&](CardDraft &d) { d.platform = platform; }); });
        }
    });
    return pill;
}

// Works as platformMenu does, except that the pill's icon takes the colour of the priority itself
// instead of the secondary ink.
PillButton *priorityMenu(CardDraftEditor *editor, QWidget *parent)
{
    auto *pill = new PillButton({}, parent);
    pill->setObjectName(QStringLiteral("priorityPill"));
    const auto refresh = [pill, editor] {
        const CardPriority priority = editor->draft().priority;
        pill->setLook({PillButton::Kind::Value, CardMeta::symbol(priority), OColorRef(CardMeta::color(priority)),
                       CardMeta::label(priority), OColorRef(OColors::ink)});
    };
    refresh();
    QObject::connect(editor, &CardDraftEditor::draftChanged, pill, refresh);
    attachMenu(pill, QStringLiteral("priorityMenu"), [editor](QMenu *menu) {
        for (const CardPriority priority : allCases<CardPriority>()) {
            addItem(menu, CardMeta::label(priority), CardMeta::symbol(priority), priority == editor->draft().priority);
            QObject::connect(menu->actions().last(), &QAction::triggered, editor,
                             [editor, priority] { editor->edit([&](CardDraft &d) { d.priority = priority; }); });
        }
    });
    return pill;
}

} // namespace CardPropertyControls

// MARK: DueDateControl

namespace {

// A preset of the day popover: caption text on a surface capsule.
class PresetButton : public QAbstractButton
{
public:
    PresetButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // The button is reached by the Tab key but takes no focus from a mouse click.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        // Leaves 8 pixels at each side of the text and 5 above and below: a text of 40 by 14 gives
        // a button of 56 by 24.
        const QSizeF size = Painting::textSize(OFont::caption(), text());
        return QSizeF(size.width() + 16, size.height() + 10).toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel outline on whole pixels, so it stays sharp and
        // isn't cut off at the widget's edge.
        const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        Painting::capsule(painter, rect, oColor(OColors::surface), oColor(OColors::hairline), 1);
        Painting::text(painter, rect, text(), OFont::caption(), oColor(OColors::ink), Qt::AlignCenter);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, rect, rect.height() / 2);
    }
};

} // namespace

// Builds the first state directly, then rebuilds on each draft change. A theme change also goes
// through rebuild, because the clear button's icon is drawn in a colour fixed when the icon is
// made.
DueDateControl::DueDateControl(CardDraftEditor *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("dueDateControl"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
    connect(editor, &CardDraftEditor::draftChanged, this, &DueDateControl::rebuild);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &DueDateControl::rebuild);
}

// The popover is null until it is first opened, and hidden rather than deleted afterwards, so both
// cases have to be tested.
bool DueDateControl::isPopoverOpen() const
{
    return m_popover && m_popover->isVisible();
}

QWidget *DueDateControl::popover() const
{
    return m_popover;
}

// Only edits the draft. The pill's text and the calendar's selection follow through draftChanged
// and rebuild.
void DueDateControl::setDueDate(qint64 daysFromToday)
{
    const QDateTime day = CardDueDay::fromToday(daysFromToday);
    m_editor->edit([&](CardDraft &d) { d.dueDate = day; });
}

void DueDateControl::showPopover()
{
    // The pill is the anchor for placement and exists only while the draft has a due date, so
    // without a date this does nothing.
    if (!m_pill)
        return;
    // Built at the first opening and reused later; only the selected day and the look are renewed
    // each time.
    if (!m_popover) {
        m_popover = new QFrame(this, Qt::Popup);
        m_popover->setObjectName(QStringLiteral("dueDatePopover"));
        m_popover->setFrameShape(QFrame::StyledPanel);
        InspectorStyle::fill(m_popover, OColors::paper);
        auto *column = new QVBoxLayout(m_popover);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(12);
        auto *presets = new QHBoxLayout;
        presets->setSpacing(4);
        const std::pair<QString, qint64> choices[]
            = {{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1}, {QStringLiteral("Next week"), 7}};
        for (const auto &[text, days] : choices) {
            auto *button = new PresetButton(text, m_popover);
            button->setObjectName(QStringLiteral("preset-") + QString::number(days));
            // A structured binding can't be captured by name in C++17, so the number is copied
            // into a capture of its own.
            connect(button, &QAbstractButton::clicked, this, [this, days = days] { setDueDate(days); });
            presets->addWidget(button);
        }
        presets->addStretch();
        column->addLayout(presets);
        m_calendar = new QCalendarWidget(m_popover);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setFirstDayOfWeek(plannerWeekStart);
        m_calendar->setFixedWidth(286);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
            // The picked day is stored as its first moment in the system's time zone, which
            // rebuild turns back into the same local day.
            const QDateTime day = date.startOfDay(QTimeZone::systemTimeZone());
            m_editor->edit([&](CardDraft &d) { d.dueDate = day; });
        });
        column->addWidget(m_calendar);
    }
    // Setting the selection from code doesn't emit clicked, so showing the date can't cause
    // another edit.
    if (m_editor->draft().dueDate)
        m_calendar->setSelectedDate(m_editor->draft().dueDate->toLocalTime().date());
    CalendarLook::dress(m_calendar);
    PopoverPlacement::show(m_popover, m_pill);
}

// Keeps one of two states in the row: the add button without a due date, or the pill and clear
// button with one. Existing widgets are updated in place where the state stays the same, so an
// open popover keeps its anchor while days are being picked.
void DueDateControl::rebuild()
{
    const std::optional<QDateTime> due = m_editor->draft().dueDate;
    if (!due) {
        // The popover belongs to the pill, so it's hidden before the pill goes.
        if (m_popover)
            m_popover->hide();
        delete m_pill;
        delete m_clear;
        // Pill and clear button are made, deleted and nulled together; the code further down tests
        // only m_pill and relies on m_clear matching it.
        m_pill = nullptr;
        m_clear = nullptr;
        if (!m_add) {
            m_add = new PillButton({PillButton::Kind::Action, QStringLiteral("calendar"), std::nullopt,
                                    QStringLiteral("Add due date"), std::nullopt},
                                   this);
            m_add->setObjectName(QStringLiteral("addDueDate"));
            connect(m_add, &QAbstractButton::clicked, this, [this] {
                // The date has to be set first: the rebuild that follows the edit creates the
                // pill, and showPopover returns early without it.
                setDueDate(0);
                showPopover();
            });
            m_row->addWidget(m_add);
        }
        m_add->show();
        adjustSize();
        return;
    }
    if (m_add) {
        // This can run inside the add button's own clicked handler, by way of setDueDate, so
        // deletion waits for the event loop.
        m_add->deleteLater();
        m_add = nullptr;
    }
    // Lateness is judged with the status as well as the date. When late, icon and text both take
    // the high-priority colour.
    const bool overdue = CardDueDay::isOverdue(due, m_editor->draft().status);
    const OColorRef iconInk = overdue ? OColorRef(OColors::priorityHigh) : OColorRef(OColors::inkSecondary);
    const OColorRef textInk = overdue ? OColorRef(OColors::priorityHigh) : OColorRef(OColors::ink);
    // Converted to local time before the day is taken: 23:00 UTC on the 4th reads as the 5th at
    // UTC+2.
    const QString text = QLocale().toString(due->toLocalTime().date(), QLocale::ShortFormat);
    const PillButton::Look look{PillButton::Kind::Value, QStringLiteral("calendar"), iconInk, text, textInk};
    if (!m_pill) {
        m_pill = new PillButton(look, this);
        m_pill->setObjectName(QStringLiteral("duePill"));
        connect(m_pill, &QAbstractButton::clicked, this, [this] {
            if (isPopoverOpen())
                m_popover->hide();
            else
                showPopover();
        });
        m_row->addWidget(m_pill);
        m_clear = new QToolButton(this);
        m_clear->setObjectName(QStringLiteral("clearDueDate"));
        m_clear->setAutoRaise(true);
        m_clear->setCursor(Qt::PointingHandCursor);
        m_clear->setToolTip(QStringLiteral("Clear due date"));
        m_clear->setAccessibleName(QStringLiteral("Clear due date"));
        connect(m_clear, &QToolButton::clicked, this,
                [this] { m_editor->edit([](CardDraft &d) { d.dueDate.reset(); }); });
        m_row->addWidget(m_clear);
    } else {
        m_pill->setLook(look);
    }
    // Made again on each pass so that the icon picks up the current theme's ink.
    m_clear->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), oColor(OColors::inkTertiary), 15));
    m_clear->setIconSize(QSize(15, 15));
    // Keeps an open calendar in step when the date came from a preset or from elsewhere.
    if (m_calendar && isPopoverOpen())
        m_calendar->setSelectedDate(due->toLocalTime().date());
    // The size policy is fixed, so the control resizes itself to the new row or text.
    adjustSize();
}
