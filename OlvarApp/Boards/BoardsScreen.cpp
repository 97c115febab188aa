/*
 * Joins the board's views, its side panel and its dialogs to the boards store. The toolbar,
 * header, kanban and list only send requests; this class turns them into prompts, sheets or
 * asynchronous store calls, and the store's change signals lead back to rebuildContent() and
 * rebuildCards(). selectCard() is the single way to open, swap or close the side panel. Store
 * calls pass through runStoreCall() or runDeletion(), which put a failure into the error box,
 * except for creating the first board from the empty state. Since the screen or the store can
 * vanish while a coroutine waits, guarded pointers are checked again after waiting.
 */
#include "OlvarApp/Boards/BoardsScreen.h"

#include "OlvarApp/Boards/ArchiveSheet.h"
#include "OlvarApp/Boards/BoardColumns.h"
#include "OlvarApp/Boards/BoardHeaderBar.h"
#include "OlvarApp/Boards/BoardPrompts.h"
#include "OlvarApp/Boards/BoardToolbar.h"
#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/CardPanelResizeHandle.h"
#include "OlvarApp/Boards/KanbanView.h"
#include "OlvarApp/Boards/NewBoardPrompt.h"
#include "OlvarApp/Boards/PipelineEditorSheet.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Services/SpotlightItems.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDeals/DealChipCache.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarUI/Components/AddCardSheet.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/OAlert.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// What the side panel shows until the card inspector is handed in: the card's title.
class CardTitlePanel : public QWidget
{
public:
    CardTitlePanel(const QString &title, QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto *label = plainLabel(title, OFont::title3(), this);
        label->setWordWrap(true);
        tint(label, OColors::ink);
        column->addWidget(label);
        column->addStretch(1);
    }
};

// A card id that travels into a backend filter must be a UUID.
bool isCardID(const QString &id)
{
    // fromString() also takes the form in braces, which has 38 characters, so the length check
    // leaves only the plain 36-character form. The all-zero UUID counts as null and is refused
    // too.
    return !QUuid::fromString(id).isNull() && id.size() == 36;
}

CardFlowView::Style listStyle()
{
    CardFlowView::Style style;
    style.itemSpacing = 12;
    style.sectionSpacing = 24;
    style.topInset = 16;
    style.bottomInset = 16;
    style.sideInset = 16;
    style.maxContentWidth = 920;
    return style;
}

QList<CardFlowView::Item> listItems(const QList<PipelineStage> &stages, BoardsStore *store)
{
    using Item = CardFlowView::Item;
    // Two cards in the first stage, none in the second and one card outside the stages give five
    // items: a header with count 2, two tiles, an "Other" header with count 1 and one tile. The
    // empty stage adds nothing.
    QList<Item> items;
    // A section: its header, then its tiles, each saying the stage (or "Other") it stands in.
    const auto addSection = [&items](const Item &place, const QList<PlannerCard> &cards) {
        if (cards.isEmpty())
            return;
        // Header and tile both start as copies of the place, so both carry its stage and its
        // "other" mark. handleListKey() later reads that mark from the tiles.
        Item header = place;
        header.kind = Item::Kind::Header;
        header.count = int(cards.size());
        items.append(header);
        for (const PlannerCard &card : cards) {
            Item tile = place;
            tile.card = card;
            items.append(std::move(tile));
        }
    };
    for (const PipelineStage &stage : stages) {
        Item place;
        place.stage = stage;
        addSection(place, store->cardsWithStatus(stage.key));
    }
    Item other;
    other.other = true;
    addSection(other, store->otherCards());
    // Only a list without a single card gets here, since any card would have brought at least a
    // header and a tile.
    if (items.isEmpty()) {
        Item empty;
        empty.kind = Item::Kind::EmptyText;
        empty.text = QStringLiteral("No cards yet \u2014 use \uFF0B to add your first idea.");
        items.append(empty);
    }
    return items;
}

} // namespace

