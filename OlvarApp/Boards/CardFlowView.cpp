/*
 * Lays a list of headers, card tiles, add buttons and empty texts in one scrolling column, paints
 * the rows in view itself and turns input on them into signals. setItems and appendItems fill
 * m_items; layRowsFrom gives each item a row in content coordinates, exact near the view and
 * estimated further down, and painting, hit tests and accessibility read those rows. Cards are not
 * changed here: clicks, menus, drops and keys are emitted for a receiver to act on. A change that
 * alters heights needs relayout, any other only a repaint.
 */
#include "OlvarApp/Boards/CardFlowView.h"

#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/CardTransfer.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal headerHeight = 22;
constexpr qreal insertionLine = 3;
constexpr qreal insertionGap = 4;
// paintEvent widens the exposed area by this much above and below, so a row just outside it is
// still drawn where its shadow or ring reaches in.
constexpr qreal paintMargin = 24; // how far past its row a tile's shadow and focus ring reach

// Padding above and below the taller of the text line and the 13 pixel plus: with a text line of
// 17 the height is 12 + 17 + 12 = 41. The paddings match the insets in paintAddButton. The value
// is worked out once and kept, so a later change of font does not alter it.
qreal addButtonHeight()
{
    static const qreal h = 12 + std::max<qreal>(QFontMetricsF(OFont::callout()).height(), 13) + 12;
    return h;
}

