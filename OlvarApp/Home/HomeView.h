#pragma once

#include "OlvarApp/Home/HomeSources.h"
#include "OlvarApp/Home/HomeTexts.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Services/SidebarItem.h"

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class AdaptiveGrid;
class HomeSectionHeader;
class OAnimatedValue;
class PipelineCard;
class QLabel;
class QScrollArea;
class QuickActionTile;
class RecentCardTile;
class SavedIdeaTile;
class StatTile;
class TodayCard;

// The Home section: a greeting, four stat tiles, quick actions, the active board's pipeline, the
// newest cards, the saved-ideas shelf and, last, today's open tasks with a quick add. It keeps no
// copy of store data: every store change works the sections out again from the stores. It
// navigates by handing a section to the main window or a destination to the router.
class HomeView : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr qreal columnWidth = 1120;
    static constexpr qreal padding = 24;
    static constexpr qreal savedCoverHeight = 168;

    HomeView(HomeSources sources, DeepLinkRouter *router, std::function<void(SidebarItem)> onSelect,
             QWidget *parent = nullptr);
    ~HomeView() override;

    // What "now" is for the greeting, the date and the ages of cards and ideas.
    void setClock(Clock clock);

    // Works every section out again from the stores.
    void refresh();
    // The tasks store the page was made with; the boards and ideas stores it follows itself.
    TodosStore *todosStore() const;
    // The "New task" quick action: scroll TODAY to the top as far as the page scrolls, then put
    // the cursor into its field.
    void startNewTask();

    // What is shown, for tests and the accessibility tree.
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *column() const { return m_column; }
    QString greetingText() const;
    QString dateText() const;
    QList<StatTile *> statTiles() const; // the visible ones, in order
    QList<QuickActionTile *> quickActions() const { return m_actions; }
    PipelineCard *pipelineCard() const; // nothing while hidden
    QList<RecentCardTile *> recentTiles() const { return m_recentTiles; }
    QList<SavedIdeaTile *> savedTiles() const { return m_savedTiles; }
    HomeSectionHeader *recentHeader() const { return m_recentHeader; }
    HomeSectionHeader *savedHeader() const { return m_savedHeader; }
    TodayCard *todayCard() const { return m_today; }

    // The derived values, from the stores as they are now.
    HomeTexts::DayCounts counts() const;
    QList<PlannerCard> recentCards() const;
    QHash<QString, PipelineStage> stagesByKey() const;
    QList<PlannerIdea> savedIdeas() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void watchStores();
    void restyle();
    // What one store feeds, worked out again when that store changes.
    void refreshTasks();
    void refreshCards();
    void refreshIdeas();
    void countTasks(HomeTexts::DayCounts &counts) const;
    void countCards(HomeTexts::DayCounts &counts) const;
    void countIdeas(HomeTexts::DayCounts &counts) const;
    void refreshGreeting();
    void refreshTiles(const HomeTexts::DayCounts &counts);
    void refreshPipeline(const HomeTexts::DayCounts &counts);
    void refreshRecent();
    void refreshSaved(qsizetype unread);
    void refreshToday(const HomeTexts::DayCounts &counts);
    void orderFocus();
    QDateTime now() const;
    QList<PipelineStage> activeStages() const;
    void select(SidebarItem item);
    void route(const DeepLinkRouter::Destination &destination);
    void newCard();

    HomeSources m_sources;
    QPointer<DeepLinkRouter> m_router;
    std::function<void(SidebarItem)> m_onSelect;
    Clock m_clock;
    HomeTexts::DayCounts m_counts; // as the stores last said, each part from its own store

    QScrollArea *m_scroll;
    QWidget *m_column;
    QLabel *m_greeting;
    QLabel *m_date;
    StatTile *m_todayTile;
    StatTile *m_overdueTile;
    StatTile *m_boardsTile;
    StatTile *m_savedTile;
    QList<QuickActionTile *> m_actions;
    PipelineCard *m_pipeline;
    HomeSectionHeader *m_recentHeader;
    AdaptiveGrid *m_recentGrid;
    QList<RecentCardTile *> m_recentTiles;
    HomeSectionHeader *m_savedHeader;
    AdaptiveGrid *m_savedGrid;
    QList<SavedIdeaTile *> m_savedTiles;
    TodayCard *m_today;
    OAnimatedValue *m_scrollTo;
    QList<QMetaObject::Connection> m_storeConnections;
};
