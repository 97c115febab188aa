/*
 * Shows one checklist item as a tick box, a title that gives way to a text field while it is
 * edited, and controls that appear on hover. New inputs pass through setInputs to refresh, which
 * brings the parts in line; clicks, keys, menu entries and drops leave through the callbacks given
 * at construction, and the row does not change its item itself. The controls and the field are
 * made on first need, so code that wants them goes through makeControls or field. An edit starts
 * in beginEditing and ends in commitEdit or cancelEdit, with m_editing telling which state the row
 * is in.
 */
#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarUI/Theme/ColorFade.h"

#include "OlvarApp/Checklist/ChecklistDragHandle.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarUI/Components/ChecklistCheckbox.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QHash>
#include <QMimeData>
#include <QPainter>

namespace {

// These add up to the frame of the controls: 26 + 2 + 26 = 54 wide with the handle, 26 without it.
constexpr int handleWidth = 26;
constexpr int removeWidth = 26;
constexpr int controlsHeight = 26;
constexpr int controlsSpacing = 2;

// The tick box of a row, 20 across inside a 28 square that takes the whole click.
class TickButton : public QAbstractButton
{
public:
    explicit TickButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        // A click on the box leaves the focus where it was; from the keyboard the row itself
        // ticks, with Space.
        setFocusPolicy(Qt::NoFocus);
    }

    void setTicked(bool ticked)
    {
        m_ticked = ticked;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.6);
        ChecklistCheckbox::paint(painter, QRectF(4, 4, 20, 20), m_ticked ? 1.0 : 0.0);
    }

private:
    bool m_ticked = false;
};

// The title: a wrapping label that remembers its height for the widths it was asked about. A list
// is laid out several times while it shows, and a plain label shapes its text again each time.
class TitleLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setTitle(const QString &title)
    {
        if (text() == title)
            return;
        // The remembered heights belong to the old text and must be gone before a layout asks
        // about the new one.
        m_heights.clear();
        setText(title);
    }
    // Answers from the cache, which has one entry per width. It is emptied once it holds more than
    // eight, so a window being resized cannot make it grow without end: the tenth different width
    // clears the nine before it.
    int heightForWidth(int width) const override
    {
        if (const auto known = m_heights.constFind(width); known != m_heights.cend())
            return *known;
        if (m_heights.size() > 8)
            m_heights.clear();
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
            // A tick only strikes the title through: the same glyphs on the same lines, painted
            // again but not measured again, so the list is not laid out again.
            if (m_measuredFont && sameMeasure(*m_measuredFont, font())) {
                m_measuredFont = font();
                update();
                // Returning here keeps the event from QLabel, whose own handling would ask for a
                // new layout.
                return true;
            }
            m_measuredFont = font();
            m_heights.clear();
            break;
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Polish:
            m_heights.clear();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    // Takes both fonts by value so the strike-out can be levelled before comparing: plain and
    // struck callout count as equal, while another size or family does not.
    static bool sameMeasure(QFont a, QFont b)
    {
        a.setStrikeOut(false);
        b.setStrikeOut(false);
        return a == b;
    }

    mutable QHash<int, int> m_heights;
    // Empty until the first font change, which therefore takes the full path and drops the cached
    // heights.
    std::optional<QFont> m_measuredFont;
};

} // namespace

