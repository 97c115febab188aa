/*
 * Lays out a board's calendar and keeps it in step with one BoardCalendarState, which holds the
 * mode, the selected day, the pending move and the last error. Shortcuts and the sheet call the
 * state, and its signals come back to refill the widgets, repaint them or open a box or sheet. The
 * wide and narrow pages share one tray and one grid frame, which arrange() moves between them.
 * arrange() settles m_wide and refresh() reads it, so after a change of width arrange() has to run
 * first.
 */
#include "OlvarApp/Calendar/BoardCalendarView.h"

#include "OlvarApp/Calendar/CalendarDayPanel.h"
#include "OlvarApp/Calendar/CalendarHeader.h"
#include "OlvarApp/Calendar/CalendarMonthGrid.h"
#include "OlvarApp/Calendar/CalendarTray.h"
#include "OlvarApp/Calendar/CalendarWeekSection.h"
#include "OlvarApp/Calendar/MoveToDateSheet.h"

#include "OlvarApp/Boards/BoardPrompts.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Components/OAlert.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The grid's rounded box; the narrow week's sections stand on the paper without it.
class GridFrame : public QWidget
{
public:
    using QWidget::QWidget;
    // refresh() clears this while the week sections replace the grid; paintEvent() then draws
    // nothing and the view's paper shows behind them.
    bool framed = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!framed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
};

// The content widget is resized to the viewport's width and the horizontal bar is off, so the
// content scrolls up and down only.
QScrollArea *verticalScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Members are initialised in the order the class declares them, and later ones take earlier ones
// as parent or argument: m_state before m_header, m_gridFrame before m_grid. The frame, the tray
// and the narrow column start without a parent and get one below or in arrange().
BoardCalendarView::BoardCalendarView(BoardsStore *store, BoardCalendarState::CanEdit canEdit,
                                     BoardCalendarState::OpenCard onOpen, QWidget *parent)
    : QWidget(parent)
    , m_state(new BoardCalendarState(store, std::move(canEdit), std::move(onOpen), this))
    , m_header(new CalendarHeader(m_state, this))
    , m_body(new QStackedWidget(this))
    , m_widePage(new QWidget(m_body))
    , m_wideRow(new QHBoxLayout(m_widePage))
    , m_wideScroll(verticalScroll(m_widePage))
    , m_narrowScroll(verticalScroll(m_body))
    , m_narrowColumn(new QWidget)
    , m_narrowLayout(new QVBoxLayout(m_narrowColumn))
    , m_gridFrame(new GridFrame)
    , m_grid(new CalendarMonthGrid(m_state, m_gridFrame))
    , m_weekColumn(new QWidget(m_gridFrame))
    , m_tray(new CalendarTray(m_state))
    , m_dayPanel(new CalendarDayPanel(m_state, m_narrowColumn))
{
    setAccessibleName(QStringLiteral("Board calendar"));
    m_wideScroll->setAccessibleName(QStringLiteral("Calendar"));
    m_narrowScroll->setAccessibleName(QStringLiteral("Calendar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    column->addWidget(m_header);
    column->addWidget(m_body, 1);

    auto *frameLayout = new QVBoxLayout(m_gridFrame);
    frameLayout->setContentsMargins(4, 6, 4, 4);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_grid);
    frameLayout->addWidget(m_weekColumn);
    auto *weekLayout = new QVBoxLayout(m_weekColumn);
    weekLayout->setContentsMargins(0, 0, 0, 0);
    weekLayout->setSpacing(8);
    // The seven sections are made once and kept; refresh() hands them new days instead of building
    // new widgets.
    for (int i = 0; i < 7; ++i) {
        auto *section = new CalendarWeekSection(m_state, m_weekColumn);
        weekLayout->addWidget(section);
        m_sections.append(section);
    }

    m_wideRow->setContentsMargins(0, 0, 0, 0);
    m_wideRow->setSpacing(12);
    m_wideRow->addWidget(m_wideScroll, 1);
    m_narrowLayout->setContentsMargins(0, 0, 0, 0);
    m_narrowLayout->setSpacing(12);
    m_narrowLayout->addWidget(m_dayPanel);
    m_narrowLayout->addStretch(1);
    m_narrowColumn->setAutoFillBackground(false);
    // setWidget() makes the scroll area the owner of the column, which was created without a
    // parent.
    m_narrowScroll->setWidget(m_narrowColumn);
    m_body->addWidget(m_widePage);
    m_body->addWidget(m_narrowScroll);

    connect(m_state, &BoardCalendarState::changed, this, &BoardCalendarView::refresh);
    // A new drop target needs a repaint alone, so this avoids the refilling and relayout that
    // refresh() does.
    connect(m_state, &BoardCalendarState::dropTargetChanged, this, [this] {
        m_grid->update();
        for (CalendarWeekSection *section : m_sections)
            section->update();
        m_tray->update();
    });
    connect(m_state, &BoardCalendarState::errorChanged, this, &BoardCalendarView::showError);
    connect(m_state, &BoardCalendarState::movingChanged, this, &BoardCalendarView::showMoveSheet);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &BoardCalendarView::refresh);

    // Builds the slot for a shortcut: page(-1) gives a lambda that shifts the state by -1. The
    // inner lambda copies `by`, which is gone once page() has returned.
    const auto page = [this](int by) {
        return [this, by] { m_state->shift(by); };
    };
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this, page(-1));
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), this, page(1));
    auto *today = new QShortcut(QKeySequence(Qt::Key_T), this, [this] { m_state->goToToday(); });
    // The default context is the whole window, where a bare T would fire outside the calendar too.
    // This one limits the keys to times when the view or a child has the focus.
    for (QShortcut *shortcut : {previous, next, today})
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);

    // The view starts in the wide form; a resizeEvent() with a smaller width switches it to the
    // narrow one.
    arrange(true);
    refresh();
}

