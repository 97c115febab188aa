/*
 * Edits the active board's stages in a list that can be reordered by dragging, with further sheets
 * opened over it to add, rename or delete a stage. Changes run in a circle: a control, a drag or a
 * sheet's signal starts a store call through send(), nobody waits for the result, and the store's
 * change signals lead to rebuild(), which makes the rows anew. m_shownKeys holds the order last
 * shown or sent, which lets rowsMoved() tell a real reorder from none. The new and rename sheets
 * know no store; they check the name, close, and signal what was entered.
 */
#include "OlvarApp/Boards/PipelineEditorSheet.h"

#include "OlvarApp/Boards/DeleteStageSheet.h"
#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Boards/StageEditing.h"

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Starts a store call without waiting for it; the list follows the store.
void send(QPointer<BoardsStore> store, std::function<QCoro::Task<void>(BoardsStore *)> call)
{
    // The lambda is a coroutine and so has no captures: store and call are parameters, which move
    // into the coroutine frame and last until the call is done. Captures would live in the lambda
    // object, which is gone when this statement ends. A QCoro task starts at once and runs on
    // after its Task object is dropped.
    [](QPointer<BoardsStore> store, std::function<QCoro::Task<void>(BoardsStore *)> call) -> QCoro::Task<void> {
        if (store)
            co_await call(store.data());
    }(std::move(store), std::move(call));
}

// A circle of a colour, or a symbol on a circle: the faces of the row menus and the sheet's choices.
class RoundChoice : public QToolButton
{
public:
    // The button is 4 larger than its circle, which leaves 2 on each side for the ring and the
    // focus ring: a diameter of 26 makes a button of 30.
    RoundChoice(qreal diameter, QWidget *parent)
        : QToolButton(parent)
        , m_diameter(diameter)
    {
        setFixedSize(int(diameter) + 4, int(diameter) + 4);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }
    void setCircle(QColor fill, QColor ring, qreal ringWidth)
    {
        m_fill = fill;
        m_ring = ring;
        m_ringWidth = ringWidth;
        update();
    }
    void setSymbol(QString symbol, QColor tint, qreal size)
    {
        m_symbol = std::move(symbol);
        m_tint = tint;
        m_symbolSize = size;
        update();
    }

protected:
    // Replaces the style's drawing altogether, so the focus ring has to be painted here too. A
    // circle without a valid fill is skipped along with its ring; the rows' icon button relies on
    // that and shows a bare symbol.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter, m_diameter);
        if (m_fill.isValid())
            Painting::roundedRect(p, circle, m_diameter / 2, m_fill, m_ring, m_ringWidth);
        if (!m_symbol.isEmpty())
            Symbols::paint(p,
                           QRectF(circle.center().x() - m_symbolSize / 2, circle.center().y() - m_symbolSize / 2,
                                  m_symbolSize, m_symbolSize),
                           m_symbol, m_tint);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(p, circle, m_diameter / 2);
    }

private:
    qreal m_diameter;
    QColor m_fill;
    QColor m_ring;
    qreal m_ringWidth = 0;
    QString m_symbol;
    QColor m_tint;
    qreal m_symbolSize = 14;
};

// One size for the rename, visibility and delete buttons, so that they match across a row.
OSymbolButton *plainSymbol(const QString &symbol, const ODynamicColor &tint, const QString &help, QWidget *parent)
{
    return SheetLook::symbolButton(symbol, 15, tint, 24, help, parent);
}

// A key that names no preset gets the secondary ink colour instead of an invalid one.
QColor presetColor(const QString &key)
{
    return PipelineStage::colorForKey(key).value_or(oColor(OColors::inkSecondary));
}

// The stretch pushes both buttons to the right, with the primary one last. The returned layout has
// no parent yet; the caller must add it to one.
QHBoxLayout *buttonRow(QAbstractButton *secondary, QAbstractButton *primary)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    secondary->setMinimumWidth(96);
    primary->setMinimumWidth(96);
    row->addWidget(secondary);
    row->addWidget(primary);
    return row;
}

} // namespace