// C++ initialises members in the order the class declares them, whatever the order written here.
// m_boardPage must therefore be declared before m_header and m_content, and m_content before
// m_kanban and m_list, which take it as their parent.
BoardsScreen::BoardsScreen(BoardsStore *store, AuthSession *session, DeepLinkRouter *router, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_router(router)
    , m_viewMode(QSettings().value(QLatin1String(viewModeKey), QStringLiteral("kanban")).toString())
    , m_cardPanelWidth(QSettings().value(QLatin1String(panelWidthKey), defaultPanelWidth).toDouble())
    , m_main(new QStackedWidget(this))
    , m_boardPage(new QWidget)
    , m_emptyState(new QWidget)
    , m_toolbar(new BoardToolbar(store, this))
    , m_header(new BoardHeaderBar(m_boardPage))
    , m_content(new QStackedWidget(m_boardPage))
    , m_kanban(new KanbanView(m_content))
    , m_list(new CardFlowView(listStyle(), m_content))
    , m_panel(new QWidget(this))
    , m_handle(new CardPanelResizeHandle(minPanelWidth, maxPanelWidth, m_panel))
{
    setAutoFillBackground(false);
    m_list->setAccessibleName(QStringLiteral("Cards"));
    // The ids and the active board are recorded up front so that the first change signals are
    // compared with the real starting state. Otherwise an unchanged board would look like a new
    // one and close the card panel.
    m_cardIDs.reserve(store->cards().size());
    for (const PlannerCard &card : store->cards())
        m_cardIDs.append(card.id);
    m_activeBoardID = store->activeBoardID();

    // Left: the toolbar over the board or the empty state. Right: the card panel.
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *mainColumn = new QVBoxLayout;
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(m_toolbar);
    mainColumn->addWidget(m_main, 1);
    // The main column takes all the spare width; the panel beside it gets a fixed width from
    // showPanel().
    root->addLayout(mainColumn, 1);
    root->addWidget(m_panel);

    auto *boardColumn = new QVBoxLayout(m_boardPage);
    boardColumn->setContentsMargins(0, 0, 0, 0);
    boardColumn->setSpacing(0);
    boardColumn->addWidget(m_header);
    boardColumn->addWidget(m_content, 1);
    m_content->addWidget(m_kanban);
    m_content->addWidget(m_list);

    // The empty state.
    {
        auto *column = new QVBoxLayout(m_emptyState);
        column->setContentsMargins(24, 0, 24, 0);
        column->setSpacing(12);
        column->addStretch(1);
        auto *symbol = new QLabel(m_emptyState);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(Symbols::pixmap(QStringLiteral("rectangle.split.3x1"), 34, oColor(OColors::inkTertiary),
                                          devicePixelRatioF()));
        column->addWidget(symbol);
        auto *title = plainLabel(QStringLiteral("No boards yet"), OFont::title3(), m_emptyState);
        title->setAlignment(Qt::AlignCenter);
        tint(title, OColors::ink);
        column->addWidget(title);
        auto *body = plainLabel(QStringLiteral("Create your first board to start planning content."), OFont::callout(),
                                m_emptyState);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        body->setFixedWidth(280);
        tint(body, OColors::inkSecondary);
        // Centred by stretches rather than by an alignment, so that the layout asks the wrapped
        // text for its height at the width it gets.
        auto *bodyRow = new QHBoxLayout;
        bodyRow->addStretch(1);
        bodyRow->addWidget(body, 0);
        bodyRow->addStretch(1);
        column->addLayout(bodyRow);
        auto *create = new OButton(OButton::Style::Primary, QStringLiteral("Create a board"), m_emptyState);
        create->setMaximumWidth(220);
        column->addSpacing(8);
        column->addWidget(create, 0, Qt::AlignHCenter);
        column->addStretch(1);
        connect(create, &QAbstractButton::clicked, this, [this] {
            // The store's error text stays the store's here: the empty state shows none.
            [](QPointer<BoardsStore> store) -> QCoro::Task<void> {
                if (store)
                    co_await store->createBoard(QStringLiteral("My Content Board"));
            }(m_store);
        });
        // The pixmap is painted in a fixed colour and so must be drawn again for a new appearance.
        // The empty state is the receiver, which ends the connection before its labels can be used
        // after deletion.
        connect(&Theme::instance(), &Theme::appearanceChanged, m_emptyState, [symbol, title, body, this] {
            symbol->setPixmap(Symbols::pixmap(QStringLiteral("rectangle.split.3x1"), 34, oColor(OColors::inkTertiary),
                                              devicePixelRatioF()));
            tint(title, OColors::ink);
            tint(body, OColors::inkSecondary);
        });
    }
    m_main->addWidget(m_boardPage);
    m_main->addWidget(m_emptyState);

    // The side panel: the resize handle and the card.
    auto *panelRow = new QHBoxLayout(m_panel);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(0);
    panelRow->addWidget(m_handle);
    m_panel->hide();
    // While the handle is dragged only the live width changes, and panelWidth() prefers it over
    // the saved one. Nothing is written to the settings until the drag is committed.
    connect(m_handle, &CardPanelResizeHandle::resized, this, [this](qreal width) {
        m_livePanelWidth = width;
        showPanel();
    });
    connect(m_handle, &CardPanelResizeHandle::committed, this, [this](qreal width) {
        m_cardPanelWidth = width;
        QSettings().setValue(QLatin1String(panelWidthKey), width);
        // Dropping the live width makes panelWidth() fall back to the width just saved, so the
        // panel stays at the committed size.
        m_livePanelWidth.reset();
        showPanel();
    });

    // The pieces ask; the screen acts.
    connect(m_toolbar, &BoardToolbar::newBoardRequested, this, &BoardsScreen::askForNewBoard);
    connect(m_toolbar, &BoardToolbar::editStagesRequested, this, &BoardsScreen::editStages);
    connect(m_toolbar, &BoardToolbar::deleteBoardRequested, this, &BoardsScreen::askToDeleteBoard);
    connect(m_toolbar, &BoardToolbar::chatRequested, this, &BoardsScreen::openBoardChat);
    connect(m_toolbar, &BoardToolbar::newCardRequested, this,
            [this] { addCardIn(BoardColumns::newCardStatus(boardStages())); });
    connect(m_header, &BoardHeaderBar::archiveRequested, this, &BoardsScreen::openArchive);
    connect(m_header, &BoardHeaderBar::viewModeChosen, this, &BoardsScreen::setViewMode);

    const auto select = [this](const PlannerCard &card) { selectCard(card); };
    connect(m_kanban, &KanbanView::selectRequested, this, select);
    connect(m_kanban, &KanbanView::publishRequested, this, &BoardsScreen::askToPublish);
    connect(m_kanban, &KanbanView::deleteRequested, this, &BoardsScreen::askToDelete);
    connect(m_kanban, &KanbanView::openWindowRequested, this, &BoardsScreen::openCardWindow);
    connect(m_kanban, &KanbanView::addRequested, this, &BoardsScreen::addCardIn);
    // A move asked for without dragging takes the same path as a drop, as a list of one id, so the
    // same decision and error handling apply.
    connect(m_kanban, &KanbanView::moveRequested, this,
            [this](const PlannerCard &card, const CardStatus &stage) { dropOnColumn({card.id}, stage); });
    // The answer goes back through the pointer, so it must be written before the signal returns.
    // This works with the direct connection used within one thread; a queued one would write too
    // late.
    connect(m_kanban, &KanbanView::droppedOnColumn, this,
            [this](const QList<QString> &ids, const CardStatus &stage, bool *accepted) {
                *accepted = dropOnColumn(ids, stage);
            });
    connect(m_kanban, &KanbanView::droppedOnCard, this,
            [this](const QList<QString> &ids, const PlannerCard &target, bool *accepted) {
                *accepted = dropOnCard(ids, target);
            });
    connect(m_list, &CardFlowView::selectRequested, this, select);
    connect(m_list, &CardFlowView::publishRequested, this, &BoardsScreen::askToPublish);
    connect(m_list, &CardFlowView::deleteRequested, this, &BoardsScreen::askToDelete);
    connect(m_list, &CardFlowView::openWindowRequested, this, &BoardsScreen::openCardWindow);
    connect(m_list, &CardFlowView::addRequested, this, &BoardsScreen::addCardIn);
    connect(m_list, &CardFlowView::keyPressed, this, &BoardsScreen::handleListKey);

    connect(store, &BoardsStore::cardsChanged, this, &BoardsScreen::cardsChanged);
    connect(store, &BoardsStore::boardsChanged, this, &BoardsScreen::rebuildContent);
    connect(store, &BoardsStore::activeBoardIDChanged, this, &BoardsScreen::activeBoardChanged);
    connect(&DealChipCache::shared(), &DealChipCache::entriesChanged, this, &BoardsScreen::updateTileContext);
    if (session) {
        connect(session, &AuthSession::workspacesChanged, this, &BoardsScreen::updateTileContext);
        // The ideas store can be replaced during a session, so the tag connection is made again
        // for the new one. The unique connection keeps a store that is announced twice from
        // causing double updates.
        connect(session, &AuthSession::ideasStoreChanged, this, [this] {
            if (m_session && m_session->ideasStore())
                connect(m_session->ideasStore(), &IdeasStore::tagsChanged, this, &BoardsScreen::updateTileContext,
                        Qt::UniqueConnection);
            updateTileContext();
        });
        if (IdeasStore *ideas = session->ideasStore())
            connect(ideas, &IdeasStore::tagsChanged, this, &BoardsScreen::updateTileContext, Qt::UniqueConnection);
    }
    // A link that arrives while the screen is hidden stays pending; appear() handles it the next
    // time the screen is shown.
    if (router)
        connect(router, &DeepLinkRouter::pendingChanged, this, [this] {
            if (isVisible())
                handlePendingDestination();
        });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        update();
        updateTileContext();
    });

    // The context goes in first, so the views already have tags and deal chips when they receive
    // their first cards.
    updateTileContext();
    rebuildContent();
}