// The colour comes by value, so the caller's stays as it is. The alpha is replaced, not multiplied
// with the one the colour had.
QColor withOpacity(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

CardFlowView::CardFlowView(Style style, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_style(style)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar hidden its value is still the scroll offset that layout, painting and hit tests
    // use; hiding it also keeps it from taking width from the tiles.
    setVerticalScrollBarPolicy(style.insertionGaps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Without tracking, move events would come only with a button held, and the hover states in
    // mouseMoveEvent would never follow the bare pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAcceptDrops(style.acceptsDrops);
    viewport()->setAcceptDrops(style.acceptsDrops);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { viewport()->update(); });
}

// Replaces the whole list. The current card survives if its tile is still there; the selected ID
// is kept even without a tile, since it is set from outside. The parts are rebuilt before the
// notification, so whoever is told of the change finds the new ones.
void CardFlowView::setItems(QList<Item> items)
{
    m_items = std::move(items);
    if (m_currentID && !tileIDs().contains(*m_currentID))
        m_currentID.reset();
    // The hovered row is an index into the old list and could now name another item; the next
    // mouse move finds it again.
    m_hoveredRow = -1;
    relayout();
    rebuildParts();
    Accessibility::notifyPartsChanged(this);
}

// Adds rows at the end without touching those before them, so hover, current card and existing
// part indexes all stay valid. New rows are measured only if every row before them already is;
// otherwise layRowsFrom gives them estimates.
void CardFlowView::appendItems(QList<Item> items)
{
    if (items.isEmpty())
        return;
    const int start = int(m_items.size());
    m_items.append(std::move(items));
    m_rows.resize(m_items.size());
    layRowsFrom(start, measureReach());
    // Rows that start below the view change nothing on screen, so a long list can be filled in
    // batches without a repaint for each.
    if (m_rows.at(start).y < verticalScrollBar()->value() + viewport()->height())
        viewport()->update();
    appendParts(start);
    Accessibility::notifyPartsChanged(this);
}

void CardFlowView::setContext(const CardTileContext &context)
{
    // Of the context only the tags change a tile's height: new deal chips or another day are
    // painted into the rows as they stand, without laying a long column out again.
    const bool tagsChanged = context.tagCatalog != m_context.tagCatalog;
    m_context = context;
    if (!tagsChanged)
        return viewport()->update();
    // The cached heights are keyed by card and not by tag catalog, so relayout alone would go on
    // using the old ones.
    clearHeightCache();
    relayout();
}

void CardFlowView::clearHeightCache()
{
    m_heights.clear();
}

void CardFlowView::setSelectedID(const std::optional<QString> &id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    viewport()->update();
    if (id)
        Accessibility::notifyPartSelected(this, tileIndex(*id));
}

// Marks where a dragged card would land: above the given card, or at the top when only the column
// is targeted. Changing the card moves rows, because the target's row is 7 pixels taller than its
// tile and others 3; the column flag and the colour only need a repaint. The gap is not part of
// the cached heights, so this relayout measures no tile text again.
void CardFlowView::setDropTarget(const std::optional<QString> &cardID, bool columnTargeted, const QColor &lineColor)
{
    if (m_dropCardID == cardID && m_columnTargeted == columnTargeted && m_lineColor == lineColor)
        return;
    const bool gapChanged = m_dropCardID != cardID;
    m_dropCardID = cardID;
    m_columnTargeted = columnTargeted;
    m_lineColor = lineColor;
    if (gapChanged)
        relayout();
    else
        viewport()->update();
}

// Moves the keyboard position, which is separate from the selection, and tells assistive
// technology. It does not scroll; revealCurrent does that.
void CardFlowView::setCurrentID(const std::optional<QString> &id)
{
    if (m_currentID == id)
        return;
    m_currentID = id;
    viewport()->update();
    if (id)
        Accessibility::notifyPartFocused(this, tileIndex(*id));
}

// Looks the card up by ID in the present items, so it returns the latest data set for it, or
// nothing where no card is current.
std::optional<PlannerCard> CardFlowView::currentCard() const
{
    if (!m_currentID)
        return std::nullopt;
    for (const Item &item : m_items)
        if (item.kind == Item::Kind::Tile && item.card.id == *m_currentID)
            return item.card;
    return std::nullopt;
}

QList<QString> CardFlowView::tileIDs() const
{
    QList<QString> ids;
    for (const Item &item : m_items)
        if (item.kind == Item::Kind::Tile)
            ids.append(item.card.id);
    return ids;
}

// The width shared by all rows, never under 120 however narrow the viewport. With a viewport of
// 1000, side insets of 20 and a maximum of 800, 960 is available and the rows get 800. A maximum
// of 0 or less means no limit.
qreal CardFlowView::contentWidth() const
{
    const qreal available = viewport()->width() - 2 * m_style.sideInset;
    if (m_style.maxContentWidth > 0)
        return std::max<qreal>(120, std::min(available, m_style.maxContentWidth));
    return std::max<qreal>(120, available);
}

// Centres the rows when the maximum width leaves room: for 960 available and 800 used, with an
// inset of 20, the left edge is 20 + 80 = 100. Where the 120 minimum exceeds the space, the rows
// start at the inset and run past it.
qreal CardFlowView::contentLeft() const
{
    const qreal available = viewport()->width() - 2 * m_style.sideInset;
    return m_style.sideInset + std::max<qreal>(0, (available - contentWidth()) / 2);
}

// The exact height of a row. Tile heights are costly to measure and are cached by card ID; the
// cache holds the bare tile, and the room for the insertion line is added afterwards, so moving a
// drop target leaves it valid.
qreal CardFlowView::itemHeight(const Item &item) const
{
    switch (item.kind) {
    case Item::Kind::Header:
        return headerHeight;
    case Item::Kind::AddButton:
        return addButtonHeight();
    case Item::Kind::EmptyText:
        return 32 + QFontMetricsF(OFont::callout()).height() + 32;
    case Item::Kind::Tile:
        break;
    }
    const qreal width = contentWidth();
    // The hash makes an edited card miss the cache. The constant sets a tile of the other group
    // apart from the same card in a stage, since CardTile::height is asked with a different flag
    // for it. Width and tags are not in the fingerprint, so the cache must be cleared when they
    // change.
    const size_t fingerprint = qHash(item.card) ^ (item.other ? 0x9e37 : 0);
    auto it = m_heights.find(item.card.id);
    qreal tile = 0;
    if (it != m_heights.end() && it->first == fingerprint) {
        tile = it->second;
    } else {
        tile = CardTile::height(item.card, width, m_context, !item.other);
        m_heights.insert(item.card.id, {fingerprint, tile});
    }
    return tileRowExtra(item) + tile;
}

// Room kept above a tile for the insertion line: 3 pixels at all times, so the line can appear in
// place, and 7 while the tile is the drop target. tileBox takes off the same amount; if the two
// differed, tiles would be painted at a height other than the one measured.
qreal CardFlowView::tileRowExtra(const Item &item) const
{
    if (!m_style.insertionGaps)
        return 0;
    const bool targeted = m_dropCardID && *m_dropCardID == item.card.id;
    return insertionLine + (targeted ? insertionGap : 0);
}

// Only tiles are estimated. The other kinds have heights that come from constants and font
// metrics, cheap enough to be exact everywhere.
qreal CardFlowView::estimatedHeight(const Item &item) const
{
    if (item.kind != Item::Kind::Tile)
        return itemHeight(item);
    return tileRowExtra(item) + m_tileEstimate;
}

// For a viewport 600 high scrolled to 1000 this gives 1600 before the first paint and 2200 after
// it.
qreal CardFlowView::measureReach() const
{
    // The rows in view and, once they have been painted, a screen's worth below; what lies
    // further is measured as it nears. The first frame waits for the rows it shows only.
    const int screen = std::max(viewport()->height(), 1);
    return verticalScrollBar()->value() + (m_measuresAhead ? 2.0 : 1.0) * screen;
}

// Lays all rows anew from the top. The cached heights hold for one content width only and are
// dropped when it changes; with the same width, tiles measured earlier come from the cache, so
// this costs little more than adding up positions.
void CardFlowView::relayout()
{
    if (!qFuzzyCompare(m_heightWidth, contentWidth())) {
        m_heights.clear();
        m_heightWidth = contentWidth();
    }
    m_rows.resize(m_items.size());
    m_exactRows = 0;
    layRowsFrom(0, measureReach());
    viewport()->update();
}

// Extends the exact rows until they pass the reach and include the given index. m_exactRows counts
// measured rows from the top without gaps, so the first row not measured already has a final top,
// and the call returns at once when that row lies beyond both limits.
void CardFlowView::measureThrough(qreal reach, int index)
{
    if (m_exactRows >= int(m_rows.size()))
        return;
    if (m_rows.at(m_exactRows).y > reach && m_exactRows > index)
        return;
    // Rows above the first one measured keep their place, and so does its top: a row starting
    // below the view changes nothing the view shows, so only one starting inside it needs a repaint.
    const qreal firstTop = m_rows.at(m_exactRows).y;
    layRowsFrom(m_exactRows, reach, index);
    if (firstTop < verticalScrollBar()->value() + viewport()->height())
        viewport()->update();
}

// Places the rows from start to the end and updates the scroll range. With a top inset of 8,
// spacing of 10, a reach of 100 and tiles of 97 plus 3 for the line, row 0 starts at 8 and is
// measured as 100 high; row 1 starts at 118, past the reach, and gets the estimate 97 + 3.
void CardFlowView::layRowsFrom(int start, qreal reach, int through)
{
    // Rows are measured from the top down, so a row measured late never moves the rows above it,
    // and a long board costs the text layout of the tiles near the view only. Rows past the
    // reach hold their place with the mean height of the tiles measured so far.
    qreal y = m_style.topInset;
    if (start > 0)
        y = m_rows.at(start - 1).y + m_rows.at(start - 1).height;
    qreal measuredSum = 0;
    int measuredTiles = 0;
    for (qsizetype i = start; i < m_items.size(); ++i) {
        const Item &item = m_items.at(i);
        // The first row has the top inset above it instead of a spacing.
        if (i > 0)
            y += (item.kind == Item::Kind::Header) ? m_style.sectionSpacing : m_style.itemSpacing;
        // Only the row right after the measured ones may be measured. Once one is passed over,
        // m_exactRows stands still and no later row can match, so exact and estimated rows never
        // mix.
        const bool exact = i == m_exactRows && (y <= reach || i <= through);
        qreal h = 0;
        if (exact) {
            h = itemHeight(item);
            ++m_exactRows;
            if (item.kind == Item::Kind::Tile) {
                // The insertion room is left out of the mean, because estimatedHeight adds it
                // again for each row.
                measuredSum += h - tileRowExtra(item);
                ++measuredTiles;
            }
        } else {
            // At the first row not measured, the mean is stored so that the rest of this pass
            // already uses it. Setting the count to zero keeps it from being worked out again; a
            // pass that measures no tile leaves the earlier estimate in place.
            if (measuredTiles > 0) {
                m_tileEstimate = measuredSum / measuredTiles;
                measuredTiles = 0;
            }
            h = estimatedHeight(item);
        }
        m_rows[i] = {y, h};
        y += h;
    }
    if (measuredTiles > 0)
        m_tileEstimate = measuredSum / measuredTiles;
    m_contentHeight = y + m_style.bottomInset;
    // setRange can clamp the scroll value, which calls scrollContentsBy at once. The flag keeps
    // that call from starting another measuring pass inside this one.
    m_laying = true;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Rounded up so the last fraction of a pixel can be reached: content of 1500.2 in a viewport
    // of 600 gives a maximum of 901. Content shorter than the viewport gives 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
    m_laying = false;
}

// In content coordinates, not shifted by the scroll offset. For a row past the measured ones,
// place and height are estimates.
QRectF CardFlowView::rowRect(int index) const
{
    const Row &row = m_rows.at(index);
    return QRectF(contentLeft(), row.y, contentWidth(), row.height);
}

// The part of the row the tile is painted in, below the room for the insertion line; for other
// kinds the whole row. Also in content coordinates.
QRectF CardFlowView::tileBox(int index) const
{
    QRectF r = rowRect(index);
    if (m_style.insertionGaps && m_items.at(index).kind == Item::Kind::Tile) {
        const bool targeted = m_dropCardID && *m_dropCardID == m_items.at(index).card.id;
        r.setTop(r.top() + insertionLine + (targeted ? insertionGap : 0));
    }
    return r;
}

// In viewport coordinates, for placing things beside a tile; it may lie outside the view. The row
// is not measured first, so far down the answer rests on estimates unless measureRow was called.
std::optional<QRectF> CardFlowView::tileRect(const QString &cardID) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).kind == Item::Kind::Tile && m_items.at(i).card.id == cardID)
            return tileBox(int(i)).translated(0, -verticalScrollBar()->value());
    return std::nullopt;
}

