#pragma once

#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/IdeaDetailInspector.h"
#include "OlvarApp/Ideas/InboxRules.h"
#include "OlvarApp/Ideas/TagManagerView.h"

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarData/Rows/WriteOutcome.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/RowIDs.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class BoardsStore;
class DeepLinkRouter;
class IdeaMasonryGrid;
class IdeasStore;
class InboxFilterColumn;
class LazyRowColumn;
class OSymbolButton;
class QLabel;
class QScrollArea;
class QStackedWidget;

// The Saved section: the filter column, the ideas as a grid or a list, and the inspector laid
// over the right edge for the selected idea. It guards unsaved edits in the inspector, promotes
// ideas to the active board, opens the new-idea and tag sheets, and takes the router's links to
// the inbox.
class InboxView : public QWidget
{
    Q_OBJECT

public:
    // What the inbox needs of the signed-in session.
    struct Session
    {
        std::function<bool()> canManageTags;
        std::function<void()> startRealtime;
    };

    InboxView(IdeasStore *store, BoardsStore *boards, DeepLinkRouter *router, Session session,
              QWidget *parent = nullptr);
    ~InboxView() override;

    IdeasStore *store() const { return m_store; }
    InboxRules::ViewMode viewMode() const;
    void setViewMode(InboxRules::ViewMode mode);

    void selectIdea(const PlannerIdea &idea);
    void promoteIdea(const PlannerIdea &idea);
    void openIdea(const QString &id);
    void closeInspector();
    void showNewIdeaSheet();
    void showTagManager();
    void consumePendingRoute();
    // What an item of an idea's context menu does.
    void runMenuAction(InboxRules::IdeaAction action, const PlannerIdea &idea);

    const std::optional<PlannerIdea> &selected() const { return m_selected; }
    IdeaDetailInspector *inspector() const { return m_inspector; }
    bool isInspectorDirty() const { return m_inspectorDirty; }
    const QSet<QString> &promotingIDs() const { return m_promotingIDs; }
    std::optional<QString> promoteError() const { return m_promoteError; }
    OAlert *discardDialog() const { return m_discardDialog; }
    OAlert *promoteAlert() const { return m_promoteAlert; }
    // The last edit of an idea the backend refused, while its alert is open.
    std::optional<QString> editError() const { return m_editError; }
    OAlert *editAlert() const { return m_editAlert; }
    AddIdeaSheet *addSheet() const { return m_addSheet; }
    TagManagerView *tagManager() const { return m_tagManager; }
    InboxFilterColumn *filterColumn() const { return m_filters; }
    QString subtitle() const;
    bool showsEmptyState() const;
    QWidget *emptyState() const { return m_empty; }
    // The cells made for the ideas in and near the view, in the order of the ideas.
    QList<QWidget *> cells() const;
    // The place among the ideas shown of the idea a cell shows, or -1.
    qsizetype indexOf(const QWidget *cell) const;
    // The grid in the visual mode, the list of rows in the list mode; the other is null.
    IdeaMasonryGrid *grid() const { return m_grid; }
    LazyRowColumn *list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class IdeaCellInput;
    void refresh();
    // The ideas the filter, search, platform and tag leave, with the cards still in view kept.
    void showMatches();
    void rebuildContent();
    void refreshEmptyState();
    void presentIdea(const PlannerIdea &idea);
    void placeInspector();
    void askDiscard(const PlannerIdea &idea);
    void performPromotion(const PlannerIdea &idea);
    void showPromoteError(const QString &text);
    // Lets the edit of the idea run on; a refusal is shown with the idea's title.
    void report(const PlannerIdea &idea, const std::function<QCoro::Task<WriteOutcome>(const PlannerIdea &)> &start);
    void showContextMenu(const PlannerIdea &idea, const QPoint &globalPos);
    void focusNeighbour(QWidget *cell, int step);
    std::optional<PlannerIdea> ideaFor(const QString &id) const;
    QWidget *makeCell(const PlannerIdea &idea, QWidget *existing);
    QWidget *makeListCell(qsizetype index, QWidget *parent);
    // The ideas of `all` at `places`, in that order.
    void showInList(const QList<PlannerIdea> &all, const QList<qsizetype> &places);
    const PlannerIdea &listedIdea(qsizetype row) const { return m_listAll.at(m_listedAt.at(row)); }

    IdeasStore *m_store;
    QPointer<BoardsStore> m_boards;
    QPointer<DeepLinkRouter> m_router;
    Session m_session;

    std::optional<PlannerIdea> m_selected;
    bool m_inspectorDirty = false;
    QSet<QString> m_promotingIDs;
    std::optional<QString> m_promoteError;
    std::optional<QString> m_editError;
    std::optional<PlannerIdea> m_pendingSelection;

    InboxFilterColumn *m_filters;
    QLabel *m_subtitle;
    OSymbolButton *m_visualButton;
    OSymbolButton *m_listButton;
    QStackedWidget *m_pane;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    IdeaMasonryGrid *m_grid = nullptr;
    LazyRowColumn *m_list = nullptr;
    // What the list shows: the store's list, shared, and the places in it of the rows, with one
    // number per row, kept by place in m_idAt (the number of the idea's id, or of the id with
    // "#2", "#3"… when it is met again in the list).
    QList<PlannerIdea> m_listAll;
    QList<qsizetype> m_listedAt;
    RowIDs m_rowIDs;
    QList<qint64> m_idAt;
    QList<int> m_estimateAt; // the row's estimated height, by place in m_listAll
    QList<qint64> m_listIDs;
    QWidget *m_empty;
    QLabel *m_emptySymbol;
    QLabel *m_emptyTitle;
    QLabel *m_emptyMessage;
    QPointer<IdeaDetailInspector> m_inspector;
    QPointer<OAlert> m_discardDialog;
    QPointer<OAlert> m_promoteAlert;
    QPointer<OAlert> m_editAlert;
    QPointer<AddIdeaSheet> m_addSheet;
    QPointer<TagManagerView> m_tagManager;
    bool m_shown = false;
};