BoardsScreen::~BoardsScreen() = default;

void BoardsScreen::setCardPanelFactory(CardPanelFactory factory)
{
    // An empty factory is allowed: showPanel() then falls back to the panel that shows only the
    // title.
    m_panelFactory = std::move(factory);
    if (m_selectedCard) {
        // The panel shows the new kind of content for the card already open.
        delete m_panelContent;
        showPanel();
    }
}

void BoardsScreen::setCardWindowOpener(CardWindowOpener opener)
{
    m_windowOpener = std::move(opener);
}

void BoardsScreen::setCalendarFactory(CalendarFactory factory)
{
    // Handing in an empty factory withdraws the calendar again, and rebuildContent() then shows
    // the kanban in its place.
    m_calendarFactory = std::move(factory);
    m_header->setCalendarAvailable(bool(m_calendarFactory));
    // Only the calendar view depends on the factory; the board or list shown stays as it is.
    if (ViewModePicker::shownMode(m_viewMode) == QLatin1StringView("calendar"))
        rebuildContent();
}

void BoardsScreen::setChatFactory(ChatFactory factory)
{
    m_chatFactory = std::move(factory);
    m_toolbar->setChatAvailable(bool(m_chatFactory));
}

BoardsStore *BoardsScreen::store() const
{
    return m_store;
}

QString BoardsScreen::title() const
{
    // Both a store that is gone and a store without an active board give the general title
    // "Boards".
    const std::optional<PlannerBoard> board = m_store ? m_store->activeBoard() : std::nullopt;
    return board ? board->title : QStringLiteral("Boards");
}

QList<PipelineStage> BoardsScreen::boardStages() const
{
    return BoardColumns::boardStages(m_store ? m_store->activeBoard() : std::nullopt);
}