PipelineEditorSheet::PipelineEditorSheet(BoardsStore *store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Pipeline stages"));
    SheetPresenter::attach(this);
    setFixedSize(460, 540);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addLayout(SheetLook::titleRow(this, QStringLiteral("Pipeline stages"), QMargins(16, 16, 16, 16)));

    m_list->setMinimumHeight(320);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(2);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->setAccessibleName(QStringLiteral("Stages"));
    // Queued, so that the list has finished its drop before the slot runs: the store call may lead
    // to rebuild(), which clears the very list that is being rearranged.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this, &PipelineEditorSheet::rowsMoved,
            Qt::QueuedConnection);
    column->addWidget(m_list, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    auto *add = new OButton(OButton::Style::Primary, QStringLiteral("Add stage"), this);
    add->setMaximumWidth(160);
    connect(add, &QAbstractButton::clicked, this, &PipelineEditorSheet::openNewStage);
    footer->addWidget(add);
    footer->addStretch(1);
    auto *hint = SheetLook::label(QStringLiteral("Drag to reorder. Built-in stages can be hidden but not deleted."),
                                  OFont::caption(), OColors::inkTertiary, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(hint, 1);
    column->addLayout(footer);

    // The rows come from the active board's pipeline, so a switch to another board calls for new
    // rows just as a change in the boards does.
    connect(store, &BoardsStore::boardsChanged, this, &PipelineEditorSheet::rebuild);
    connect(store, &BoardsStore::activeBoardIDChanged, this, &PipelineEditorSheet::rebuild);
    // The rows and their menus take their colours when made: made again in a new appearance.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &PipelineEditorSheet::rebuild);
    // The signals above tell only of later changes, so the first rows are made by hand.
    rebuild();
}

void PipelineEditorSheet::rebuild()
{
    if (!m_store)
        return;
    // Clearing the list loses the scroll position, so it is read first and put back once the rows
    // are in; the bar holds it to its range if the list has become shorter.
    const int scroll = m_list->verticalScrollBar()->value();
    m_list->clear();
    m_shownKeys.clear();
    for (const PipelineStageOverride &stage : m_store->activePipeline()) {
        auto *item = new QListWidgetItem(m_list);
        // rowsMoved() reads the key back from here, so the item carries its stage with it when
        // dragged.
        item->setData(Qt::UserRole, stage.key.rawValue);
        // The row is drawn by its widget; the item still needs a name to be read by.
        item->setData(Qt::AccessibleTextRole, PipelineStage::resolving(stage).label);
        // Without ItemIsDropEnabled a dragged row can land between rows but not on top of one,
        // where it would replace that row's data.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget *row = makeRow(stage);
        // Only the height counts here; the list lays its rows out across its own width.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        m_list->setItemWidget(item, row);
        m_shownKeys.append(stage.key);
    }
    m_list->verticalScrollBar()->setValue(scroll);
}

// Builds the widget for one stage from its resolved look, with a dimmer name when the stage is
// hidden. No control changes the row itself: each starts a store call or opens a sheet, and the
// new look comes with the next rebuild().
QWidget *PipelineEditorSheet::makeRow(const PipelineStageOverride &stage)
{
    const PipelineStage shown = PipelineStage::resolving(stage);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(12);
    auto *symbol = new QLabel(row);
    symbol->setFixedWidth(22);
    symbol->setPixmap(Symbols::pixmap(shown.symbol, 14, shown.color, devicePixelRatioF()));
    layout->addWidget(symbol);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(
        SheetLook::label(shown.label, OFont::callout(), stage.visible ? OColors::ink : OColors::inkTertiary, row));
    text->addWidget(SheetLook::label(stage.isBuiltin() ? QStringLiteral("Built-in") : QStringLiteral("Custom"),
                                     OFont::caption(), OColors::inkTertiary, row));
    layout->addLayout(text);
    layout->addStretch(1);

    // Copies for the handlers, which run long after this call: the stage reference is only sure to
    // last until the row is made, and the QPointer turns null if the store is destroyed first.
    const CardStatus key = stage.key;
    QPointer<BoardsStore> store = m_store;

    auto *colour = new RoundChoice(16, row);
    colour->setCircle(shown.color, oColor(OColors::hairline), 1);
    // The button has no action of its own, so a plain click opens the menu.
    colour->setPopupMode(QToolButton::InstantPopup);
    colour->setToolTip(QStringLiteral("Color"));
    auto *colourMenu = new QMenu(colour);
    for (const auto &[presetKey, presetLabel] : PipelineStage::colorPresets()) {
        // The stage's present colour shows a check mark in ink in place of its coloured disc. If
        // its key matches no preset, no entry is checked.
        const bool current = presetKey == stage.colorKey;
        QAction *action
            = colourMenu->addAction(Symbols::icon(current ? QStringLiteral("checkmark") : QStringLiteral("circle.fill"),
                                                  current ? oColor(OColors::ink) : presetColor(presetKey)),
                                    MenuText::asTyped(presetLabel));
        const QString chosen = presetKey;
        connect(action, &QAction::triggered, this, [store, key, chosen] {
            send(store, [key, chosen](BoardsStore *s) { return s->recolorStage(key, chosen); });
        });
    }
    colour->setMenu(colourMenu);
    layout->addWidget(colour);

    auto *icon = new RoundChoice(20, row);
    // The star is the same on every row; the stage's own icon is the symbol at the row's left end.
    icon->setSymbol(QStringLiteral("star"), oColor(OColors::inkSecondary), 12);
    icon->setPopupMode(QToolButton::InstantPopup);
    icon->setToolTip(QStringLiteral("Icon"));
    auto *iconMenu = new QMenu(icon);
    for (const auto &[name, symbolName] : PipelineStage::iconChoices()) {
        QAction *action = iconMenu->addAction(Symbols::icon(symbolName, oColor(OColors::ink)), name);
        // The store is given the choice's name, not the symbol drawn beside it in the menu.
        const QString chosen = name;
        connect(action, &QAction::triggered, this, [store, key, chosen] {
            send(store, [key, chosen](BoardsStore *s) { return s->setStageIcon(key, chosen); });
        });
    }
    icon->setMenu(iconMenu);
    layout->addWidget(icon);

    auto *rename = plainSymbol(QStringLiteral("pencil"), OColors::inkSecondary, QStringLiteral("Rename"), row);
    connect(rename, &QAbstractButton::clicked, this, [this, stage] { openRename(stage); });
    layout->addWidget(rename);

    // The handler sends the opposite of the state the row was drawn with: a visible stage shows
    // the open eye, offers Hide and sends false. The rebuild that follows makes a button with the
    // new state.
    const bool visible = stage.visible;
    auto *eye = plainSymbol(visible ? QStringLiteral("eye") : QStringLiteral("eye.slash"), OColors::inkSecondary,
                            visible ? QStringLiteral("Hide") : QStringLiteral("Show"), row);
    connect(eye, &QAbstractButton::clicked, this, [store, key, visible] {
        send(store, [key, visible](BoardsStore *s) { return s->setStageVisible(key, !visible); });
    });
    layout->addWidget(eye);

    // Built-in stages cannot be deleted; their rows keep the button's room so that every row's
    // controls line up in the same columns.
    auto *remove = plainSymbol(QStringLiteral("trash"), OColors::priorityHigh, QStringLiteral("Delete"), row);
    connect(remove, &QAbstractButton::clicked, this, [this, stage] { openDelete(stage); });
    layout->addWidget(remove);
    if (stage.isBuiltin()) {
        QSizePolicy keepRoom = remove->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        remove->setSizePolicy(keepRoom);
        remove->hide();
    }
    return row;
}

void PipelineEditorSheet::rowsMoved()
{
    // The list already shows the new order; read it back and send it whole.
    QList<CardStatus> keys;
    for (int i = 0; i < m_list->count(); ++i)
        keys.append(CardStatus(m_list->item(i)->data(Qt::UserRole).toString()));
    // A row dropped back in its old place leaves the keys equal, and nothing is sent.
    if (keys == m_shownKeys)
        return;
    // Noted before the store answers, so the same order is not sent twice: after A, B, C becomes
    // C, A, B, a second notice finds C, A, B already here and stops.
    m_shownKeys = keys;
    send(m_store, [keys](BoardsStore *s) { return s->reorderStages(keys); });
}

// Reorders without a drag. It starts from the store's order rather than the list's and leaves
// m_shownKeys alone, since the rows follow through rebuild().
void PipelineEditorSheet::reorder(const QSet<int> &offsets, int destination)
{
    if (!m_store)
        return;
    QList<CardStatus> keys;
    for (const PipelineStageOverride &stage : m_store->activePipeline())
        keys.append(stage.key);
    const QList<CardStatus> order = StageEditing::moved(keys, offsets, destination);
    send(m_store, [order](BoardsStore *s) { return s->reorderStages(order); });
}

// Keeps to one sheet at a time by rejecting an earlier one first. The new sheet deletes itself on
// closing, and open() returns at once, so callers connect to its signals beforehand and get the
// result through them.
void PipelineEditorSheet::present(QDialog *sheet)
{
    if (m_sheet)
        m_sheet->done(QDialog::Rejected);
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// The sheet only gathers the label, colour key and icon name; the store call is made here, when
// its signal arrives.
void PipelineEditorSheet::openNewStage()
{
    auto *sheet = new NewStageSheet(this);
    QPointer<BoardsStore> store = m_store;
    connect(sheet, &NewStageSheet::addRequested, this,
            [store](const QString &label, const QString &colorKey, const QString &iconName) {
                send(store,
                     [label, colorKey, iconName](BoardsStore *s) { return s->addStage(label, colorKey, iconName); });
            });
    present(sheet);
}

void PipelineEditorSheet::openRename(const PipelineStageOverride &stage)
{
    auto *sheet = new RenameStageSheet(stage.label, this);
    QPointer<BoardsStore> store = m_store;
    // The key identifies the stage, so the new name reaches the right one even if the order
    // changed while the sheet was open.
    const CardStatus key = stage.key;
    connect(sheet, &RenameStageSheet::saveRequested, this, [store, key](const QString &label) {
        send(store, [key, label](BoardsStore *s) { return s->renameStage(key, label); });
    });
    present(sheet);
}

void PipelineEditorSheet::openDelete(const PipelineStageOverride &stage)
{
    // The delete sheet is handed the store itself, unlike the other two, so the store must still
    // exist here.
    if (!m_store)
        return;
    present(new DeleteStageSheet(m_store, stage, this));
}

NewStageSheet::NewStageSheet(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_add(new OButton(OButton::Style::Primary, QStringLiteral("Add"), this))
{
    setWindowTitle(QStringLiteral("New stage"));
    SheetPresenter::attach(this);
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(SheetLook::label(QStringLiteral("New stage"), OFont::title3(), OColors::ink, this));

    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(8);
    nameBlock->addWidget(SheetLook::label(QStringLiteral("Name"), OFont::caption(), OColors::inkTertiary, this));
    m_name->setPlaceholderText(QStringLiteral("Stage name"));
    m_name->setAccessibleName(QStringLiteral("Stage name"));
    nameBlock->addWidget(m_name);
    column->addLayout(nameBlock);

    auto *colourBlock = new QVBoxLayout;
    colourBlock->setSpacing(8);
    colourBlock->addWidget(SheetLook::label(QStringLiteral("Color"), OFont::caption(), OColors::inkTertiary, this));
    auto *swatches = new QGridLayout;
    swatches->setVerticalSpacing(12);
    const auto &presets = PipelineStage::colorPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *swatch = new RoundChoice(26, this);
        swatch->setAccessibleName(presets.at(i).second);
        swatch->setToolTip(presets.at(i).second);
        const QString key = presets.at(i).first;
        connect(swatch, &QAbstractButton::clicked, this, [this, key] { chooseColor(key); });
        // Five to a row: the swatch at 7 goes to row 1, column 2, counted from 0.
        swatches->addWidget(swatch, int(i / 5), int(i % 5), Qt::AlignCenter);
        // Appended in preset order, so that refresh() can use one index for both the swatch and
        // its preset.
        m_swatches.append(swatch);
    }
    colourBlock->addLayout(swatches);
    column->addLayout(colourBlock);

    auto *iconBlock = new QVBoxLayout;
    iconBlock->setSpacing(8);
    iconBlock->addWidget(SheetLook::label(QStringLiteral("Icon"), OFont::caption(), OColors::inkTertiary, this));
    auto *icons = new QGridLayout;
    icons->setVerticalSpacing(12);
    const auto &choices = PipelineStage::iconChoices();
    for (qsizetype i = 0; i < choices.size(); ++i) {
        auto *tile = new RoundChoice(34, this);
        tile->setAccessibleName(choices.at(i).first);
        tile->setToolTip(choices.at(i).first);
        const QString name = choices.at(i).first;
        connect(tile, &QAbstractButton::clicked, this, [this, name] { chooseIcon(name); });
        // Six to a row: the tile at 8 goes to row 1, column 2. The order in m_icons matches
        // iconChoices() in the same way.
        icons->addWidget(tile, int(i / 6), int(i % 6), Qt::AlignCenter);
        m_icons.append(tile);
    }
    iconBlock->addLayout(icons);
    column->addLayout(iconBlock);

    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    column->addLayout(buttonRow(cancel, m_add));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_add, &QAbstractButton::clicked, this, &NewStageSheet::add);
    connect(m_name, &QLineEdit::textChanged, this, &NewStageSheet::refresh);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &NewStageSheet::refresh);
    // The swatches and tiles have been given no colours or symbols so far and would paint empty;
    // this also sets the Add button's first state.
    refresh();
}

