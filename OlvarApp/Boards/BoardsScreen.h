#pragma once

#include "OlvarApp/Boards/CardPanelFactory.h"
#include "OlvarApp/Boards/CardTile.h"

#include "OlvarUI/Presentation/PipelineStage.h"

#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarUI/Components/OAlert.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AuthSession;
class BoardHeaderBar;
class BoardToolbar;
class BoardsStore;
class CardFlowView;
class CardPanelResizeHandle;
class DeepLinkRouter;
class KanbanView;
class QDialog;
class QStackedWidget;

// The Boards section: the active board as kanban or list (or the calendar, where one is built in),
// the selected card in a side panel that the user can widen or narrow, and the sheets and prompts
// of the boards. With no board at all it offers to create the first one.
class BoardsScreen : public QWidget
{
    Q_OBJECT

public:
    // The board calendar and the board chat come from elsewhere; without them their controls stay
    // unavailable. The calendar opens a card through `open`, which selects it in the card panel.
    using OpenCard = std::function<void(const PlannerCard &card)>;
    using CalendarFactory = std::function<QWidget *(BoardsStore *store, OpenCard open, QWidget *parent)>;
    using ChatFactory = std::function<QDialog *(const QString &boardID, QWidget *parent)>;

    static constexpr const char *viewModeKey = "olvar.boardViewMode";
    static constexpr const char *panelWidthKey = "olvar.cardPanelWidth";
    static constexpr qreal defaultPanelWidth = 460;
    static constexpr qreal minPanelWidth = 360;
    static constexpr qreal maxPanelWidth = 900;
    // Where the window is too narrow for both, the panel gives way down to this width.
    static constexpr qreal narrowestShownPanel = 300;

    BoardsScreen(BoardsStore *store, AuthSession *session, DeepLinkRouter *router, QWidget *parent = nullptr);
    ~BoardsScreen() override;

    void setCardPanelFactory(CardPanelFactory factory);
    void setCardWindowOpener(CardWindowOpener opener);
    void setCalendarFactory(CalendarFactory factory);
    void setChatFactory(ChatFactory factory);

    BoardsStore *store() const;
    QString title() const;
    QString viewMode() const { return m_viewMode; }
    void setViewMode(const QString &mode);
    const std::optional<PlannerCard> &selectedCard() const { return m_selectedCard; }
    void selectCard(const std::optional<PlannerCard> &card);
    qreal panelWidth() const;
    // The width the panel takes on screen: the board keeps two columns beside it where it can.
    qreal shownPanelWidth() const;
    std::optional<qreal> livePanelWidth() const { return m_livePanelWidth; }
    const std::optional<QString> &boardError() const { return m_boardError; }
    QList<PipelineStage> boardStages() const;

    // What the tiles and menus ask for; the prompts show at once and act when confirmed.
    void askToPublish(const PlannerCard &card);
    void askToDelete(const PlannerCard &card);
    void askToDeleteBoard(const PlannerBoard &board);
    void askForNewBoard();
    void addCardIn(const CardStatus &status);
    void openArchive();
    void editStages();
    void openBoardChat();
    void openCardWindow(const PlannerCard &card);
    // The drops of the kanban: whether each was taken (the store call follows).
    bool dropOnColumn(const QList<QString> &ids, const CardStatus &stage);
    bool dropOnCard(const QList<QString> &ids, const PlannerCard &target);
    // The add-card sheet's answer.
    void addCard(const QString &title, ContentPlatform platform, CardPriority priority);
    void createBoard(const QString &title);

    // Runs what the screen does each time it comes on screen; public so tests can await it.
    QCoro::Task<void> appear();
    void handlePendingDestination();

    // For tests and screenshots.
    KanbanView *kanban() const { return m_kanban; }
    CardFlowView *list() const { return m_list; }
    BoardToolbar *toolbar() const { return m_toolbar; }
    BoardHeaderBar *headerBar() const { return m_header; }
    QWidget *panel() const { return m_panel; }
    QWidget *panelContent() const { return m_panelContent; }
    CardPanelResizeHandle *resizeHandle() const { return m_handle; }
    OAlert *openPrompt() const { return m_prompt; }
    QDialog *openSheet() const { return m_sheet; }
    bool showsEmptyState() const;
    std::optional<CardStatus> pendingAddStatus() const { return m_pendingAddStatus; }
    // The sponsorship chip a tile of the card draws: without the payment where the user may not
    // see the card's money.
    std::optional<DealChipInfo> visibleChip(const PlannerCard &card) const;

signals:
    void selectedCardChanged();
    void boardErrorChanged();

private slots:
    // The panel's own close button, where its content has one.
    void closePanel();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildContent();
    void rebuildCards();
    void updateTileContext();
    void requestDealChips();
    void cardsChanged();
    void activeBoardChanged();
    void showPanel();
    void setBoardError(std::optional<QString> error);
    void showBoardErrorIfAny();
    void presentPrompt(OAlert *box);
    void presentSheet(QDialog *sheet);
    bool mayDelete() const;
    CardTileContext tileContext() const;
    void handleListKey(QKeyEvent *event);

    // Runs a store call; a text the store leaves afterwards opens the board error alert, and a
    // failed deletion without one shows the screen's own sentence.
    void runStoreCall(std::function<QCoro::Task<void>(BoardsStore *)> call);
    void runDeletion(std::function<QCoro::Task<bool>(BoardsStore *)> call);

    QPointer<BoardsStore> m_store;
    QPointer<AuthSession> m_session;
    QPointer<DeepLinkRouter> m_router;
    CardPanelFactory m_panelFactory;
    CardWindowOpener m_windowOpener;
    CalendarFactory m_calendarFactory;
    ChatFactory m_chatFactory;

    QString m_viewMode;
    qreal m_cardPanelWidth;
    std::optional<qreal> m_livePanelWidth;
    std::optional<PlannerCard> m_selectedCard;
    std::optional<QString> m_boardError;
    std::optional<CardStatus> m_pendingAddStatus;
    QList<QString> m_cardIDs;
    std::optional<QString> m_activeBoardID;

    QStackedWidget *m_main; // board, or the empty state
    QWidget *m_boardPage;
    QWidget *m_emptyState;
    BoardToolbar *m_toolbar;
    BoardHeaderBar *m_header;
    QStackedWidget *m_content; // kanban, list, calendar
    KanbanView *m_kanban;
    CardFlowView *m_list;
    QPointer<QWidget> m_calendar;
    QWidget *m_panel;
    CardPanelResizeHandle *m_handle;
    QPointer<QWidget> m_panelContent;
    QPointer<OAlert> m_prompt;
    QPointer<QDialog> m_sheet;
    QPointer<OAlert> m_errorBox;
    bool m_shown = false;
};