bool BoardsScreen::showsEmptyState() const
{
    return m_main->currentWidget() == m_emptyState;
}

void BoardsScreen::setViewMode(const QString &mode)
{
    // The mode is stored as it was given; rebuildContent() passes it through
    // ViewModePicker::shownMode() before acting on it. The constructor reads the same setting back
    // at the next start.
    m_viewMode = mode;
    QSettings().setValue(QLatin1String(viewModeKey), mode);
    rebuildContent();
}

qreal BoardsScreen::panelWidth() const
{
    // During a drag this is the handle's width; otherwise it is the saved one.
    return m_livePanelWidth.value_or(m_cardPanelWidth);
}

void BoardsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), oColor(OColors::paper));
}

void BoardsScreen::rebuildContent()
{
    if (!m_store)
        return;
    // The page is chosen by whether there are any boards, not by whether one is active.
    m_main->setCurrentWidget(m_store->boards().isEmpty() ? m_emptyState : m_boardPage);
    m_toolbar->setTitle(title());
    m_header->setArchiveEnabled(m_store->activeBoardID().has_value());
    m_header->setCalendarAvailable(bool(m_calendarFactory));
    const QString shown = ViewModePicker::shownMode(m_viewMode);
    m_header->setViewMode(shown);
    // Without a factory the "calendar" mode matches neither this branch nor "list", so the kanban
    // is shown.
    const bool calendar = shown == QLatin1StringView("calendar") && m_calendarFactory;
    if (!calendar && m_calendar) {
        // The calendar starts afresh (month, filters, selected day) each time the user comes back.
        m_content->removeWidget(m_calendar);
        // Deferred deletion lets a call that is still running inside the calendar return first.
        // Setting the pointer to null makes the next switch to the calendar build a new one.
        m_calendar->deleteLater();
        m_calendar = nullptr;
    }
    if (calendar) {
        if (!m_calendar) {
            // The calendar may keep the callback, so it holds a guarded pointer and does nothing
            // once the screen is gone.
            const QPointer<BoardsScreen> self(this);
            const OpenCard open = [self](const PlannerCard &card) {
                if (self)
                    self->selectCard(card);
            };
            m_calendar = m_calendarFactory(m_store, open, m_content);
            m_content->addWidget(m_calendar);
        }
        m_content->setCurrentWidget(m_calendar);
    } else if (shown == QLatin1StringView("list")) {
        m_content->setCurrentWidget(m_list);
    } else {
        m_content->setCurrentWidget(m_kanban);
    }
    // This has to come last, because rebuildCards() looks at the current widget to decide which
    // view to fill.
    rebuildCards();
}

void BoardsScreen::rebuildCards()
{
    if (!m_store)
        return;
    const QList<PipelineStage> stages = boardStages();
    // Only the visible view is filled. The hidden one keeps its old cards until rebuildContent()
    // switches to it and ends up here again. The calendar gets no cards here, as it was handed the
    // store itself.
    if (m_content->currentWidget() == m_list) {
        m_list->setItems(listItems(stages, m_store));
    } else if (m_content->currentWidget() == m_kanban) {
        // Every stage gets an entry, with an empty list if it has no cards, so the hash and the
        // list of stages always match.
        QHash<CardStatus, QList<PlannerCard>> byStage;
        for (const PipelineStage &stage : stages)
            byStage.insert(stage.key, m_store->cardsWithStatus(stage.key));
        m_kanban->setColumns(stages, byStage, m_store->otherCards());
    }
}

bool BoardsScreen::mayDelete() const
{
    // Without a session there is nobody to ask, and deleting is allowed.
    return !m_session || m_session->canDeleteInApp();
}

std::optional<DealChipInfo> BoardsScreen::visibleChip(const PlannerCard &card) const
{
    std::optional<DealChipInfo> chip = DealChipCache::shared().chip(card.id);
    // A chip without a payment holds nothing to hide, so the search through the workspaces is
    // skipped.
    if (!chip || !chip->payment)
        return chip;
    // The payment is money: only for those who may see a workspace card's money.
    std::optional<QString> role;
    // Role and access stay empty for a card without an organisation, and also when the user's
    // workspaces do not include the card's. DealRules decides what that means.
    std::optional<AppAccessMap> access;
    if (card.organizationId && m_session) {
        for (const WorkspaceSummary &workspace : m_session->workspaces())
            if (workspace.id == *card.organizationId) {
                role = workspace.role;
                access = workspace.appAccess;
            }
    }
    // Only this local copy loses its payment. The cache keeps the full entry, so the amount can
    // appear later if the user's role changes.
    if (!DealRules::canSeeMoney(card.organizationId, role, access, false))
        chip->payment.reset();
    return chip;
}

CardTileContext BoardsScreen::tileContext() const
{
    CardTileContext context;
    if (m_session && m_session->ideasStore())
        context.tagCatalog = m_session->ideasStore()->tags();
    // The views keep the context and call this function when they need a chip, so it must cope
    // with a screen that is already gone. Chips are looked up at that moment, while the tags and
    // today's key are values fixed when the context is built.
    QPointer<const BoardsScreen> self(this);
    context.chip = [self](const PlannerCard &card) -> std::optional<DealChipInfo> {
        return self ? self->visibleChip(card) : std::nullopt;
    };
    context.todayKey = DateKey::format(QDateTime::currentDateTimeUtc(), DateKey::gregorianLocal());
    return context;
}

