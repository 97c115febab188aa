/*
 * Turns a listing of pinned and other notes into flat rows, paints them, and reports what the user
 * wants done with a note. show() rebuilds the rows inside a model reset; the view lays them out
 * with the delegate's heights, and clicks, cursor moves and screen-reader presses come back as
 * signals carrying the note. The open note is the model's activeID, kept apart from the view's
 * cursor, which showCurrent() places. moveFrom() belongs after show(): it compares the earlier
 * entries, given with their own note list, with what the model holds by then.
 */
#include "OlvarApp/Notes/NoteList.h"

#include "OlvarApp/Notes/NoteListMotion.h"
#include "OlvarApp/Notes/NoteRow.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

// Lets a note travel inside a QVariant, which is how NoteRole hands it from the model to the view.
Q_DECLARE_METATYPE(PlannerNote)

namespace {

// Measuring and painting both take the font from here, so a header's text fits the height reserved
// for it.
QFont headerFont()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

// The key an entry keeps from one list to the next, for the list's motion; none for the line
// that says nothing matches. A row's note is in `notes`.
QString motionKey(const QList<PlannerNote> &notes, const NoteListModel::Entry &entry)
{
    switch (entry.kind) {
    case NoteListModel::Kind::Note:
        return notes.at(entry.at).id;
    case NoteListModel::Kind::Header:
        // The '#' keeps a header's key apart from a note whose id is the same word.
        return u'#' + entry.text;
    case NoteListModel::Kind::NoMatch:
        break;
    }
    return {};
}

} // namespace

// Measures and paints the entries. Rows that stay or arrive come through paint() with the model's
// notes; rows that went come from the view's paintEvent() straight to paintEntry() with the
// earlier list, which is why the notes are an argument there.
class NoteRowDelegate : public QStyledItemDelegate
{
public:
    NoteRowDelegate(NoteListModel *model, NoteListMotion *motion, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_motion(motion)
        , m_headerHeight(std::ceil(QFontMetricsF(headerFont()).height() + 2))
        , m_noMatchHeight(std::ceil(QFontMetricsF(OFont::caption()).height() + 48))
        , m_rowHeight(NoteRow::height() + 2)
    { }

    // Serves both the view's layout, through sizeHint(), and moveFrom(), which has the heights
    // added up into positions. If the two differed, rows would slide from places where they never
    // stood.
    int heightOf(const NoteListModel::Entry &entry) const
    {
        switch (entry.kind) {
        case NoteListModel::Kind::Header:
            return int(m_headerHeight + (entry.spaced ? 8 : 0));
        case NoteListModel::Kind::NoMatch:
            return int(m_noMatchHeight);
        case NoteListModel::Kind::Note:
            break;
        }
        return int(m_rowHeight);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= m_model->entries().size())
            return {};
        // Only the height matters: a single-column list view stretches its items to the width of
        // the viewport.
        return {0, heightOf(m_model->entries().at(index.row()))};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= m_model->entries().size())
            return;
        const NoteListModel::Entry &entry = m_model->entries().at(index.row());
        // The line that says nothing matches has an empty key, which the motion skips, so it is
        // drawn in place at full opacity.
        const QString key = motionKey(m_model->notes(), entry);
        // Moving rows are drawn on their way to their place; new ones come in faintly.
        painter->save();
        painter->translate(0, m_motion->offset(key));
        painter->setOpacity(m_motion->opacity(key));
        // The focus ring needs an active window as well as focus, so a list in a background window
        // shows none.
        paintEntry(*painter, option.rect, m_model->notes(), entry, option.state & QStyle::State_MouseOver,
                   option.state & QStyle::State_HasFocus && option.state & QStyle::State_Active);
        // The view goes on to the next row with the same painter, so this row's shift and opacity
        // must not outlast it.
        painter->restore();
    }

    // A row's note is in `notes`.
    void paintEntry(QPainter &painter, const QRectF &rect, const QList<PlannerNote> &notes,
                    const NoteListModel::Entry &entry, bool hovering, bool focused) const
    {
        switch (entry.kind) {
        case NoteListModel::Kind::Header: {
            const QFont font = headerFont();
            const qreal h = QFontMetricsF(font).height();
            // The word hangs from the bottom of the rectangle, which puts the 8 extra pixels of a
            // spaced header above it.
            Painting::text(painter, QRectF(rect.left() + 8, rect.bottom() + 1 - h, rect.width() - 16, h), entry.text,
                           font, oColor(OColors::inkTertiary));
            return;
        }
        case NoteListModel::Kind::NoMatch:
            Painting::text(painter, rect, entry.text, OFont::caption(), oColor(OColors::inkTertiary), Qt::AlignCenter);
            return;
        case NoteListModel::Kind::Note:
            break;
        }
        // Two pixels between rows.
        const QRectF row = rect.adjusted(0, 1, 0, -1);
        const PlannerNote &note = notes.at(entry.at);
        NoteRow::paint(painter, row, note, note.id == m_model->activeID(), hovering, m_model->now());
        if (focused)
            Painting::focusRing(painter, row, 12);
    }