QString NewStageSheet::label() const
{
    return m_name->text();
}

// A changed text sends textChanged, as typing does, so the Add button follows.
void NewStageSheet::setLabel(const QString &label)
{
    m_name->setText(label);
}

// Only the key is stored; refresh() then redraws every swatch, which is what takes the ring off
// the one chosen before.
void NewStageSheet::chooseColor(const QString &key)
{
    m_colorKey = key;
    refresh();
}

void NewStageSheet::chooseIcon(const QString &name)
{
    m_iconName = name;
    refresh();
}

bool NewStageSheet::canAdd() const
{
    return StageEditing::isUsableName(m_name->text());
}

// Checks the name again, since this can be called without going through the button. The values are
// copied first and the signal goes after accept(); with WA_DeleteOnClose the deletion waits for
// the event loop, so the sheet is still there to send it.
void NewStageSheet::add()
{
    if (!canAdd())
        return;
    const QString label = m_name->text();
    const QString colorKey = m_colorKey;
    const QString iconName = m_iconName;
    accept();
    emit addRequested(label, colorKey, iconName);
}

// Brings all that depends on the name, the choices or the appearance up to date in one place. The
// casts hold because the constructor puts nothing but RoundChoice buttons into both lists.
void NewStageSheet::refresh()
{
    const auto &presets = PipelineStage::colorPresets();
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        const bool chosen = presets.at(i).first == m_colorKey;
        // Each swatch keeps its own colour; a ring 3 wide marks the chosen one, and a width of 0
        // leaves the others without.
        static_cast<RoundChoice *>(m_swatches.at(i))
            ->setCircle(presetColor(presets.at(i).first), oColor(OColors::ink), chosen ? 3 : 0);
    }
    const auto &choices = PipelineStage::iconChoices();
    for (qsizetype i = 0; i < m_icons.size(); ++i) {
        const bool chosen = choices.at(i).first == m_iconName;
        auto *tile = static_cast<RoundChoice *>(m_icons.at(i));
        // The chosen tile is inverted, a light-on-ink symbol pair taken from onInk and ink, while
        // the others have a secondary ink symbol on the surface colour.
        tile->setCircle(oColor(chosen ? OColors::ink : OColors::surface), oColor(OColors::hairline), 1);
        tile->setSymbol(choices.at(i).second, oColor(chosen ? OColors::onInk : OColors::inkSecondary), 15);
    }
    // The colour and icon play no part in this; a usable name is enough to add the stage.
    SheetLook::setEnabled(m_add, canAdd());
}