void BoardsScreen::updateTileContext()
{
    // Both views get the context, including the hidden one, so switching views needs no further
    // update.
    const CardTileContext context = tileContext();
    m_kanban->setContext(context);
    m_list->setContext(context);
}

void BoardsScreen::requestDealChips()
{
    // The request needs the session's backend client and user id, so without them no chips are
    // asked for.
    if (!m_store || !m_session || !m_session->supabase())
        return;
    QList<QString> ids;
    for (const PlannerCard &card : m_store->cards())
        if (card.status != CardStatus::archived())
            ids.append(card.id);
    DealChipCache::shared().request(ids, m_session->supabase(), m_session->userID());
}

void BoardsScreen::cardsChanged()
{
    if (!m_store)
        return;
    QList<QString> ids;
    ids.reserve(m_store->cards().size());
    for (const PlannerCard &card : m_store->cards())
        ids.append(card.id);
    // The comparison includes the order: going from a, b to b, a counts as a change and requests
    // chips again, but closes no panel because both ids are still there.
    const bool idsChanged = ids != m_cardIDs;
    m_cardIDs = ids;
    if (idsChanged) {
        // A card that left the board closes its panel, also when it was the last one: an open panel
        // would edit a card that no longer exists. A card of another board (opened from a link) was
        // never in this list and stays open.
        if (m_selectedCard && m_selectedCard->boardId == m_store->activeBoardID()
            && !ids.contains(m_selectedCard->id))
            selectCard(std::nullopt);
        // A hidden screen asks for nothing here; appear() makes the request when it is shown.
        if (isVisible())
            requestDealChips();
    }
    // Runs even when the ids are the same, because a title, status or other detail of a card may
    // have changed.
    rebuildCards();
}

void BoardsScreen::activeBoardChanged()
{
    if (!m_store)
        return;
    // The signal alone does not prove that the board is another one. Comparing with the remembered
    // id keeps the open card and the kanban's position when the board stayed the same.
    if (m_activeBoardID != m_store->activeBoardID()) {
        m_activeBoardID = m_store->activeBoardID();
        selectCard(std::nullopt);
        m_kanban->resetIndex();
    }
    rebuildContent();
}

void BoardsScreen::selectCard(const std::optional<PlannerCard> &card)
{
    // Selecting the open card again, perhaps with newer data, keeps its panel widget and whatever
    // is being edited in it. Only another card, or none, discards the widget.
    const bool sameCard = card && m_selectedCard && card->id == m_selectedCard->id;
    m_selectedCard = card;
    // Both views are told, also the hidden one, so the highlight is right after a switch of view.
    m_kanban->setSelectedID(card ? std::optional(card->id) : std::nullopt);
    m_list->setSelectedID(card ? std::optional(card->id) : std::nullopt);
    // showPanel() builds new content only when m_panelContent reads as null, so the pointer has to
    // clear itself when the widget is deleted.
    if (!sameCard && m_panelContent)
        delete m_panelContent;
    // The signal comes last, so a listener finds the new selection and the panel already in place.
    showPanel();
    emit selectedCardChanged();
}

void BoardsScreen::showPanel()
{
    // Hiding does not delete the content; selectCard() has done that before it gets here without a
    // card.
    if (!m_selectedCard) {
        m_panel->hide();
        return;
    }
    const qreal shown = shownPanelWidth();
    m_handle->setShownWidth(shown);
    if (!m_panelContent) {
        // A fresh panel for every card, so no editing state leaks from one card to the next.
        QWidget *content = m_panelFactory ? m_panelFactory(m_selectedCard->id, m_panel)
                                          : new CardTitlePanel(m_selectedCard->title, m_panel);
        m_panelContent = content;
        // The factory returns a plain QWidget, so the signal is looked up by name at run time and
        // is optional. The connection is queued because closing deletes the content, which must
        // not happen while it is still emitting.
        if (content->metaObject()->indexOfSignal("closeRequested()") >= 0)
            connect(content, SIGNAL(closeRequested()), this, SLOT(closePanel()), Qt::QueuedConnection);
        m_panel->layout()->addWidget(content);
    }
    // The width covers the card and the handle beside it: a shown width of 420.6 becomes 421 plus
    // the handle's grab width.
    m_panel->setFixedWidth(int(std::round(shown)) + CardPanelResizeHandle::grabWidth);
    m_panel->show();
}

qreal BoardsScreen::shownPanelWidth() const
{
    // The handle's strip is taken off the available width first. The chosen width is only read
    // here, so a narrow window does not overwrite the user's setting.
    return BoardColumns::shownPanelWidth(panelWidth(), width() - CardPanelResizeHandle::grabWidth, narrowestShownPanel);
}

void BoardsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A different window width can mean a different panel width, so an open panel is measured
    // again. Without a card there is nothing to lay out.
    if (m_selectedCard)
        showPanel();
}

void BoardsScreen::closePanel()
{
    selectCard(std::nullopt);
}

void BoardsScreen::setBoardError(std::optional<QString> error)
{
    m_boardError = std::move(error);
    emit boardErrorChanged();
    showBoardErrorIfAny();
}

