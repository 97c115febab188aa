/*
 * Shows the cards that have no due day and takes dropped cards to clear theirs. The constructor
 * builds two chip lists, each in a scroll area of its own. After that, `refresh` reads the shared
 * `BoardCalendarState`, fills the list that fits the layout, empties the other and decides which
 * parts are visible. Header clicks and drags go to the state, and painting reads the drop target
 * from it. `refresh` has to run before the tray shows any cards, and again whenever the cards, the
 * layout or the fold change.
 */
#include "OlvarApp/Calendar/CalendarTray.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChip.h"
#include "OlvarApp/Calendar/CalendarChipList.h"
#include "OlvarApp/Calendar/CalendarDrop.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QFont countFont()
{
    QFont font = OFont::caption();
    return font;
}

// The vertical list is stretched to the viewport's width and scrolls downwards. The horizontal one
// keeps its own size, so it can grow wider than the viewport, and its area is fixed to the height
// of one chip.
QScrollArea *scrollFor(CalendarChipList *list, Qt::Orientation orientation, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(orientation == Qt::Vertical);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(orientation == Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // `setWidget` takes ownership of the list, which was made without a parent, and turns its
    // background fill on. The fill is therefore switched off after this call; done earlier, it
    // would come back and hide the tray's rounded background.
    scroll->setWidget(list);
    scroll->setAccessibleName(QStringLiteral("Cards without a date"));
    list->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal)
        scroll->setFixedHeight(int(CalendarChip::height));
    return scroll;
}

} // namespace

CalendarTrayHeader::CalendarTrayHeader(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CalendarTrayHeader::display(bool wide, bool open, qsizetype count)
{
    m_wide = wide;
    m_open = open;
    m_count = count;
    // The wide tray cannot be folded, so its header stops being a button: disabled, out of the tab
    // order and painted without a chevron.
    setEnabled(!wide);
    setAccessibleName(QStringLiteral("No date, ") + QString::number(count));
    setFocusPolicy(wide ? Qt::NoFocus : Qt::StrongFocus);
    updateGeometry();
    update();
}

QSize CalendarTrayHeader::sizeHint() const
{
    // The terms mirror the steps in `paintEvent`: chevron 9 and gap 5, title, gap 5, count, and 4
    // to spare. With a title 50 wide and a count 8 wide, this gives 81 when narrow and 67 when
    // wide. Change both places together, or the count runs out of room.
    const qreal chevron = m_wide ? 0 : 9 + 5;
    const qreal width = chevron + Painting::textSize(OFont::subheadline(), QStringLiteral("No date")).width() + 5
        + Painting::textSize(countFont(), QString::number(m_count)).width() + 4;
    return QSizeF(width, 20).toSize();
}

void CalendarTrayHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    const qreal mid = height() / 2.0;
    if (!m_wide) {
        painter.save();
        // The origin moves to the chevron's centre so that the quarter turn happens in place and
        // the open tray's chevron points down.
        painter.translate(x + 4.5, mid);
        if (m_open)
            painter.rotate(90);
        Symbols::paint(painter, QRectF(-4.5, -4.5, 9, 9), QStringLiteral("chevron.right"), oColor(OColors::ink));
        painter.restore();
        x += 9 + 5;
    }
    const QString title = QStringLiteral("No date");
    const qreal titleWidth = Painting::textSize(OFont::subheadline(), title).width();
    Painting::text(painter, QRectF(x, 0, titleWidth + 1, height()), title, OFont::subheadline(), oColor(OColors::ink));
    x += titleWidth + 5;
    Painting::text(painter, QRectF(x, 0, width() - x, height()), QString::number(m_count), countFont(),
                   oColor(OColors::inkTertiary));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(-1, 0, 1, 0), 4);
}

// `m_chips` starts as a copy of `m_vertical`, so the class has to declare `m_vertical` before it;
// members are initialised in declaration order.
CalendarTray::CalendarTray(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_header(new CalendarTrayHeader(this))
    , m_vertical(new CalendarChipList(state, CalendarChipList::Flow::Vertical))
    , m_horizontal(new CalendarChipList(state, CalendarChipList::Flow::Horizontal))
    , m_chips(m_vertical)
    , m_empty(plainLabel(QStringLiteral("Every open card has a date."), OFont::footnote(), this))
    , m_hint(plainLabel(QStringLiteral("Drag a card onto a day to give it a date, or here to clear it."),
                        OFont::caption(), this))
{
    setAcceptDrops(true);
    m_column = scrollFor(m_vertical, Qt::Vertical, this);
    m_row = scrollFor(m_horizontal, Qt::Horizontal, this);
    m_vertical->setAccessibleName(QStringLiteral("Cards without a date"));
    m_horizontal->setAccessibleName(QStringLiteral("Cards without a date"));
    m_hint->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    column->addWidget(m_column, 1);
    column->addWidget(m_row);
    column->addWidget(m_empty);
    column->addWidget(m_hint);
    column->addStretch(0);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->toggleTray();
    });
}

void CalendarTray::refresh(bool wide)
{
    if (!m_state)
        return;
    m_wide = wide;
    QList<CardCalendarEntry> entries;
    for (const PlannerCard &card : m_state->calendar().undated)
        entries.append(CardCalendarEntry{card, CardCalendarEntry::Kind::Due, false});
    const bool open = wide || m_state->trayOpen();
    m_header->display(wide, m_state->trayOpen(), entries.size());
    m_chips = wide ? m_vertical : m_horizontal;
    m_chips->setEntries(entries);
    // The row's scroll area does not resize its list, so the list has to take the size of its new
    // chips itself.
    m_chips->adjustSize();
    (wide ? m_horizontal : m_vertical)->setEntries({});
    // At most one of list, row and empty text shows. Three undated cards in a folded narrow tray
    // leave just the header with its 3; unfolding shows the row; with no cards the empty text
    // takes its place.
    m_column->setVisible(open && wide && !entries.isEmpty());
    m_row->setVisible(open && !wide && !entries.isEmpty());
    m_empty->setVisible(open && entries.isEmpty());
    m_hint->setVisible(wide && m_state->canEdit());
    tint(m_empty, OColors::inkTertiary);
    tint(m_hint, OColors::inkTertiary);
    setSizePolicy(QSizePolicy::Preferred, wide ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    update();
}

bool CalendarTray::showsList() const
{
    // `isHidden` reads what `refresh` decided for the part itself, so the answer holds even while
    // the tray's window is not on screen.
    return !m_column->isHidden() || !m_row->isHidden();
}

bool CalendarTray::showsEmptyText() const
{
    return !m_empty->isHidden();
}

bool CalendarTray::showsHint() const
{
    return !m_hint->isHidden();
}

void CalendarTray::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool target = m_state && m_state->dropTarget() == BoardCalendarState::trayKey;
    Painting::roundedRect(painter, rect(), 12, oColor(target ? OColors::hairline : OColors::surface),
                          oColor(OColors::hairline), 1, true);
}

void CalendarTray::dragEnterEvent(QDragEnterEvent *event)
{
    CalendarDrop::enter(m_state, BoardCalendarState::trayKey, event);
}

void CalendarTray::dragLeaveEvent(QDragLeaveEvent *)
{
    CalendarDrop::leave(m_state, BoardCalendarState::trayKey);
}

void CalendarTray::dropEvent(QDropEvent *event)
{
    // No day is passed here, unlike a week section's drop, and that is what clears the due date.
    CalendarDrop::drop(m_state, std::nullopt, event);
}