// Makes the row and those above it exact, so that its position can be relied on for scrolling.
void CardFlowView::measureRow(int index)
{
    measureThrough(measureReach(), index);
}

// Returns -1 in the gaps between rows and beside them. With rows starting at 0, 30 and 60, a point
// at 45 finds the row at 60 as the first one below and steps back to index 1, then checks that the
// point is not past that row's bottom.
int CardFlowView::rowAt(const QPointF &viewportPos) const
{
    const qreal y = viewportPos.y() + verticalScrollBar()->value();
    // Rows are in order: find the last row starting above the point.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y, [](qreal v, const Row &r) { return v < r.y; });
    if (it == m_rows.begin())
        return -1;
    const int index = int(std::distance(m_rows.begin(), it)) - 1;
    const QRectF r = rowRect(index);
    if (y > r.bottom() || viewportPos.x() < r.left() || viewportPos.x() > r.right())
        return -1;
    return index;
}

// Tests the whole row, so the strip for the insertion line counts as the tile below it. Headers,
// buttons and gaps give no ID, which the drag signals pass on as no card under the pointer.
std::optional<QString> CardFlowView::tileAt(const QPointF &viewportPos) const
{
    const int row = rowAt(viewportPos);
    if (row < 0 || m_items.at(row).kind != Item::Kind::Tile)
        return std::nullopt;
    return m_items.at(row).card.id;
}