void BoardsScreen::showBoardErrorIfAny()
{
    // At most one error box is open at a time.
    if (!m_boardError || m_errorBox)
        return;
    QPointer<BoardsScreen> self(this);
    m_errorBox = BoardPrompts::showError(this, BoardPrompts::errorTitle(), *m_boardError, [self] {
        if (self) {
            self->m_boardError.reset();
            emit self->boardErrorChanged();
        }
    });
}

void BoardsScreen::presentPrompt(OAlert *box)
{
    // BoardPrompts::show() has already opened the new box when it arrives here, so the older
    // prompt closes behind it and only the new one is remembered.
    if (m_prompt)
        m_prompt->close();
    m_prompt = box;
}

void BoardsScreen::presentSheet(QDialog *sheet)
{
    // Only one sheet may be open, so an earlier one ends as rejected before the new one opens.
    if (m_sheet)
        m_sheet->done(QDialog::Rejected);
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // open() does not block, so callers go on at once and hear about the result through the
    // sheet's signals.
    sheet->open();
}

void BoardsScreen::runStoreCall(std::function<QCoro::Task<void>(BoardsStore *)> call)
{
    if (!m_store)
        return;
    // The pointers and the call are parameters, not captures: a coroutine keeps copies of its
    // parameters, whereas captures would die with this temporary lambda. The call's own captured
    // card or title therefore lives until the store has finished.
    [](QPointer<BoardsScreen> self, QPointer<BoardsStore> store,
       std::function<QCoro::Task<void>(BoardsStore *)> call) -> QCoro::Task<void> {
        // Clearing the old error first means that one found afterwards was set since this call
        // began.
        store->setLastError(std::nullopt);
        co_await call(store.data());
        // Both objects may have been destroyed during the wait, so neither is touched before this
        // check.
        if (!self || !store)
            co_return;
        const std::optional<QString> error = store->lastError();
        if (error)
            self->setBoardError(*error);
    }(this, m_store, std::move(call));
}

// Differs from runStoreCall() in trusting the returned flag over the error text. True ends
// silently, and false always shows a message: the store's own if it has one, otherwise the general
// "Something went wrong. Please try again."
void BoardsScreen::runDeletion(std::function<QCoro::Task<bool>(BoardsStore *)> call)
{
    if (!m_store)
        return;
    [](QPointer<BoardsScreen> self, QPointer<BoardsStore> store,
       std::function<QCoro::Task<bool>(BoardsStore *)> call) -> QCoro::Task<void> {
        store->setLastError(std::nullopt);
        const bool deleted = co_await call(store.data());
        if (!self || !store || deleted)
            co_return;
        const std::optional<QString> error = store->lastError();
        self->setBoardError(error.value_or(BoardPrompts::fallbackDeleteError()));
    }(this, m_store, std::move(call));
}

void BoardsScreen::askToPublish(const PlannerCard &card)
{
    QPointer<BoardsScreen> self(this);
    // The card is captured by value, so the prompt acts on the card it names even if the store
    // reloads while it is open.
    presentPrompt(BoardPrompts::show(
        this, BoardPrompts::publishCard(card.title),
        [self, card] {
            if (self)
                self->runStoreCall([card](BoardsStore *store) { return store->publishCard(card); });
        },
        nullptr));
}

void BoardsScreen::askToDelete(const PlannerCard &card)
{
    QPointer<BoardsScreen> self(this);
    // Asked once, so the wording and the action follow the same answer. When it is false the box
    // has no confirm button, and the check in the callback holds the same rule a second time.
    const bool allowed = mayDelete();
    presentPrompt(BoardPrompts::show(
        this, BoardPrompts::deleteCard(allowed, card.title),
        [self, card, allowed] {
            if (self && allowed)
                self->runDeletion([card](BoardsStore *store) { return store->deleteCard(card); });
        },
        nullptr));
}

void BoardsScreen::askToDeleteBoard(const PlannerBoard &board)
{
    if (!m_store)
        return;
    QPointer<BoardsScreen> self(this);
    const bool allowed = mayDelete();
    // The id is all the deletion needs. The count in the message comes from the store's current
    // cards, not from the board passed in, so it fits only when that board is the active one.
    const QString id = board.id;
    presentPrompt(BoardPrompts::show(
        this, BoardPrompts::deleteBoard(allowed, board.title, m_store->cards().size()),
        [self, id, allowed] {
            if (self && allowed)
                self->runDeletion([id](BoardsStore *store) { return store->deleteBoard(id); });
        },
        nullptr));
}

void BoardsScreen::askForNewBoard()
{
    auto *prompt = new NewBoardPrompt(this);
    // The prompt only delivers a title; creating the board runs from the screen, so an error
    // appears in the screen's own box.
    connect(prompt, &NewBoardPrompt::createRequested, this, &BoardsScreen::createBoard);
    presentSheet(prompt);
}

void BoardsScreen::createBoard(const QString &title)
{
    runStoreCall([title](BoardsStore *store) { return store->createBoard(title); });
}

