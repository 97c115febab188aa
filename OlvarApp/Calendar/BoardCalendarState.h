#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Rules/Calendar.h"
#include "OlvarCore/Rules/CardCalendarGrid.h"
#include "OlvarCore/Rules/CardCalendarRules.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BoardsStore;

// What the board calendar shows and does, apart from drawing: the month or week on show, the
// filters, the selected day, the card being moved and the last failed move. The calendar of cards
// is built once per change of the cards, the filters, the anchor or the current day, and every
// part of the screen reads that one build. Main thread only.
class BoardCalendarState : public QObject
{
    Q_OBJECT

public:
    using CanEdit = std::function<bool()>;
    using OpenCard = std::function<void(const PlannerCard &)>;
    using Clock = std::function<QDateTime()>;

    struct StageOption
    {
        QString key;
        QString label;
        QColor color;

        friend bool operator==(const StageOption &, const StageOption &) = default;
    };

    static constexpr const char *viewKey = "olvar.planner.calendar.view";
    static constexpr const char *showPublishedKey = "olvar.planner.calendar.show_published";
    static inline const QString trayKey = QStringLiteral("__tray");

    BoardCalendarState(BoardsStore *store, CanEdit canEdit, OpenCard onOpen, QObject *parent = nullptr);

    // Tests fix the current time; the calendar otherwise reads the clock at each use.
    void setClock(Clock clock);
    QDateTime now() const;
    static Calendar zone();
    QString todayKey() const;

    BoardsStore *store() const;
    bool canEdit() const;
    void open(const PlannerCard &card) const;

    // Kept in the user's settings, shared by every board.
    QString viewRaw() const;
    void setViewRaw(const QString &raw);
    bool showPublished() const;
    void setShowPublished(bool show);

    const QDateTime &anchor() const { return m_anchor; }
    const QSet<ContentPlatform> &platforms() const { return m_platforms; }
    const QSet<QString> &stages() const { return m_stages; }
    void setPlatform(ContentPlatform platform, bool on);
    void setStage(const QString &key, bool on);
    void clearFilters();
    CardCalendarFilters filters() const;

    const std::optional<QString> &selectedDay() const { return m_selectedDay; }
    void selectDay(const QString &dayKey);
    const std::optional<QString> &dropTarget() const { return m_dropTarget; }
    const std::optional<QString> &error() const { return m_error; }
    void clearError();
    bool trayOpen() const { return m_trayOpen; }
    void toggleTray();
    const std::optional<PlannerCard> &moving() const { return m_moving; }
    const QDateTime &moveDate() const { return m_moveDate; }
    // Opens the move-to-date sheet on the card's due day, or on today.
    void beginMove(const PlannerCard &card);
    void endMove();

    // Derived from the fields and the store's cards.
    CardCalendarView mode() const;
    const CardCalendar &calendar() const;
    QList<QDateTime> days() const;
    QStringList dayKeys() const;
    QList<StageOption> stageOptions() const;
    QColor stageColor(const PlannerCard &card) const;
    QString summary() const;
    bool isInAnchorMonth(const QDateTime &day) const;

    void shift(int by);
    void goToToday();

    // A drop on a day (or, with nothing, on the undated tray): the first text is looked up among
    // the store's cards and never used otherwise. Answers whether the drop was taken.
    bool handleDrop(const QStringList &items, const std::optional<QString> &dayKey);
    void setDropTarget(const QString &key, bool targeted);
    // Gives the card the day, or clears its due date; a failure shows in `error`.
    void move(const PlannerCard &card, const std::optional<QString> &dayKey);

signals:
    // Anything the screen draws from, except the drop target.
    void changed();
    void dropTargetChanged();
    void errorChanged();
    void movingChanged();

private:
    void followCards();
    void invalidate();
    void setError(std::optional<QString> error);

    QPointer<BoardsStore> m_store;
    CanEdit m_canEdit;
    OpenCard m_onOpen;
    Clock m_clock;

    QDateTime m_anchor;
    QSet<ContentPlatform> m_platforms;
    QSet<QString> m_stages;
    std::optional<QString> m_selectedDay;
    std::optional<PlannerCard> m_moving;
    QDateTime m_moveDate;
    std::optional<QString> m_error;
    std::optional<QString> m_dropTarget;
    bool m_trayOpen = true;
    // The settings as read when the calendar opened and as it changed them since: every part of
    // the screen asks for the mode many times a frame, and each read of the settings checks the
    // file on disk.
    QString m_viewRaw;
    bool m_showPublished = false;

    // The one build of the calendar, with the day it was built on (overdue marks change at midnight).
    mutable std::optional<CardCalendar> m_calendar;
    mutable QString m_builtOn;
    // The cards of that build, so that a change of a few of them moves only those.
    mutable QList<PlannerCard> m_builtFrom;
    // The stage options and their colours by key, made once per change of the cards or the boards:
    // every chip painted asks for its colour.
    mutable std::optional<QList<StageOption>> m_stageOptions;
    mutable QHash<QString, QColor> m_stageColors;
};
