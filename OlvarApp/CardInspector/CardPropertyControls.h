#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CardDraftEditor;
class PillButton;
class QCalendarWidget;
class QMenu;
class QHBoxLayout;
class QToolButton;

// The pills that set a card's stage, platform and priority, each opening its menu. They change
// the draft only; the draft saves itself.
namespace CardPropertyControls {

using BoardProvider = std::function<std::optional<PlannerBoard>()>;

// The stage menu lists the stages of the card's own board (when known), then Archived, then the
// card's current status when no stage has it.
PillButton *statusMenu(CardDraftEditor *editor, BoardProvider board, QWidget *parent);
PillButton *platformMenu(CardDraftEditor *editor, QWidget *parent);
PillButton *priorityMenu(CardDraftEditor *editor, QWidget *parent);

} // namespace CardPropertyControls

// "Add due date", or the due pill with its clear button and day popover.
class DueDateControl : public QWidget
{
    Q_OBJECT

public:
    DueDateControl(CardDraftEditor *editor, QWidget *parent = nullptr);

    bool isPopoverOpen() const;
    QWidget *popover() const;
    // Today, tomorrow, next week: 0, 1, 7.
    void setDueDate(qint64 daysFromToday);
    void showPopover();

private:
    void rebuild();

    CardDraftEditor *m_editor;
    QHBoxLayout *m_row;
    PillButton *m_add = nullptr;
    PillButton *m_pill = nullptr;
    QToolButton *m_clear = nullptr;
    QPointer<QFrame> m_popover;
    QCalendarWidget *m_calendar = nullptr;
};