// A 22 pixel square at the right end, centred in height: for a header 240 wide and 22 high at (0,
// 100) it starts at (218, 100). It works in the coordinates of the rectangle given, so painting,
// hit tests and accessibility share it.
QRectF CardFlowView::headerAddRect(const QRectF &rect) const
{
    return QRectF(rect.right() - 22, rect.center().y() - 11, 22, 22);
}

void CardFlowView::paintHeader(QPainter &p, const QRectF &rect, const Item &item, bool addHovered) const
{
    const qreal cy = rect.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(item.other ? oColor(OColors::inkTertiary) : item.stage.color);
    p.drawEllipse(QRectF(rect.left(), cy - 4, 8, 8));
    qreal x = rect.left() + 16;
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const QString label = item.other ? QStringLiteral("OTHER") : item.stage.label.toUpper();
    // Keeps 100 pixels for the badge and the add button, so a long label cannot push them out. As
    // rows are at least 120 wide, at least 20 remain for the label.
    const qreal labelWidth = std::min(Painting::textSize(font, label).width() + 1, rect.width() - 100);
    Painting::text(p, QRectF(x, rect.top(), labelWidth, rect.height()), label, font, oColor(OColors::inkSecondary));
    x += labelWidth + 8;
    // The count badge.
    const QString count = QString::number(item.count);
    const QSizeF countSize = Painting::textSize(OFont::caption(), count);
    const QRectF badge(x, cy - (countSize.height() + 2) / 2, countSize.width() + 14, countSize.height() + 2);
    Painting::capsule(p, badge, oColor(OColors::surface), oColor(OColors::hairline), 1);
    Painting::text(p, badge, count, OFont::caption(), oColor(OColors::inkSecondary), Qt::AlignCenter);
    x = badge.right() + 8;
    // The other group shows a lock and no add button; the hit tests and the accessible parts leave
    // the button out for it too.
    if (item.other) {
        Symbols::paint(p, QRectF(x, cy - 5, 10, 10), QStringLiteral("lock.fill"), oColor(OColors::inkTertiary));
        return;
    }
    const QRectF add = headerAddRect(rect);
    if (addHovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(oColor(OColors::ink), 0.06));
        p.drawEllipse(add);
    }
    Symbols::paint(p, add.adjusted(5, 5, -5, -5), QStringLiteral("plus"),
                   oColor(addHovered ? OColors::ink : OColors::inkSecondary));
}

void CardFlowView::paintAddButton(QPainter &p, const QRectF &rect, bool hovered) const
{
    QColor fill = oColor(OColors::surface);
    fill.setAlphaF(hovered ? 0.85f : 0.4f);
    const QColor border = hovered ? withOpacity(oColor(OColors::inkTertiary), 0.6) : oColor(OColors::hairline);
    Painting::roundedRect(p, rect, 18, fill, border, 1, true);
    const QColor fg = oColor(hovered ? OColors::ink : OColors::inkSecondary);
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    Symbols::paint(p, QRectF(inner.left(), inner.center().y() - 6.5, 13, 13), QStringLiteral("plus"), fg);
    Painting::text(p, QRectF(inner.left() + 21, inner.top(), inner.width() - 21, inner.height()),
                   QStringLiteral("Add card"), OFont::callout(), fg);
}