ChecklistRow::ChecklistRow(Inputs inputs, Actions actions, DropTarget dropTarget, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
    , m_dropTarget(std::move(dropTarget))
    , m_tick(new TickButton(this))
    , m_title(new TitleLabel(this))
    , m_controls(new QWidget(this))
{
    setObjectName(QStringLiteral("checklistRow"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(8);
    row->addWidget(m_tick, 0, Qt::AlignTop);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setCursor(Qt::IBeamCursor);
    m_title->setContentsMargins(0, 4, 0, 4);
    // Through this filter the row sees clicks on the title and font changes that come from
    // outside.
    m_title->installEventFilter(this);
    row->addWidget(m_title, 1);
    row->addWidget(m_controls, 0, Qt::AlignTop);

    connect(m_tick, &QAbstractButton::clicked, this, [this] {
        if (m_actions.toggle)
            m_actions.toggle();
    });
    // The title's ink depends on the tick, so it follows the appearance here rather than through
    // a fixed colour of its own.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        // The tick has not changed, so refreshTitleLook would return early and keep the old
        // colours unless the remembered look is dropped first.
        m_titleLook.reset();
        refreshTitleLook();
    });
    refresh();
}

// Makes the controls if the pointer has not yet reached the row, so the result is not null;
// removeButton does the same.
QWidget *ChecklistRow::dragHandle()
{
    makeControls();
    return m_handle;
}

QAbstractButton *ChecklistRow::removeButton()
{
    makeControls();
    return m_remove;
}

void ChecklistRow::makeControls()
{
    // Made on the first hover: a long list shows many rows and the pointer reaches few of them.
    // Until then the empty frame holds their place, so the title wraps the same either way.
    if (m_handle)
        return;
    // The lambda reads m_inputs when a drag starts, so the handle needs no update when the item
    // changes.
    m_handle = new ChecklistDragHandle(
        [this] { return ChecklistDragHandle::Payload{m_inputs.item.id, m_inputs.item.title}; }, m_controls);
    m_remove = new OSymbolButton(symbolLook(QStringLiteral("xmark"), 13, OColors::inkTertiary, QSizeF(26, 26)),
                                 m_controls);
    m_remove->setFocusPolicy(Qt::NoFocus);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(controlsSpacing);
    controls->addWidget(m_handle);
    controls->addWidget(m_remove);
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_actions.remove)
            m_actions.remove();
    });
    // While there were no controls, refresh had nothing to name or hide here, so that is caught up
    // on now.
    refreshControlNames();
}

void ChecklistRow::refreshControlNames()
{
    if (!m_remove)
        return;
    const QString name = QStringLiteral("Remove ") + m_inputs.item.title;
    if (m_remove->accessibleName() != name) {
        m_remove->setAccessibleName(name);
        m_remove->setToolTip(Painting::plainToolTip(name));
    }
    // Has to follow the same flag as the frame's width in refresh, or the handle would be squeezed
    // into a frame sized for the remove button alone.
    m_handle->setVisible(m_inputs.canReorder);
}

GrowingTextEdit *ChecklistRow::field()
{
    // Made on the first edit: a text editor per row would make a long list slow to show.
    if (m_field)
        return m_field;
    m_field = new GrowingTextEdit(1, 6, false, this);
    m_field->setFont(OFont::callout());
    m_field->setPlaceholder(QStringLiteral("Item"));
    m_field->setAccessibleName(QStringLiteral("Item"));
    m_field->setContentsMargins(0, 4, 0, 4);
    m_field->hide();
    m_field->installEventFilter(this);
    // Sits right after the title with the same stretch, so whichever of the two is shown takes the
    // same place. The cast relies on the constructor having set a QHBoxLayout.
    static_cast<QHBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_title) + 1, m_field, 1);
    setTabOrder(this, m_field);
    connect(m_field, &QTextEdit::textChanged, this, &ChecklistRow::fieldChanged);
    return m_field;
}

void ChecklistRow::refreshTitleLook()
{
    // Set only when the tick changed it: each font or palette change lays the row out again.
    const bool done = m_inputs.item.isDone;
    // An empty m_titleLook equals neither true nor false, so the first call and the one after an
    // appearance change both go on to set the look.
    if (m_titleLook == done)
        return;
    m_titleLook = done;
    QFont font = OFont::callout();
    font.setStrikeOut(done);
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    const QColor ink = oColor(done ? OColors::inkTertiary : OColors::ink);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    m_title->setPalette(palette);
}