private:
    NoteListModel *m_model;
    NoteListMotion *m_motion;
    // Measured once: the list asks for every row's height whenever it is laid out.
    qreal m_headerHeight;
    qreal m_noMatchHeight;
    // Includes the two pixels that paintEntry() takes off again, one above and one below the row.
    qreal m_rowHeight;
};

// With places 4 pinned and 0 and 2 not, the entries become PINNED, 4, NOTES, 0, 2; without headers
// they are just the places in order. Entries index m_notes, so both are replaced within one reset
// and no reader meets new places with old notes.
void NoteListModel::show(const QList<PlannerNote> &notes, const NotesRules::Listing &listing, const QString &activeID)
{
    beginResetModel();
    m_notes = notes;
    m_activeID = activeID;
    m_entries.clear();
    const bool headed = listing.headed();
    if (listing.isEmpty())
        m_entries.append({Kind::NoMatch, QStringLiteral("No matching notes"), -1, false});
    // The rows are written in place: a first letter over tens of thousands of notes shows most.
    const auto rows = [this](const QList<qsizetype> &places) {
        const qsizetype first = m_entries.size();
        // The added entries are notes by default, so only their place is left to write. The
        // pointer is taken after the resize, which may move the storage.
        m_entries.resize(first + places.size());
        Entry *entry = m_entries.data() + first;
        for (const qsizetype at : places)
            (entry++)->at = at;
    };
    if (headed)
        m_entries.append({Kind::Header, QStringLiteral("PINNED"), -1, false});
    rows(listing.pinned);
    if (headed)
        m_entries.append({Kind::Header, QStringLiteral("NOTES"), -1, true});
    rows(listing.others);
    endResetModel();
}

// Searches from the top and counts headers too, so the result is a view row and not a place in
// notes(): with PINNED, 4, NOTES, 0, 2 the note at place 0 is in row 3.
int NoteListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == Kind::Note && noteOf(m_entries.at(i)).id == id)
            return int(i);
    }
    return -1;
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    const bool isNote = entry.kind == Kind::Note;
    switch (role) {
    case Qt::DisplayRole:
        return isNote ? noteOf(entry).displayTitle() : entry.text;
    case Qt::AccessibleTextRole:
        return isNote ? NoteRow::accessibleText(noteOf(entry), m_now) : entry.text;
    case KindRole:
        return int(entry.kind);
    case NoteRole:
        // Other entries answer with an empty note, so callers look at KindRole before they use
        // this one.
        return isNote ? QVariant::fromValue(noteOf(entry)) : QVariant::fromValue(PlannerNote());
    case ActiveRole:
        return isNote && noteOf(entry).id == m_activeID;
    case SpacedRole:
        return entry.spaced;
    default:
        return {};
    }
}

// Headers and the line for no matches are disabled, so the arrow keys pass over them.
Qt::ItemFlags NoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_entries.at(index.row()).kind != Kind::Note)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

NoteListView::NoteListView(NoteListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_motion(new NoteListMotion(viewport()))
{
    // The view connects its own reset here, ahead of the modelReset connection below, so it has
    // already dropped its old rows when accessibility is told.
    setModel(model);
    m_delegate = new NoteRowDelegate(model, m_motion, this);
    setItemDelegate(m_delegate);
    setAccessibleName(QStringLiteral("Notes"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The model's activeID marks the open note. The view keeps only a current index, which the
    // arrow keys still move.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // moveFrom() and paintEvent() use the scroll bar's value as a pixel offset into the content,
    // which holds only in this mode.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A keystroke of the search lays out the rows in view at once and the rest in the loop's
    // spare moments, so that thousands of notes do not hold up the typing.
    setLayoutMode(QListView::Batched);
    setBatchSize(64);
    setViewportMargins(8, 8, 8, 8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // An invalid index gives an empty QVariant, which reads as 0, the value of Kind::Header.
        // This test and those like it below therefore also turn away an invalid index, as long as
        // Note is not the first enumerator.
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note))
            emit noteChosen(index.data(NoteListModel::NoteRole).value<PlannerNote>());
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Accessibility::notifyPartsChanged(this); });
    // A scroll area reports this position in viewport coordinates, so it suits indexAt() as it is
    // and is mapped to the screen from the viewport.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = indexAt(pos);
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note))
            emit menuAsked(index.data(NoteListModel::NoteRole).value<PlannerNote>(), viewport()->mapToGlobal(pos));
    });
}