// Paints only the rows that touch the exposed area, walking the sorted rows from the first whose
// bottom reaches it.
void CardFlowView::paintEvent(QPaintEvent *event)
{
    // The timer fires after this paint has returned, so the first frame is not held up by
    // measuring the screen below. The flag is set at once, which makes this happen a single time.
    if (!m_measuresAhead) {
        m_measuresAhead = true;
        QTimer::singleShot(0, this, [this] { measureThrough(measureReach()); });
    }
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const qreal offset = verticalScrollBar()->value();
    // From here on everything is drawn in content coordinates, the ones rowRect and tileBox
    // return.
    p.translate(0, -offset);
    const QRectF visible = QRectF(event->rect()).translated(0, offset).adjusted(0, -paintMargin, 0, paintMargin);
    // Rows are sorted by y: start at the first one that reaches into view.
    auto first = std::lower_bound(m_rows.begin(), m_rows.end(), visible.top(),
                                  [](const Row &r, qreal top) { return r.y + r.height < top; });
    for (auto it = first; it != m_rows.end() && it->y <= visible.bottom(); ++it) {
        const int i = int(std::distance(m_rows.begin(), it));
        const Item &item = m_items.at(i);
        const QRectF rect = rowRect(i);
        switch (item.kind) {
        case Item::Kind::Header:
            paintHeader(p, rect, item, m_hoveredRow == i && m_hoveredAdd);
            break;
        case Item::Kind::AddButton:
            paintAddButton(p, rect, m_hoveredRow == i);
            break;
        case Item::Kind::EmptyText:
            Painting::text(p, rect, item.text, OFont::callout(), oColor(OColors::inkSecondary), Qt::AlignCenter);
            break;
        case Item::Kind::Tile: {
            if (m_style.insertionGaps) {
                const bool lineShown = (m_dropCardID && *m_dropCardID == item.card.id);
                if (lineShown) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(m_lineColor);
                    p.drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width(), insertionLine), 1.5, 1.5);
                }
            }
            CardTile::State state;
            state.selected = m_selectedID && *m_selectedID == item.card.id;
            state.hovered = m_hoveredRow == i;
            // mousePressEvent asks the same function, so the publish button can be pressed only
            // where it is drawn.
            state.showsPublish = CardTile::showsPublish(item.card, !item.other);
            state.pressedPublish = m_pressRow == i && m_pressOnPublish;
            const QRectF box = tileBox(i);
            CardTile::paint(p, box, item.card, state, m_context);
            if (m_currentID && *m_currentID == item.card.id && Painting::showsFocusRing(*this))
                Painting::focusRing(p, box, CardTile::radius);
            break;
        }
        }
    }
    // A drop onto the column itself puts the card at the top: show the line there.
    if (m_style.insertionGaps && m_columnTargeted && !m_dropCardID) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_lineColor);
        p.drawRoundedRect(QRectF(contentLeft(), m_style.topInset, contentWidth(), insertionLine), 1.5, 1.5);
    }
}

// A new width changes the text wrapping and drops the cached heights; a new height alone changes
// the scroll range and how far down rows are measured.
void CardFlowView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Called whenever the scroll value changes. Rows coming near are measured before the repaint, so
// estimates are replaced before they show. The distances are ignored because the whole viewport is
// painted from the new offset.
void CardFlowView::scrollContentsBy(int, int)
{
    if (!m_laying)
        measureThrough(measureReach());
    viewport()->update();
}

void CardFlowView::setHovered(int row, bool onAdd)
{
    if (row == m_hoveredRow && onAdd == m_hoveredAdd)
        return;
    m_hoveredRow = row;
    m_hoveredAdd = onAdd;
    viewport()->update();
}

// Shows a tool tip over a header's add button only; anywhere else an open one is hidden.
bool CardFlowView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        if (row >= 0 && m_items.at(row).kind == Item::Kind::Header && !m_items.at(row).other) {
            const QRectF add = headerAddRect(rowRect(row)).translated(0, -verticalScrollBar()->value());
            if (add.contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   Painting::plainToolTip(BoardColumns::addCardHelp(m_items.at(row).stage.label)),
                                   viewport());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Starts a drag once the pointer has moved far enough from the press, and otherwise updates the
// hover. The distance is the sum of both directions: with a start distance of 10, 6 across and 4
// down is enough.
void CardFlowView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_pressPos && m_pressRow >= 0 && m_style.draggable && (event->buttons() & Qt::LeftButton)
        && (pos - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const Item item = m_items.at(m_pressRow);
        // The press is forgotten before the drag starts, and also where the item cannot be
        // dragged, so the release that follows does not count as a click.
        m_pressPos.reset();
        m_pressRow = -1;
        if (item.kind == Item::Kind::Tile && !item.other)
            startDrag(item.card);
        return;
    }
    const int row = rowAt(pos);
    bool onAdd = false;
    if (row >= 0 && m_items.at(row).kind == Item::Kind::Header && !m_items.at(row).other)
        onAdd = headerAddRect(rowRect(row)).translated(0, -verticalScrollBar()->value()).contains(pos);
    setHovered(row, onAdd);
}

void CardFlowView::leaveEvent(QEvent *event)
{
    setHovered(-1, false);
    QAbstractScrollArea::leaveEvent(event);
}