MoveToDateSheet *BoardCalendarView::moveSheet() const
{
    return m_sheet;
}

OAlert *BoardCalendarView::errorBox() const
{
    return m_errorBox;
}

bool BoardCalendarView::showsWeekSections() const
{
    return !m_wide && m_state->mode() == CardCalendarView::Week;
}

void BoardCalendarView::arrange(bool wide)
{
    // m_wide is true from the start, so without m_arranged the constructor's arrange(true) would
    // return here and leave the tray and frame without a place.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // Narrow, the tray and grid lie in a scroll area that keeps its bar's lane at the right; the
    // header above keeps the same lane so that its controls end where the calendar does.
    m_header->setContentsMargins(0, 0, wide ? 0 : QuietScrollBar::thickness, 0);
    if (wide) {
        // On the first call neither widget is in this layout yet, and removeWidget() then does
        // nothing.
        m_narrowLayout->removeWidget(m_tray);
        m_narrowLayout->removeWidget(m_gridFrame);
        m_wideScroll->setWidget(m_gridFrame);
        m_tray->setParent(m_widePage);
        m_tray->setFixedWidth(240);
        m_wideRow->addWidget(m_tray, 0);
        m_body->setCurrentWidget(m_widePage);
    } else {
        // takeWidget() gives the frame back without deleting it, so the scroll area lets go before
        // the narrow layout takes it in.
        if (m_wideScroll->widget() == m_gridFrame)
            m_wideScroll->takeWidget();
        m_wideRow->removeWidget(m_tray);
        // setFixedWidth(240) set both limits; both have to be lifted for the tray to fill the
        // narrow column.
        m_tray->setMinimumWidth(0);
        m_tray->setMaximumWidth(QWIDGETSIZE_MAX);
        // Positions 0 and 1 come before the day panel and the stretch, giving tray, grid, day
        // panel, empty space.
        m_narrowLayout->insertWidget(0, m_tray);
        m_narrowLayout->insertWidget(1, m_gridFrame);
        m_body->setCurrentWidget(m_narrowScroll);
    }
    // Qt hides a widget when setParent() moves it, so both are shown again after the move.
    m_tray->show();
    m_gridFrame->show();
}