void ChecklistRow::setInputs(Inputs inputs)
{
    // Equal inputs end here without touching a widget. A field added to Inputs has to join this
    // comparison, or a change in it alone would not reach the row.
    if (inputs.item == m_inputs.item && inputs.canEdit == m_inputs.canEdit && inputs.canReorder == m_inputs.canReorder
        && inputs.isFirst == m_inputs.isFirst && inputs.isLast == m_inputs.isLast
        && inputs.doneByName == m_inputs.doneByName)
        return;
    m_inputs = std::move(inputs);
    // Losing the right to edit drops an open edit and its typed text without a rename. Any other
    // change leaves the edit open: the field keeps what was typed while the hidden title below it
    // is renewed.
    if (!m_inputs.canEdit && m_editing)
        cancelEdit();
    refresh();
}

void ChecklistRow::setDropIndicator(bool shown)
{
    if (shown == m_dropIndicator)
        return;
    m_dropIndicator = shown;
    update();
}

// Brings the parts in line with m_inputs. It runs at construction, after changed inputs and on a
// palette change, so it has to be harmless to repeat.
void ChecklistRow::refresh()
{
    const ChecklistItem &item = m_inputs.item;
    static_cast<TickButton *>(m_tick)->setTicked(item.isDone);
    m_tick->setEnabled(m_inputs.canEdit);
    // A given doneByName takes the place of the hint about what a click would do.
    m_tick->setToolTip(Painting::plainToolTip(
        m_inputs.doneByName.value_or(item.isDone ? QStringLiteral("Untick") : QStringLiteral("Tick"))));
    // Each new name is announced to the accessibility layer, which is not free: only a change is.
    const QString name = (item.isDone ? QStringLiteral("Ticked: ") : QStringLiteral("Not ticked: ")) + item.title;
    if (m_tick->accessibleName() != name) {
        m_tick->setAccessibleName(name);
        setAccessibleName(name);
    }
    static_cast<TitleLabel *>(m_title)->setTitle(item.title);
    refreshTitleLook();
    m_title->setCursor(m_inputs.canEdit ? Qt::IBeamCursor : Qt::ArrowCursor);
    // The frame keeps the controls' width, with the handle only where rows move.
    m_controls->setFixedSize((m_inputs.canReorder ? handleWidth + controlsSpacing : 0) + removeWidth, controlsHeight);
    refreshControlNames();
    refreshControls();
    update();
}

// Two questions are kept apart here. Whether the row can offer controls decides if their frame
// holds its place, and hovering decides if they are seen, so the title does not wrap anew as the
// pointer comes and goes. During an edit, or without the right to edit, the place is given up and
// the text gets the width.
void ChecklistRow::refreshControls()
{
    const bool present = m_inputs.canEdit && !m_editing;
    QSizePolicy policy = m_controls->sizePolicy();
    // A new policy lays the row out again even when it is the same one.
    if (policy.retainSizeWhenHidden() != present) {
        policy.setRetainSizeWhenHidden(present);
        m_controls->setSizePolicy(policy);
    }
    if (present && m_hovering)
        makeControls();
    m_controls->setVisible(present && m_hovering);
}

void ChecklistRow::beginEditing()
{
    if (!m_inputs.canEdit || m_editing)
        return;
    GrowingTextEdit *edit = field();
    {
        const QSignalBlocker quiet(edit);
        edit->setPlainText(m_inputs.item.title);
    }
    // Set only after the title is loaded: fieldChanged ignores changes outside an edit, so the
    // loaded text is not taken for typing.
    m_editing = true;
    m_title->hide();
    m_field->show();
    refreshControls();
    // Comes after show, as a hidden field cannot hold the focus. Losing that focus later is what
    // commits the edit.
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->moveCursor(QTextCursor::End);
}

void ChecklistRow::commitEdit()
{
    if (!m_editing)
        return;
    const QString typed = m_field->toPlainText();
    // The edit is closed before the callback runs, so if the rename leads straight back to
    // setInputs, the row is no longer editing.
    endEditing();
    // Both sides are compared in normalized form, so opening a title and leaving it as it was
    // sends no rename. What goes out is the text as typed, and what an emptied field means is left
    // to the callback.
    if (ChecklistRules::normalizeTitle(typed) == m_inputs.item.title)
        return;
    if (m_actions.rename)
        m_actions.rename(typed);
}