// Only remembers where the press began; the action waits for mouseReleaseEvent. Any button takes
// the focus, but only the left one starts a press.
void CardFlowView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->position();
    m_pressRow = rowAt(event->position());
    m_pressOnPublish = false;
    if (m_pressRow >= 0 && m_items.at(m_pressRow).kind == Item::Kind::Tile) {
        const Item &item = m_items.at(m_pressRow);
        const QRectF box = tileBox(m_pressRow).translated(0, -verticalScrollBar()->value());
        m_pressOnPublish = CardTile::showsPublish(item.card, !item.other)
                           && CardTile::publishRect(box).contains(event->position());
        viewport()->update();
    }
}

// Acts only if the left button is released on the row where it was pressed, so moving off a row
// cancels the click.
void CardFlowView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressRow;
    const bool onPublish = m_pressOnPublish;
    m_pressPos.reset();
    m_pressRow = -1;
    m_pressOnPublish = false;
    if (event->button() != Qt::LeftButton || pressed < 0 || rowAt(event->position()) != pressed)
        return viewport()->update();
    // A copy, because a receiver of the signals below may replace the items while the signal is
    // still being handled.
    const Item item = m_items.at(pressed);
    viewport()->update();
    switch (item.kind) {
    case Item::Kind::Tile:
        m_currentID = item.card.id;
        // The press decides between publishing and selecting: once it began on the publish button,
        // a release anywhere on the same tile publishes.
        if (onPublish)
            emit publishRequested(item.card);
        else
            emit selectRequested(item.card);
        break;
    case Item::Kind::AddButton:
        emit addRequested(item.stage.key);
        break;
    case Item::Kind::Header:
        if (!item.other
            && headerAddRect(rowRect(pressed)).translated(0, -verticalScrollBar()->value()).contains(event->position()))
            emit addRequested(item.stage.key);
        break;
    case Item::Kind::EmptyText:
        break;
    }
}

void CardFlowView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard (the menu key) the menu is the current card's, beside its tile.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (m_currentID)
            if (const std::optional<QRectF> tile = tileRect(*m_currentID))
                openTileMenu(*m_currentID, viewport()->mapToGlobal(tile->center().toPoint()));
        return;
    }
    if (const std::optional<QString> id = tileAt(event->pos()))
        openTileMenu(*id, event->globalPos());
}

QMenu *CardFlowView::openMenu() const
{
    return m_menu;
}

// Used when the next menu is built; a menu already open keeps its entries.
void CardFlowView::setMoveTargets(const QList<PipelineStage> &stages)
{
    m_moveTargets = stages;
}

// Builds the menu for one tile and returns while it is still open. Cards of the other group get
// the two open entries only, as they can be neither moved nor deleted here. An ID without a tile
// opens nothing.
void CardFlowView::openTileMenu(const QString &cardID, const QPoint &globalPos)
{
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&](const Item &item) {
        return item.kind == Item::Kind::Tile && item.card.id == cardID;
    });
    if (found == m_items.cend())
        return;
    // The entries hold copies of this item, so they still act on the right card if the list is
    // replaced while the menu is open.
    const Item item = *found;
    if (m_menu)
        m_menu->close();
    // Shown without a loop of its own, so an assistive technology that asked for it gets its
    // answer at once and can go on to the menu's entries.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    const QColor ink = oColor(OColors::ink);
    QPointer<CardFlowView> self(this);
    menu->addAction(Symbols::icon(QStringLiteral("sidebar.right"), ink), QStringLiteral("Open"), this, [self, item] {
        if (self)
            emit self->selectRequested(item.card);
    });
    menu->addAction(Symbols::icon(QStringLiteral("macwindow.badge.plus"), ink), QStringLiteral("Open in New Window"),
                    this, [self, item] {
                        if (self)
                            emit self->openWindowRequested(item.card);
                    });
    if (!item.other && !m_moveTargets.isEmpty()) {
        // What dragging the tile to another column does, for the keyboard.
        QMenu *move = menu->addMenu(Symbols::icon(QStringLiteral("arrow.right"), ink), QStringLiteral("Move to"));
        for (const PipelineStage &stage : std::as_const(m_moveTargets)) {
            if (stage.key == item.card.status)
                continue;
            move->addAction(MenuText::asTyped(stage.label), this, [self, item, key = stage.key] {
                if (self)
                    emit self->moveRequested(item.card, key);
            });
        }
        // An entry chosen through an assistive technology leaves the menus open: close them.
        connect(move, &QMenu::triggered, menu, &QMenu::close);
    }
    if (!item.other) {
        menu->addSeparator();
        menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)),
                        QStringLiteral("Delete Card"), this, [self, item] {
                            if (self)
                                emit self->deleteRequested(item.card);
                        });
    }
    connect(menu, &QMenu::triggered, menu, &QMenu::close);
    menu->popup(globalPos);
}

// The picture that follows the pointer, with 8 pixels more than the tile each way for what is
// painted around it. The size is in device pixels: a tile 240 wide at a ratio of 2 needs (240 + 8)
// * 2 = 496.
QPixmap CardFlowView::tilePixmap(const PlannerCard &card) const
{
    const qreal width = contentWidth();
    const qreal height = CardTile::height(card, width, m_context, true);
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(QSize(int(std::ceil((width + 8) * dpr)), int(std::ceil((height + 8) * dpr))));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.92);
    CardTile::State state;
    state.showsPublish = CardTile::showsPublish(card, true);
    CardTile::paint(p, QRectF(4, 2, width, height), card, state, m_context);
    return pixmap;
}

