/*
 * Draws the layout sheet and the button that opens it. A switch, a drop or a confirmed reset goes
 * to the store through CardSectionsLayout, and the store's change signals lead back to rebuild(),
 * which makes the rows afresh; the rows therefore keep no state that could drift from the store.
 * Errors take a separate path through showError(), which runs a timer for each text it newly
 * shows. The store is held by a guarded pointer and may vanish while the sheet is open, so it is
 * tested before each use.
 */
#include "OlvarApp/CardInspector/CardSectionsSheet.h"

#include "OlvarCore/Rules/CardSectionRules.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarApp/CardInspector/CardSectionsLayout.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/PopoverPlacement.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// In milliseconds and shared by every sheet. A timer already running keeps the duration it started
// with.
int errorDuration = 4000;

const QString movableNote
    = QStringLiteral("Drag to reorder. Hidden sections fold into a row at the bottom of every card.");
const QString fixedNote
    = QStringLiteral("Choose what every card shows. Hidden sections fold into a row at the bottom of every card.");
} // namespace

void CardSectionsSheet::setErrorDuration(int milliseconds)
{
    errorDuration = milliseconds;
}

CardSectionsSheet::CardSectionsSheet(CardSectionsStore *store, QList<CardSection> sections, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
    , m_sections(std::move(sections))
    , m_header(InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, this))
    , m_list(new QListWidget(this))
    , m_error(InspectorStyle::label(QString(), OFont::footnote(), OColors::priorityHigh, this))
    , m_reset(new QPushButton(QStringLiteral("Reset to default"), this))
{
    setObjectName(QStringLiteral("cardSectionsSheet"));
    InspectorStyle::fill(this, OColors::paper);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(InspectorStyle::label(QStringLiteral("Card layout"), OFont::headline(), OColors::ink, this));
    m_header->setWordWrap(true);
    column->addWidget(m_header);
    m_list->setObjectName(QStringLiteral("sectionList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1);
    m_list->setDefaultDropAction(Qt::MoveAction);
    column->addWidget(m_list, 1);
    column->addWidget(InspectorStyle::label(QStringLiteral("Only you see this layout, on all your devices."),
                                            OFont::footnote(), OColors::inkSecondary, this));
    m_error->setObjectName(QStringLiteral("layoutError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_reset->setObjectName(QStringLiteral("resetLayout"));
    column->addWidget(m_reset, 0, Qt::AlignLeft);
    connect(m_reset, &QPushButton::clicked, this, &CardSectionsSheet::confirmReset);
    // A drop has already changed the list when this runs, so the new order is read back from the
    // keys that rebuild() put in each row's user data. A key that matches no section is skipped.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        if (m_moving)
            return;
        QList<CardSection> order;
        for (int row = 0; row < m_list->count(); ++row) {
            if (const std::optional<CardSection> section = fromRaw<CardSection>(m_list->item(row)->data(Qt::UserRole).toString()))
                order.append(*section);
        }
        // The list is still inside its own move here, and rebuild() clears it, so both steps wait
        // for the next turn of the event loop. The order is captured by value because the rows may
        // be different by then.
        QTimer::singleShot(0, this, [this, order] {
            if (m_store)
                CardSectionsLayout::setOrder(m_store, order);
            rebuild();
        });
    });
    // The three layout signals share one signature, so one loop can connect them. canMove is among
    // them because it decides the header text and whether rows can be dragged.
    if (store) {
        for (auto signal : {&CardSectionsStore::hiddenKeysChanged, &CardSectionsStore::orderKeysChanged,
                            &CardSectionsStore::canMoveChanged})
            connect(store, signal, this, &CardSectionsSheet::rebuild);
        connect(store, &CardSectionsStore::lastErrorChanged, this, &CardSectionsSheet::showError);
    }
    // The signals report only later changes, so the present layout and an error that was set
    // before the sheet existed are fetched once by hand.
    rebuild();
    showError();
}

// Walks the user's order and keeps the sections this sheet was given, so the sequence within
// m_sections has no effect. With sections A and C and a user order of C, B, A the result is C, A.
QList<CardSection> CardSectionsSheet::listed() const
{
    QList<CardSection> order;
    for (const CardSection section : CardSectionsLayout::orderedSections(m_store)) {
        if (m_sections.contains(section))
            order.append(section);
    }
    return order;
}

void CardSectionsSheet::rebuild()
{
    // While this is set, the rowsMoved handler ignores the list, so filling it is not taken for a
    // drop by the user. It must be reset on every way out of this method.
    m_moving = true;
    m_list->clear();
    const bool canMove = m_store && m_store->canMove();
    m_header->setText(canMove ? movableNote : fixedNote);
    m_list->setDragDropMode(canMove ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    for (const CardSection section : listed()) {
        const bool hidden = CardSectionsLayout::isHidden(m_store, section);
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, id(section));
        // Rows are never drop targets themselves, so a dragged row lands between two others and
        // not on one. Selection is left out as well.
        item->setFlags(Qt::ItemIsEnabled | (canMove ? Qt::ItemIsDragEnabled : Qt::NoItemFlags));
        auto *row = new QWidget(m_list);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(8);
        layout->addWidget(InspectorStyle::label(title(section), OFont::callout(),
                                                hidden ? OColors::inkSecondary : OColors::ink, row));
        if (hidden)
            layout->addWidget(InspectorStyle::label(QStringLiteral("Hidden"), OFont::footnote(), OColors::inkSecondary, row));
        layout->addStretch();
        auto *onOff = new QCheckBox(row);
        onOff->setObjectName(QStringLiteral("switch-") + id(section));
        onOff->setAccessibleName(title(section));
        // Set before toggled is connected; the other way round, filling in a visible section would
        // call toggle() and write to the store.
        onOff->setChecked(!hidden);
        connect(onOff, &QCheckBox::toggled, this, [this, section](bool shown) { toggle(section, shown); });
        layout->addWidget(onOff);
        row->setAccessibleName(title(section));
        // The item has no text of its own and the view does not measure the widget laid over it,
        // so the row's height has to be handed over here.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    // A reset has something to undo as soon as the store holds any order or hidden key. Without a
    // store the button stays disabled.
    const bool saved = m_store && (!m_store->orderKeys().isEmpty() || !m_store->hiddenKeys().isEmpty());
    m_reset->setEnabled(saved);
    m_moving = false;
}

void CardSectionsSheet::toggle(CardSection section, bool shown)
{
    // The switch says "shown" while the store records "hidden", hence the negation. The returned
    // task is not awaited; its outcome arrives through the store's signals.
    if (m_store)
        CardSectionsLayout::setHidden(m_store, section, !shown);
    // The switch always shows the store's state, also when the store refuses.
    QTimer::singleShot(0, this, &CardSectionsSheet::rebuild);
}

void CardSectionsSheet::moveRows(const QSet<qint64> &from, qint64 to)
{
    if (!m_store || !m_store->canMove())
        return;
    // Row numbers refer to listed(), the same sequence rebuild() draws, and not to the store's
    // full order.
    const QList<CardSection> order = CardSectionRules::moved(listed(), from, to);
    CardSectionsLayout::setOrder(m_store, order);
}

void CardSectionsSheet::confirmReset()
{
    // The store is tested when the user confirms, not when the question opens, since it can go
    // away in between.
    OAlert::confirm(this, QStringLiteral("Reset the card layout?"),
                    QStringLiteral("Every section goes back to its usual place and hidden sections show again, on all "
                                   "your devices."),
                    QStringLiteral("Reset"), OAlert::Role::Default, [this] {
                        if (m_store)
                            CardSectionsLayout::resetToDefault(m_store);
                    });
}

void CardSectionsSheet::showError()
{
    const std::optional<QString> error = m_store ? m_store->lastError() : std::nullopt;
    m_error->setVisible(error.has_value());
    // The same text reported again does not start a second timer. m_shownError is emptied when the
    // timer fires, so that the text can be shown anew afterwards.
    if (!error || *error == m_shownError)
        return;
    m_shownError = *error;
    m_error->setText(*error);
    const QString shown = *error;
    QPointer<CardSectionsStore> store = m_store;
    // Example with 4000 ms: text A appears at 0 and text B at 2000. At 4000 A's timer finds B in
    // the store and leaves it; B's own timer clears it at 6000. The sheet is the timer's context,
    // so nothing runs once it is destroyed.
    QTimer::singleShot(errorDuration, this, [this, store, shown] {
        // Only the text this timer showed is cleared; a newer one keeps its own time.
        CardSectionsLayout::clearError(store, shown);
        m_shownError.clear();
        showError();
    });
}

// MARK: CustomizeCardButton

CustomizeCardButton::CustomizeCardButton(CardSectionsStore *store, QList<CardSection> sections, QWidget *parent)
    : QAbstractButton(parent)
    , m_store(store)
    , m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("customizeCard"));
    setText(QStringLiteral("Customize card"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The button takes the full width of its column; paintEvent() centres the icon and text within
    // it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(QStringLiteral("Move and hide the sections of every card"));
    connect(this, &QAbstractButton::clicked, this, &CustomizeCardButton::openSheet);
}

QSize CustomizeCardButton::sizeHint() const
{
    const QSizeF text = Painting::textSize(OFont::footnote(), this->text());
    // The 6 is the gap between icon and text and must match the one in paintEvent().
    return QSizeF(text.width() + Symbols::boxSize(13) + 6, text.height() + 8).toSize();
}

void CustomizeCardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = oColor(OColors::inkSecondary);
    const QSizeF text = Painting::textSize(OFont::footnote(), this->text());
    const qreal icon = Symbols::boxSize(13);
    // Centres icon, gap and text as one block. With a width of 200, a text of 84 and an icon of
    // 16, x is 47 and the text starts at 69; the focus ring then runs from 43 to 157, 4 beyond the
    // block on either side.
    const qreal x = (width() - text.width() - icon - 6) / 2;
    Symbols::paint(painter, QRectF(x, height() / 2.0 - icon / 2, icon, icon), QStringLiteral("slider.horizontal.3"), ink);
    Painting::text(painter, QRectF(x + icon + 6, 0, text.width() + 1, height()), this->text(), OFont::footnote(), ink);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(x - 4, 1, text.width() + icon + 14, height() - 2), 8);
}

void CustomizeCardButton::openSheet()
{
    // The sheet is made on the first click and reused after that, as its connections to the store
    // keep it current while closed. The popup flag turns it into a window of its own, though the
    // button remains its parent and destroys it.
    if (!m_sheet) {
        m_sheet = new CardSectionsSheet(m_store, m_sections, this);
        m_sheet->setWindowFlags(Qt::Popup);
        m_sheet->setFrameShape(QFrame::StyledPanel);
        m_sheet->setFixedSize(340, 500);
    }
    PopoverPlacement::show(m_sheet, this);
}
