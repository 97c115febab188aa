/*
 * Builds the controls above the calendar and keeps them in step with BoardCalendarState. Control
 * flows one way: buttons, picker and menu actions call the state and don't update the labels
 * themselves. refresh then reads the mode, range, summary, filters and edit right back from the
 * state, so it must be called after a change for the header to show it. The filter menu is apart
 * from this, being rebuilt from the state when it is about to open.
 */
#include "OlvarApp/Calendar/CalendarHeader.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarModePicker.h"

#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

OSymbolButton *pageButton(const QString &symbol, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 14;
    look.tint = OColors::ink;
    look.frame = QSizeF(26, 26);
    return new OSymbolButton(look, parent);
}

QString platformLabel(ContentPlatform platform)
{
    // The menu names the platforms as people call them; "X" rather than "Twitter".
    return CalendarChip::spokenName(platform);
}

// The check is set before the caller connects to toggled, so filling the menu doesn't fire the
// handlers and change the filters.
QAction *addToggle(QMenu *menu, const QString &text, bool on)
{
    QAction *action = menu->addAction(MenuText::asTyped(text));
    action->setCheckable(true);
    action->setChecked(on);
    return action;
}

} // namespace

CalendarHeader::CalendarHeader(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_mode(new CalendarModePicker(this))
    , m_previous(pageButton(QStringLiteral("chevron.left"), this))
    , m_today(new QToolButton(this))
    , m_next(pageButton(QStringLiteral("chevron.right"), this))
    , m_filter(new QToolButton(this))
    , m_menu(new QMenu(m_filter))
    , m_range(plainLabel(QString(), OFont::headline(), this))
    , m_viewOnly(nullptr)
    , m_summary(plainLabel(QString(), OFont::caption(), this))
{
    OChip::Look badge;
    badge.text = QStringLiteral("View only");
    badge.font = OFont::caption();
    badge.foreground = OColors::inkSecondary;
    badge.fill = OColors::surface;
    badge.border = OColors::hairline;
    badge.paddingX = 8;
    badge.paddingY = 3;
    // The badge is created here rather than in the initializer list because its look must be
    // filled in first.
    m_viewOnly = new OChip(badge, this);

    QFont todayFont = OFont::system(12, QFont::DemiBold);
    m_today->setText(QStringLiteral("Today"));
    m_today->setFont(todayFont);
    // The member is typed as QAbstractButton, which has no auto-raise. The cast is valid because
    // the constructor made it a QToolButton.
    static_cast<QToolButton *>(m_today)->setAutoRaise(true);
    m_today->setAccessibleName(QStringLiteral("Today"));
    m_filter->setAutoRaise(true);
    m_filter->setPopupMode(QToolButton::InstantPopup);
    m_filter->setMenu(m_menu);
    m_filter->setIconSize(QSize(17, 17));
    m_filter->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_summary->setTextFormat(Qt::PlainText);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_mode);
    top->addStretch(1);
    top->addWidget(m_previous);
    top->addWidget(m_today);
    top->addWidget(m_next);
    top->addWidget(m_filter);
    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    second->addWidget(m_range);
    second->addWidget(m_viewOnly);
    second->addStretch(1);
    second->addWidget(m_summary);
    rows->addLayout(top);
    rows->addLayout(second);

    // The handlers check the guarded pointer because the state may be destroyed while the header
    // still exists.
    connect(m_mode, &CalendarModePicker::chosen, this, [this](const QString &raw) {
        if (m_state)
            m_state->setViewRaw(raw);
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        // The state decides how far one step goes; the header passes just the direction, -1 back
        // and 1 forward.
        if (m_state)
            m_state->shift(-1);
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->shift(1);
    });
    connect(m_today, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->goToToday();
    });
    // Rebuilding on opening keeps the check marks and the stage list current without refresh
    // having to touch the menu.
    connect(m_menu, &QMenu::aboutToShow, this, &CalendarHeader::fillFilterMenu);
    // This first fill gives filterMenu() its actions before the menu has ever been opened.
    fillFilterMenu();
}