void CardFlowView::startDrag(const PlannerCard &card)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(CardTransfer{card.id}.toMimeData());
    const QPixmap pixmap = tilePixmap(card);
    drag->setPixmap(pixmap);
    // The hot spot is in logical pixels, so the device width is divided by the ratio first: 496 /
    // 2 / 2 = 124, the middle of the picture.
    drag->setHotSpot(QPoint(int(pixmap.width() / pixmap.devicePixelRatio() / 2), 18));
    setHovered(-1, false);
    // Runs until the drag ends, and events are handled meanwhile, including drops on this same
    // view, so the items may have changed when it returns. Nothing after it may rely on them.
    drag->exec(Qt::MoveAction);
}

// Accepts by content alone: data that is no card transfer is refused, and any card may hover.
// Whether a drop is taken is settled in dropEvent.
void CardFlowView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!CardTransfer::fromMimeData(event->mimeData()))
        return event->ignore();
    event->acceptProposedAction();
    emit dragOver(tileAt(event->position()));
}

void CardFlowView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!CardTransfer::fromMimeData(event->mimeData()))
        return event->ignore();
    event->acceptProposedAction();
    emit dragOver(tileAt(event->position()));
}

void CardFlowView::dragLeaveEvent(QDragLeaveEvent *)
{
    emit dragLeft();
}

// Leaves the decision to the receiver of dropped, who answers through the pointer. That points at
// a local variable, so the receiver must be connected directly and answer before it returns;
// without an answer the drop is refused. The target is a copy, since handling the drop may replace
// the items.
void CardFlowView::dropEvent(QDropEvent *event)
{
    const std::optional<CardTransfer> transfer = CardTransfer::fromMimeData(event->mimeData());
    QList<QString> ids;
    if (transfer)
        ids.append(transfer->id);
    std::optional<PlannerCard> target;
    if (const std::optional<QString> id = tileAt(event->position())) {
        for (const Item &item : std::as_const(m_items))
            if (item.kind == Item::Kind::Tile && item.card.id == *id)
                target = item.card;
    }
    bool accepted = false;
    emit dropped(ids, target, &accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Scrolls just far enough to show the current tile with 8 pixels to spare, and not at all if it is
// already in view. In a viewport of 600 at offset 0, a row from 700 to 800 gives 800 - 600 + 8 =
// 208. The scroll bar clamps values outside its range.
void CardFlowView::revealCurrent()
{
    if (!m_currentID)
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).kind == Item::Kind::Tile && m_items.at(i).card.id == *m_currentID) {
            // A tile far down is measured, with those above it, before it is scrolled to.
            measureRow(int(i));
            const QRectF r = rowRect(int(i));
            QScrollBar *bar = verticalScrollBar();
            if (r.top() < bar->value())
                bar->setValue(int(r.top()) - 8);
            else if (r.bottom() > bar->value() + viewport()->height())
                bar->setValue(int(std::ceil(r.bottom())) - viewport()->height() + 8);
            return;
        }
    }
}

void CardFlowView::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 opens the current card's menu, as the menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The positions stay empty because contextMenuEvent takes the place from the current tile
        // when the reason is the keyboard.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    // Whoever handles the key accepts it; the rest scrolls.
    event->ignore();
    emit keyPressed(event);
    if (!event->isAccepted())
        QAbstractScrollArea::keyPressEvent(event);
}

// The current card may have been set while the focus was elsewhere, so its tile is announced again
// when the view gains the focus.
void CardFlowView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_currentID)
        Accessibility::notifyPartFocused(this, tileIndex(*m_currentID));
}

void CardFlowView::rebuildParts()
{
    m_parts.clear();
    m_partIndex.clear();
    appendParts(0);
}

// Adds the accessible parts of the items from the given index on. A header makes two or three
// parts, so part and item indexes differ: a header, a tile and an add button give heading, count,
// header button, card and add, which makes the tile, item 1, part 3. Card and stage keys do not
// depend on position, so a part can be found again after a rebuild.
void CardFlowView::appendParts(int fromItem)
{
    const auto add = [this](const QString &key, int item, Part::Kind kind) {
        m_partIndex.insert(key, int(m_parts.size()));
        m_parts.append({item, kind, key});
    };
    for (int i = fromItem; i < int(m_items.size()); ++i) {
        const Item &item = m_items.at(i);
        const QString stage = item.other ? BoardColumns::otherKey().rawValue : item.stage.key.rawValue;
        switch (item.kind) {
        case Item::Kind::Tile:
            add(QStringLiteral("card:") + item.card.id, i, Part::Kind::Item);
            break;
        case Item::Kind::Header:
            add(QStringLiteral("heading:") + stage, i, Part::Kind::Item);
            add(QStringLiteral("count:") + stage, i, Part::Kind::HeaderCount);
            if (!item.other)
                add(QStringLiteral("add-header:") + stage, i, Part::Kind::HeaderAdd);
            break;
        case Item::Kind::AddButton:
            add(QStringLiteral("add:") + stage, i, Part::Kind::Item);
            break;
        case Item::Kind::EmptyText:
            add(QStringLiteral("empty:%1").arg(i), i, Part::Kind::Item);
            break;
        }
    }
}