void BoardsScreen::addCardIn(const CardStatus &status)
{
    if (!m_store)
        return;
    // The sheet is given only a label for the stage. The status itself waits here until addCard()
    // takes it or a cancel clears it.
    m_pendingAddStatus = status;
    const std::optional<PlannerBoard> board = m_store->activeBoard();
    // Any missing link in the chain (no board, no settings, no default platform) leads to the same
    // fallback.
    const ContentPlatform platform = (board && board->settings && board->settings->defaultPlatform)
        ? *board->settings->defaultPlatform
        : ContentPlatform::Youtube;
    auto *sheet = new AddCardSheet(BoardColumns::addSheetStageLabel(boardStages(), m_pendingAddStatus), platform, this);
    // The sheet deletes itself on closing, so the handlers check this guard before they touch it.
    QPointer<AddCardSheet> guard(sheet);
    connect(sheet, &AddCardSheet::addRequested, this,
            [this, guard](const QString &title, ContentPlatform chosen, CardPriority priority) {
                // The sheet never closes itself: accepting hides and deletes it.
                if (guard)
                    guard->accept();
                addCard(title, chosen, priority);
            });
    connect(sheet, &AddCardSheet::cancelRequested, this, [this, guard] {
        m_pendingAddStatus.reset();
        // Cancelling closes the sheet with accept() as well. The difference lies in the status
        // cleared above and in no card being added.
        if (guard)
            guard->accept();
    });
    presentSheet(sheet);
}

void BoardsScreen::addCard(const QString &title, ContentPlatform platform, CardPriority priority)
{
    // The status is taken and cleared in one go, so it cannot carry over to a later card. If none
    // is waiting, the card becomes an idea.
    const CardStatus status = m_pendingAddStatus.value_or(CardStatus::idea());
    m_pendingAddStatus.reset();
    runStoreCall([title, status, platform, priority](BoardsStore *store) {
        return store->addCard(title, status, platform, priority);
    });
}

void BoardsScreen::openArchive()
{
    // The archive belongs to a board, so without an active one nothing opens.
    if (!m_store || !m_store->activeBoardID())
        return;
    auto *sheet = new ArchiveSheet(m_store, m_session, this);
    // A card picked in the archive opens in the side panel like any other, through selectCard().
    connect(sheet, &ArchiveSheet::openCard, this, [this](const PlannerCard &card) { selectCard(card); });
    presentSheet(sheet);
}

void BoardsScreen::editStages()
{
    if (!m_store)
        return;
    presentSheet(new PipelineEditorSheet(m_store, this));
}

void BoardsScreen::openBoardChat()
{
    if (!m_store || !m_store->activeBoardID() || !m_chatFactory)
        return;
    // The factory may decline by returning null, and then whatever sheet is open stays as it is.
    if (QDialog *chat = m_chatFactory(*m_store->activeBoardID(), this))
        presentSheet(chat);
}

void BoardsScreen::openCardWindow(const PlannerCard &card)
{
    if (m_windowOpener) {
        // The opener gets only the id, so it has to find the card's data itself.
        m_windowOpener(card.id);
        return;
    }
    // Without the card window: the same content as the panel, in a window of its own.
    auto *window = new QWidget(nullptr, Qt::Window);
    // The window has no parent to delete it, so it must delete itself on closing. Its content is
    // its child and goes with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(card.title);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelFactory ? m_panelFactory(card.id, window) : new CardTitlePanel(card.title, window));
    window->resize(int(defaultPanelWidth) + 120, 640);
    window->show();
}

bool BoardsScreen::dropOnColumn(const QList<QString> &ids, const CardStatus &stage)
{
    if (!m_store)
        return false;
    const CardDrop::Decision decision = CardDrop::onColumn(ids, m_store->cards());
    // Only a decision that is not a refusal is expected to name the dragged card, so this check
    // has to stand before the dereference below.
    if (decision.outcome == CardDrop::Outcome::Refused)
        return false;
    const PlannerCard card = *decision.dragged;
    runStoreCall([card, stage](BoardsStore *store) { return store->moveCard(card, stage); });
    // True means that the move has been started, not that it succeeded. A later failure appears in
    // the error box through runStoreCall().
    return true;
}

bool BoardsScreen::dropOnCard(const QList<QString> &ids, const PlannerCard &target)
{
    if (!m_store)
        return false;
    // The ids are checked against the store's current cards, so the decision rests on what the
    // store holds at the moment of the drop.
    const CardDrop::Decision decision = CardDrop::onCard(ids, m_store->cards(), target);
    if (decision.outcome == CardDrop::Outcome::Refused)
        return false;
    const PlannerCard card = *decision.dragged;
    // A refusal also ends in the store's lastError, which the call shows.
    runStoreCall([card, target](BoardsStore *store) {
        // The inner coroutine discards the result of reorderCard() to fit the Task<void> that
        // runStoreCall() expects. It takes both cards by value, so they stay alive while it waits.
        return [](BoardsStore *s, PlannerCard moved, PlannerCard onto) -> QCoro::Task<void> {
            co_await s->reorderCard(moved, onto);
        }(store, card, target);
    });
    return true;
}

void BoardsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The returned task is not awaited: appear() goes on in the background after this event has
    // been handled, and it starts again each time the screen is shown.
    appear();
}