void ChecklistRow::cancelEdit()
{
    if (!m_editing)
        return;
    endEditing();
}

void ChecklistRow::endEditing()
{
    // Cleared first: hiding the focused field loses its focus, which must not commit again.
    m_editing = false;
    // Asked before hide, which takes the focus away. Only a field that still had it passes it on
    // to the row, as after Escape; when the user has moved to another widget, the focus stays
    // there.
    const bool hadFocus = m_field->hasFocus();
    m_field->hide();
    m_title->show();
    refreshControls();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

// Keeps a title to one line: a line break, typed or pasted, is taken out and ends the edit with a
// commit.
void ChecklistRow::fieldChanged()
{
    if (!m_editing)
        return;
    const QString text = m_field->toPlainText();
    if (!ChecklistSectionRules::hasLineBreak(text))
        return;
    {
        // Without this the replaced text would call the same slot again from within itself.
        const QSignalBlocker quiet(m_field);
        m_field->setPlainText(ChecklistSectionRules::withoutLineBreaks(text));
    }
    commitEdit();
}

void ChecklistRow::copyText() const
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_inputs.item.title);
}

// The entries are a snapshot of the inputs at this moment, so a menu is built anew for each
// opening. Without the right to edit, what remains is the disabled doneByName line, if there is
// one, and the copy entry.
QMenu *ChecklistRow::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto icon = [](const char *symbol) { return Symbols::icon(QLatin1StringView(symbol), oColor(OColors::ink)); };
    if (m_inputs.doneByName)
        menu->addAction(MenuText::asTyped(*m_inputs.doneByName))->setEnabled(false);
    // The parent may be a widget that outlives the row, so the entries reach the row through a
    // guarded pointer.
    const QPointer<ChecklistRow> self(this);
    if (m_inputs.canEdit) {
        const bool done = m_inputs.item.isDone;
        menu->addAction(icon(done ? "circle" : "checkmark.circle"),
                        done ? QStringLiteral("Untick") : QStringLiteral("Tick"), this, [self] {
                            if (self && self->m_actions.toggle)
                                self->m_actions.toggle();
                        });
        menu->addAction(icon("pencil"), QStringLiteral("Rename"), this, &ChecklistRow::beginEditing);
        // The move callback gets a step, -1 for up and 1 for down. The first row's step up and the
        // last row's step down are disabled, since they would leave the list.
        if (m_inputs.canReorder) {
            menu->addAction(icon("arrow.up"), QStringLiteral("Move up"), this, [self] {
                    if (self && self->m_actions.move)
                        self->m_actions.move(-1);
                })->setEnabled(!m_inputs.isFirst);
            menu->addAction(icon("arrow.down"), QStringLiteral("Move down"), this, [self] {
                    if (self && self->m_actions.move)
                        self->m_actions.move(1);
                })->setEnabled(!m_inputs.isLast);
        }
        menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)), QStringLiteral("Remove"),
                        this, [self] {
                            if (self && self->m_actions.remove)
                                self->m_actions.remove();
                        });
    }
    menu->addAction(icon("doc.on.doc"), QStringLiteral("Copy text"), this, &ChecklistRow::copyText);
    return menu;
}

// Paints from back to front: the hover fill, the focus ring, then the drop line, 2 high along the
// top edge, so the line stays visible over the others.
void ChecklistRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (m_hovering && m_inputs.canEdit)
        Painting::roundedRect(painter, box, 8, faded(oColor(OColors::hairline), 0.5));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box.adjusted(1, 1, -1, -1), 8);
    if (m_dropIndicator)
        Painting::capsule(painter, QRectF(0, 0, box.width(), 2), faded(oColor(OColors::ink), 0.5));
}

void ChecklistRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Set before refreshControls, which reads it and makes the controls on the first entry.
    m_hovering = true;
    refreshControls();
    update();
}

void ChecklistRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    refreshControls();
    update();
}

void ChecklistRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // Needs no check here, as beginEditing tests canEdit itself; the toggle callback has no
        // such test in this class, so Space brings its own.
        beginEditing();
        return;
    case Qt::Key_Space:
        if (m_inputs.canEdit && m_actions.toggle)
            m_actions.toggle();
        // Space counts as handled even when the row cannot be edited, so it does not go on to the
        // parent widget.
        return;
    case Qt::Key_Menu: {
        QMenu *menu = buildMenu(this);
        // popup returns at once, so the menu has to delete itself when it closes; otherwise each
        // opening would leave another child on the row.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(8, height())));
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void ChecklistRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu belongs to the item, not to the hover controls beside it.
    if (m_controls->isVisible() && m_controls->geometry().contains(event->pos()))
        return;
    QMenu *menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ChecklistRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus ring is part of the row's own painting, so gaining or losing the focus needs a
    // repaint.
    update();
}

void ChecklistRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Gives the dragged text, or nothing when the data has none. Text dragged from elsewhere looks the
// same as a line's id, so the accepts callback has to tell them apart.
std::optional<QString> ChecklistRow::payload(const QMimeData *mime)
{
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

void ChecklistRow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasText())
        return;
    if (m_dropTarget.track)
        m_dropTarget.track(m_inputs.item.id, true);
    // Accepted for text of any kind, even if this row will refuse it, because Qt sends move events
    // only to a widget that accepted the entry. The real answer is given in dragMoveEvent.
    event->acceptProposedAction();
}

void ChecklistRow::dragMoveEvent(QDragMoveEvent *event)
{
    const bool accepted = m_dropTarget.accepts && m_dropTarget.accepts(payload(event->mimeData()), m_inputs.item.id);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChecklistRow::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    if (m_dropTarget.track)
        m_dropTarget.track(m_inputs.item.id, false);
}

void ChecklistRow::dropEvent(QDropEvent *event)
{
    const std::optional<QString> text = payload(event->mimeData());
    // A copy, so the id stays as it was while the callbacks run, even if one of them gives the row
    // new inputs.
    const QString rowID = m_inputs.item.id;
    // A drop brings no leave event, so the tracking begun in dragEnterEvent ends here, ahead of
    // the check, so that a refused drop clears it too.
    if (m_dropTarget.track)
        m_dropTarget.track(rowID, false);
    if (!m_dropTarget.accepts || !m_dropTarget.accepts(text, rowID)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The text is present by now: a drag without any is not accepted on entry and so cannot be
    // dropped here.
    if (m_dropTarget.drop)
        m_dropTarget.drop(*text, rowID);
}

bool ChecklistRow::eventFilter(QObject *watched, QEvent *event)
{
    // The application's style sheet is set again with each appearance and resets label fonts.
    if (watched == m_title && event->type() == QEvent::FontChange
        && m_title->font().strikeOut() != m_inputs.item.isDone) {
        QFont font = OFont::callout();
        font.setStrikeOut(m_inputs.item.isDone);
        // This sends another FontChange through the filter, but by then the strike-out matches the
        // tick, so it passes on and the nesting stops.
        m_title->setFont(font);
        return false;
    }
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        beginEditing();
        // The click is used up only where it could start an edit; otherwise the label gets it as
        // usual.
        return m_inputs.canEdit;
    }
    if (watched == m_field) {
        const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (escape && event->type() == QEvent::ShortcutOverride) {
            // Qt asks with this event before it treats a key as a shortcut. Accepting it makes
            // Escape arrive as a key press, which cancels the edit, instead of setting off a
            // shortcut elsewhere in the window.
            event->accept();
            return true;
        }
        if (escape) {
            cancelEdit();
            return true;
        }
        // Tab, a click elsewhere or a switch to another window all commit this way. The event
        // still goes on to the field, which needs it to stop its cursor.
        if (event->type() == QEvent::FocusOut)
            commitEdit();
    }
    return QWidget::eventFilter(watched, event);
}

void ChecklistRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // refresh sets the title's palette but not the row's own, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}