RenameStageSheet::RenameStageSheet(const QString &current, QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(current, this))
    , m_save(new OButton(OButton::Style::Primary, QStringLiteral("Save"), this))
{
    setWindowTitle(QStringLiteral("Rename stage"));
    SheetPresenter::attach(this);
    setFixedWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(SheetLook::label(QStringLiteral("Rename stage"), OFont::title3(), OColors::ink, this));
    m_name->setPlaceholderText(QStringLiteral("Stage name"));
    m_name->setAccessibleName(QStringLiteral("Stage name"));
    column->addWidget(m_name);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    column->addLayout(buttonRow(cancel, m_save));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &RenameStageSheet::save);
    connect(m_name, &QLineEdit::textChanged, this, [this] { SheetLook::setEnabled(m_save, canSave()); });
    // The field got its text in the initialiser list, before textChanged was connected, so the
    // button's first state has to be set by hand.
    SheetLook::setEnabled(m_save, canSave());
}

void RenameStageSheet::setText(const QString &text)
{
    m_name->setText(text);
}

// The same name rule as for a new stage. The name is not compared with the old one, so saving it
// unchanged still sends the signal.
bool RenameStageSheet::canSave() const
{
    return StageEditing::isUsableName(m_name->text());
}

// Closes before it signals, in the same order as NewStageSheet::add(), with the text copied first.
void RenameStageSheet::save()
{
    if (!canSave())
        return;
    const QString label = m_name->text();
    accept();
    emit saveRequested(label);
}