// Delete and Backspace are used up only when the cursor is on a note; otherwise they go to the
// list view like other keys.
void NoteListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const QModelIndex index = currentIndex();
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note)) {
            emit deleteAsked(index.data(NoteListModel::NoteRole).value<PlannerNote>());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void NoteListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The keyboard opens the note it moves to; a click opens it through `clicked`.
    // Opening a note rebuilds the rows: that waits until the view has finished moving its cursor
    // (focus arriving in the list moves it too).
    if (!m_quiet && current.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note)) {
        // The note is taken out now because a reset before the timer fires would leave the index
        // stale. With the view as its context, the timer does nothing once the view is gone.
        const PlannerNote note = current.data(NoteListModel::NoteRole).value<PlannerNote>();
        QTimer::singleShot(0, this, [this, note] { emit noteChosen(note); });
    }
}

// Call it once the model shows the new entries. `before` must be the complete earlier list in its
// order, since positions are summed from its heights and ghosts refer to it by index.
void NoteListView::moveFrom(const QList<NoteListModel::Entry> &before, const QList<PlannerNote> &notes)
{
    const auto places = [this](const QList<PlannerNote> &notes, const QList<NoteListModel::Entry> &entries) {
        QList<NoteListMotion::Place> places;
        places.reserve(entries.size());
        for (const NoteListModel::Entry &entry : entries)
            places.append({motionKey(notes, entry), m_delegate->heightOf(entry)});
        return places;
    };
    // The view and a view's height above and below it: rows further away neither come into it
    // nor leave it while they move.
    const int top = verticalScrollBar()->value();
    // Scrolled to 1000 in a view 600 high, the range runs from 400 to 2200.
    const int height = viewport()->height();
    m_motion->start(places(notes, before), places(m_model->notes(), m_model->entries()), top - height,
                    top + 2 * height);
    // Kept for as long as the ghosts fade, because the model no longer has these entries or their
    // notes.
    m_ghosts = before;
    m_ghostNotes = notes;
}

void NoteListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_motion->ghosts().isEmpty())
        return;
    // Rows that went fade where they were.
    QPainter painter(viewport());
    painter.setOpacity(m_motion->ghostOpacity());
    const int top = verticalScrollBar()->value();
    for (const NoteListMotion::Ghost &ghost : m_motion->ghosts()) {
        // Ghost tops are content positions, so ghosts scroll with the rows: a top of 1200 at
        // scroll value 1000 is painted at 200.
        if (ghost.index < m_ghosts.size())
            m_delegate->paintEntry(painter, QRectF(0, ghost.top - top, viewport()->width(), ghost.height),
                                   m_ghostNotes, m_ghosts.at(ghost.index), false, false);
    }
}

// setCurrentIndex() calls currentChanged() before it returns, so the flag needs to cover just that
// call. Without it, marking the open note would choose it again. Row -1, rowOf()'s answer for a
// note not shown, makes an invalid index and clears the cursor.
void NoteListView::showCurrent(int row)
{
    m_quiet = true;
    setCurrentIndex(m_model->index(row));
    m_quiet = false;
    Accessibility::notifyPartSelected(this, row);
}

AccessibleElement NoteListView::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::List;
    return self;
}

int NoteListView::accessiblePartCount() const
{
    return m_model->rowCount();
}

// Part numbers are model rows, headers included, and the count, the focus part and the actions use
// the same numbering. An index out of range gives a default element.
AccessibleElement NoteListView::accessiblePart(int index) const
{
    const QModelIndex row = m_model->index(index);
    AccessibleElement e;
    if (!row.isValid())
        return e;
    const bool note = row.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note);
    e.key = note ? row.data(NoteListModel::NoteRole).value<PlannerNote>().id
                 : QStringLiteral("entry:") + row.data(Qt::DisplayRole).toString();
    e.role = note ? QAccessible::ListItem : QAccessible::StaticText;
    e.name = row.data(Qt::AccessibleTextRole).toString();
    // visualRect() is relative to the viewport, which the margins set in from the widget's edge.
    e.rect = visualRect(row).translated(viewport()->pos());
    if (note) {
        e.state.selectable = true;
        // Selected means open in the editor, not under the cursor; the cursor is reported by
        // accessibleFocusPart().
        e.state.selected = row.data(NoteListModel::ActiveRole).toBool();
        e.actions = {QAccessibleActionInterface::pressAction()};
    }
    return e;
}

void NoteListView::doAccessiblePartAction(int index, const QString &action)
{
    const QModelIndex row = m_model->index(index);
    if (action != QAccessibleActionInterface::pressAction()
        || row.data(NoteListModel::KindRole).toInt() != int(NoteListModel::Kind::Note))
        return;
    // Opening rebuilds the rows, which must not happen under the bridge's call.
    const PlannerNote note = row.data(NoteListModel::NoteRole).value<PlannerNote>();
    QTimer::singleShot(0, this, [this, note] { emit noteChosen(note); });
}

int NoteListView::accessibleFocusPart() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}