// The part index of a card's tile, not its item index; -1 where it has none.
int CardFlowView::tileIndex(const QString &cardID) const
{
    return m_partIndex.value(QStringLiteral("card:") + cardID, -1);
}

// Turns content coordinates into those of the whole widget: first by the scroll offset, then by
// the viewport's place in it. Rounding goes outwards, so the rectangle covers all of the part.
QRect CardFlowView::partRect(const QRectF &contentRect) const
{
    const QRectF inViewport = contentRect.translated(0, -verticalScrollBar()->value());
    return inViewport.toAlignedRect().translated(viewport()->pos());
}

AccessibleElement CardFlowView::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::List;
    return self;
}

int CardFlowView::accessiblePartCount() const
{
    return int(m_parts.size());
}

int CardFlowView::accessiblePartIndex(const QString &key) const
{
    return m_partIndex.value(key, -1);
}

int CardFlowView::accessibleFocusPart() const
{
    return m_currentID ? tileIndex(*m_currentID) : -1;
}

// Describes one part from the present items and scroll position, so nothing here has to be kept up
// to date. An index out of range gives an empty element. Parts far below the view report estimated
// places.
AccessibleElement CardFlowView::accessiblePart(int index) const
{
    AccessibleElement e;
    if (index < 0 || index >= int(m_parts.size()))
        return e;
    const Part part = m_parts.at(index);
    const Item &item = m_items.at(part.item);
    const QRectF row = rowRect(part.item);
    const QString label = item.other ? QStringLiteral("Other") : item.stage.label;
    e.key = part.key;
    e.rect = partRect(row);
    e.state.offscreen = !QRectF(viewport()->rect()).intersects(row.translated(0, -verticalScrollBar()->value()));
    const QStringList press{QAccessibleActionInterface::pressAction()};
    // The count and the add button belong to the header's item, so they are answered by part kind
    // before the item kind is looked at.
    switch (part.kind) {
    case Part::Kind::HeaderCount:
        e.role = QAccessible::StaticText;
        e.name = BoardColumns::countText(item.count);
        return e;
    case Part::Kind::HeaderAdd:
        e.role = QAccessible::Button;
        e.name = BoardColumns::addCardHelp(label);
        e.rect = partRect(headerAddRect(row));
        e.actions = press;
        return e;
    case Part::Kind::Item:
        break;
    }
    switch (item.kind) {
    case Item::Kind::Header:
        e.role = QAccessible::Heading;
        e.name = label;
        break;
    case Item::Kind::AddButton:
        e.role = QAccessible::Button;
        e.name = QStringLiteral("Add card");
        e.description = BoardColumns::addCardHelp(label);
        e.actions = press;
        break;
    case Item::Kind::EmptyText:
        e.role = QAccessible::StaticText;
        e.name = item.text;
        break;
    case Item::Kind::Tile:
        e.role = QAccessible::ListItem;
        e.name = item.card.title;
        e.description = CardTile::accessibleDescription(item.card, m_context);
        e.rect = partRect(tileBox(part.item));
        e.state.focusable = true;
        e.state.selectable = true;
        e.state.selected = m_selectedID && *m_selectedID == item.card.id;
        e.state.focused = m_currentID && *m_currentID == item.card.id;
        e.state.hasPopup = true;
        e.actions = {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()};
        break;
    }
    return e;
}

// Does what a click or the context menu would. The index must be that of an existing part. On a
// tile, any action other than the menu one counts as a press; headings, counts and texts do
// nothing.
void CardFlowView::doAccessiblePartAction(int index, const QString &action)
{
    const Part part = m_parts.at(index);
    // Copied for the same reason as in mouseReleaseEvent: setCurrentID and the signals may lead to
    // a new list before the last use.
    const Item item = m_items.at(part.item);
    if (part.kind == Part::Kind::HeaderAdd || item.kind == Item::Kind::AddButton) {
        emit addRequested(item.stage.key);
        return;
    }
    if (item.kind != Item::Kind::Tile)
        return;
    if (action == QAccessibleActionInterface::showMenuAction()) {
        const QRectF tile = tileBox(part.item).translated(0, -verticalScrollBar()->value());
        openTileMenu(item.card.id, viewport()->mapToGlobal(tile.center().toPoint()));
        return;
    }
    setCurrentID(item.card.id);
    emit selectRequested(item.card);
}