// The order matters: the cards are refreshed first, then missing tags are loaded and realtime is
// started, and only then is a waiting link handled. Reminders and the search index come last and
// work from copies.
QCoro::Task<void> BoardsScreen::appear()
{
    QPointer<BoardsScreen> self(this);
    QPointer<BoardsStore> store = m_store;
    if (!store)
        co_return;
    // Asks for the chips of the cards already at hand without waiting for the refresh. If the
    // refresh changes the ids while the screen is visible, cardsChanged() asks again.
    requestDealChips();
    co_await store->refreshIfStale(60);
    if (!self || !store)
        co_return;
    // Read only after the wait, since the session may have received another ideas store in the
    // meantime. From the first wait on, members are reached through the guard.
    IdeasStore *ideas = self->m_session ? self->m_session->ideasStore() : nullptr;
    if (ideas && ideas->tags().isEmpty()) {
        QPointer<IdeasStore> ideasGuard(ideas);
        co_await ideasGuard->loadTags();
        if (!self || !store)
            co_return;
    }
    if (self->m_session)
        self->m_session->startRealtime();
    // Comes after the refresh, so a link to the first card chooses from up-to-date columns.
    self->handlePendingDestination();
    // Copies made before the last wait. What follows uses only these, so it needs no further check
    // that the screen or store still exists, and the worker thread does not touch the store.
    const QList<PlannerCard> cards = store->cards();
    const std::optional<QString> boardID = store->activeBoardID();
    if (NotificationService *notifications = NotificationService::shared())
        co_await notifications->syncCardDueReminders(cards, boardID);
    // Indexing for the desktop search leaves the main thread and is not awaited.
    (void)QtConcurrent::run([cards, boardID] { indexCardsForSpotlight(cards, boardID); });
}

void BoardsScreen::handlePendingDestination()
{
    if (!m_router || !m_router->pending() || !m_store)
        return;
    using Kind = DeepLinkRouter::Destination::Kind;
    // A copy, because clearing the pending destination below would take the original away.
    const DeepLinkRouter::Destination destination = *m_router->pending();
    switch (destination.kind) {
    case Kind::Card: {
        // Cleared before the work starts, so a repeated call, for instance from pendingChanged,
        // finds nothing and does not open the card twice.
        m_router->setPending(std::nullopt);
        if (!isCardID(destination.id))
            return;
        [](QPointer<BoardsScreen> self, QPointer<BoardsStore> store, QString id) -> QCoro::Task<void> {
            if (!store)
                co_return;
            // The card is fetched by id rather than looked up in the loaded list, so it may belong
            // to another board. If nothing comes back, the current selection stays.
            const std::optional<PlannerCard> card = co_await store->fetchCard(id);
            if (self && card)
                self->selectCard(card);
        }(this, m_store, destination.id);
        return;
    }
    case Kind::BoardsNew: {
        // The request is used up even when there is no board to add to, so it does not return the
        // next time the screen is shown.
        m_router->setPending(std::nullopt);
        if (!m_store->activeBoard())
            return;
        const QList<CardStatus> statuses = m_store->activeStatuses();
        // New cards from a link start in the first active status, or as an idea if the board has
        // none.
        addCardIn(statuses.isEmpty() ? CardStatus::idea() : statuses.first());
        return;
    }
    case Kind::BoardsOpenFirstCard: {
        // Walks the statuses in order and skips empty ones: with no cards in the first and c1, c2
        // in the second, c1 opens. If all are empty nothing is selected, but the request still
        // counts as handled.
        for (const CardStatus &status : m_store->activeStatuses()) {
            const QList<PlannerCard> cards = m_store->cardsWithStatus(status);
            if (!cards.isEmpty()) {
                selectCard(cards.first());
                break;
            }
        }
        m_router->setPending(std::nullopt);
        return;
    }
    default:
        // Other destinations are not handled by this screen and are left pending in the router.
        return;
    }
}

void BoardsScreen::handleListKey(QKeyEvent *event)
{
    const QList<QString> ids = m_list->tileIDs();
    // The index is -1 both when nothing is current and when the current card is no longer among
    // the tiles.
    const qsizetype at = m_list->currentID() ? ids.indexOf(*m_list->currentID()) : -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Without tiles, ids.at(0) below would be out of range. The key is also left unaccepted.
        if (ids.isEmpty())
            return;
        // With three tiles, Down on the last computes 3 and is held at 2, and Up on the first
        // stays at 0. With no current tile, either key goes to the first.
        m_list->setCurrentID(ids.at(
            at < 0 ? 0 : std::clamp<qsizetype>(at + (event->key() == Qt::Key_Down ? 1 : -1), 0, ids.size() - 1)));
        m_list->revealCurrent();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto card = m_list->currentCard()) {
            // The arrow keys only move the current tile; the panel opens here, on Return or Enter.
            selectCard(*card);
            event->accept();
        }
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (const auto card = m_list->currentCard()) {
            // A card in the "Other" section cannot be deleted by key: the function returns without
            // a prompt and without accepting the event.
            for (const CardFlowView::Item &item : m_list->items())
                if (item.kind == CardFlowView::Item::Kind::Tile && item.card.id == card->id && item.other)
                    return;
            // The key only asks. The permission check and the deletion follow in askToDelete(), as
            // they do for a request from the views.
            askToDelete(*card);
            event->accept();
        }
        return;
    default:
        return;
    }
}