// Can be called as often as needed: setMode on the picker emits no chosen signal, so reading the
// state here doesn't write back to it. Without a state the header keeps what it last showed.
void CalendarHeader::refresh()
{
    if (!m_state)
        return;
    // The same two buttons page by week or by month, so their spoken names and tooltips have to
    // follow the mode.
    const bool week = m_state->mode() == CardCalendarView::Week;
    m_mode->setMode(m_state->viewRaw());
    m_previous->setAccessibleName(week ? QStringLiteral("Previous week") : QStringLiteral("Previous month"));
    m_previous->setToolTip(m_previous->accessibleName());
    m_next->setAccessibleName(week ? QStringLiteral("Next week") : QStringLiteral("Next month"));
    m_next->setToolTip(m_next->accessibleName());
    const bool filtering = m_state->filters().isFiltering();
    const QString symbol = filtering ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                     : QStringLiteral("line.3.horizontal.decrease.circle");
    // The ink is compared along with the symbol name, since a theme change alters the colour while
    // the symbol stays the same, and the icon must then be drawn again.
    const QColor ink = oColor(OColors::ink);
    // Drawing the symbol is the costly part of the header; only a change of it draws again.
    if (symbol != m_filterSymbol || ink != m_filterInk) {
        m_filter->setIcon(Symbols::icon(symbol, ink, 17));
        m_filterSymbol = symbol;
        m_filterInk = ink;
    }
    m_filter->setAccessibleName(filtering ? QStringLiteral("Filters (on)") : QStringLiteral("Filters"));
    m_filter->setToolTip(m_filter->accessibleName());
    m_range->setText(CardCalendarRules::rangeLabel(m_state->mode(), m_state->anchor(), BoardCalendarState::zone()));
    tint(m_range, OColors::ink);
    m_summary->setText(m_state->summary());
    tint(m_summary, OColors::inkSecondary);
    tint(m_today, OColors::ink);
    m_viewOnly->setVisible(!m_state->canEdit());
}

QString CalendarHeader::rangeTitle() const
{
    return m_range->text();
}

QString CalendarHeader::summaryText() const
{
    return m_summary->text();
}

// Asks for the badge's own hidden flag, which refresh sets, so the result doesn't depend on
// whether the header is on screen.
bool CalendarHeader::showsViewOnly() const
{
    return !m_viewOnly->isHidden();
}

// Starts from nothing each time: clear deletes the old actions, and their connections go with
// them. The order is published toggle, platforms, stages, then the entries that depend on the
// current filters.
void CalendarHeader::fillFilterMenu()
{
    m_menu->clear();
    if (!m_state)
        return;
    // The lambdas capture this guarded copy by value, so they can outlive this call and still
    // notice when the state is gone.
    const QPointer<BoardCalendarState> state(m_state);
    connect(addToggle(m_menu, QStringLiteral("Show published"), m_state->showPublished()), &QAction::toggled, this,
            [state](bool on) {
                if (state)
                    state->setShowPublished(on);
            });
    m_menu->addSection(QStringLiteral("Platform"));
    for (const auto &[platform, raw] : EnumTable<ContentPlatform>::entries) {
        Q_UNUSED(raw)
        const ContentPlatform chosen = platform;
        connect(addToggle(m_menu, platformLabel(chosen), m_state->platforms().contains(chosen)), &QAction::toggled,
                this, [state, chosen](bool on) {
                    if (state)
                        state->setPlatform(chosen, on);
                });
    }
    m_menu->addSection(QStringLiteral("Stage"));
    for (const BoardCalendarState::StageOption &option : m_state->stageOptions()) {
        // The key is copied because option refers to an element of a list that ends with the loop,
        // while the action runs later.
        const QString key = option.key;
        connect(addToggle(m_menu, option.label, m_state->stages().contains(key)), &QAction::toggled, this,
                [state, key](bool on) {
                    if (state)
                        state->setStage(key, on);
                });
    }
    // Published cards have a key of their own within the stage filter. It is offered while
    // published cards are shown, so turning on "Show published" brings it in at the next opening.
    if (m_state->showPublished()) {
        const QString key = CardCalendarRules::publishedFilterKey;
        connect(addToggle(m_menu, QStringLiteral("Published"), m_state->stages().contains(key)), &QAction::toggled,
                this, [state, key](bool on) {
                    if (state)
                        state->setStage(key, on);
                });
    }
    // With no filter active there is nothing to clear, so the entry and its separator are left
    // out.
    if (m_state->filters().isFiltering()) {
        m_menu->addSeparator();
        connect(m_menu->addAction(QStringLiteral("Clear filters")), &QAction::triggered, this, [state] {
            if (state)
                state->clearFilters();
        });
    }
}