void BoardCalendarView::refresh()
{
    const bool week = m_state->mode() == CardCalendarView::Week;
    const bool sections = showsWeekSections();
    m_header->refresh();
    // The cast holds because the constructor creates m_gridFrame as a GridFrame; the header knows
    // it as a plain QWidget since the class is local to this file.
    static_cast<GridFrame *>(m_gridFrame)->framed = !sections;
    m_gridFrame->layout()->setContentsMargins(sections ? QMargins() : QMargins(4, 6, 4, 4));
    m_grid->setVisible(!sections);
    m_weekColumn->setVisible(sections);
    if (sections) {
        const QList<QDateTime> days = m_state->days();
        const Calendar zone = BoardCalendarState::zone();
        const QString today = m_state->todayKey();
        // Stops at the shorter list, so a state with fewer than seven days leaves the remaining
        // sections as they were.
        for (int i = 0; i < m_sections.size() && i < days.size(); ++i) {
            const QString key = DateKey::format(days.at(i), zone);
            m_sections.at(i)->setDay(days.at(i), key, m_state->calendar().entries(key), key == today);
        }
    } else {
        m_grid->refresh(m_wide);
    }
    m_gridFrame->update();
    m_tray->refresh(m_wide);
    const std::optional<QString> &selected = m_state->selectedDay();
    // The day panel belongs to the narrow month: a wide view, a week or no selected day hides it,
    // and `selected` is read only after this check.
    const bool panel = !m_wide && !week && selected;
    m_dayPanel->setVisible(panel);
    if (panel)
        m_dayPanel->setDay(*selected, m_state->calendar().entries(*selected));
}

void BoardCalendarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // wideFrom comes to 32 + 8 + 12 + 240 + 728 = 1020, so a width of 1020 is wide and 1019
    // narrow. Resizes that stay on one side change no layout here.
    const bool wide = width() >= wideFrom;
    if (wide != m_wide) {
        arrange(wide);
        refresh();
    }
}

void BoardCalendarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), oColor(OColors::paper));
}

void BoardCalendarView::showError()
{
    const std::optional<QString> &error = m_state->error();
    // Also runs when the error has been cleared, with nothing to show then. The QPointer turns
    // null once the box is destroyed, so one box is up at a time.
    if (!error || m_errorBox)
        return;
    const QPointer<BoardCalendarState> state(m_state);
    // Dismissing the box clears the error in the state; the guarded pointer covers a state that is
    // gone by then.
    m_errorBox = BoardPrompts::showError(this, QStringLiteral("Couldn\u2019t move the card"), *error, [state] {
        if (state)
            state->clearError();
    });
}

void BoardCalendarView::showMoveSheet()
{
    const std::optional<PlannerCard> &card = m_state->moving();
    // No card is being moved any more, so a sheet that is still open closes with it.
    if (!card) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        return;
    auto *sheet = new MoveToDateSheet(*card, m_state->moveDate(), this);
    // Deletion on close also empties the QPointer m_sheet, which lets a later move open a new
    // sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    const QPointer<BoardCalendarState> state(m_state);
    // The lambda below runs after this function has returned, so it carries its own copy of the
    // card.
    const PlannerCard moving = *card;
    connect(sheet, &QDialog::finished, this, [state] {
        if (state)
            state->endMove();
    });
    connect(sheet, &MoveToDateSheet::moveChosen, this, [state, moving](const QString &key) {
        if (state)
            state->move(moving, key);
    });
    // open() returns at once instead of waiting for a choice; the result arrives through the
    // connections made above.
    sheet->open();
}
