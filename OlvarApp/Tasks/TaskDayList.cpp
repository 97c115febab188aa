#include "OlvarApp/Tasks/TaskDayList.h"

#include "OlvarApp/Tasks/TaskButton.h"

#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace TaskListSections;

namespace {

QVBoxLayout *sectionBox(QWidget *section)
{
    auto *box = new QVBoxLayout(section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    return box;
}

// A header's colour is read when it is set: set again at each showing, for a change of appearance.
void tintHeader(QLabel *label, bool overdue)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, oColor(overdue ? OColors::priorityHigh : OColors::inkTertiary));
    label->setPalette(palette);
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// The new widget takes the old one's place, or `at` when there was none. The old one goes, and
// the keyboard with it when it was there; it may be the sender of the click that made it go. A
// place counted before the old widget left would lie past the end of the shorter layout, which
// QBoxLayout does not check.
void replace(QBoxLayout *layout, QWidget *old, QWidget *now, int at)
{
    if (!old) {
        layout->insertWidget(at, now);
        return;
    }
    delete layout->replaceWidget(old, now);
    old->hide();
    old->deleteLater();
}

const TaskRow *focusedRowIn(const QWidget *list)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !list->isAncestorOf(focused))
        return nullptr;
    return qobject_cast<const TaskRow *>(focused);
}

} // namespace

TaskDayList::TaskDayList(RowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("daySections"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(24);

    m_overdue = new QWidget(this);
    QVBoxLayout *overdueBox = sectionBox(m_overdue);
    auto *bar = new QWidget(m_overdue);
    m_overdueBar = new QHBoxLayout(bar);
    m_overdueBar->setContentsMargins(0, 0, 0, 0);
    m_overdueBar->setSpacing(6);
    m_overdueHeader = headerLabel(QString(), true, bar);
    m_overdueBar->addWidget(m_overdueHeader);
    m_overdueBar->addStretch();
    m_overdueBar->addSpacing(8);
    overdueBox->addWidget(bar);
    overdueBox->addWidget(card(Card::Overdue, &m_overdueRows, m_overdue));
    stack->addWidget(m_overdue);

    auto *open = new QWidget(this);
    m_openBox = sectionBox(open);
    m_openHeader = headerLabel(QString(), false, open);
    m_openBox->addWidget(m_openHeader);
    m_openCard = card(Card::Open, &m_openRows, open);
    m_openBox->addWidget(m_openCard);
    stack->addWidget(open);

    m_completed = new QWidget(this);
    m_completedBox = sectionBox(m_completed);
    m_completedCard = card(Card::Completed, &m_completedRows, m_completed);
    m_completedBox->addWidget(m_completedCard);
    stack->addWidget(m_completed);
}

bool TaskDayList::setDay(const Day &day)
{
    const TaskDayRules::DaySections &sections = day.sections;
    const TaskRow *focusedRow = focusedRowIn(this);
    const QString focusedID = focusedRow ? focusedRow->todo().id : QString();

    m_overdue->setVisible(sections.showsOverdue);
    setText(m_overdueHeader, headerText(Card::Overdue, sections.overdue.size()));
    tintHeader(m_overdueHeader, true);
    placeMoveAll(day.movingAllOverdue);
    // Moving overdue tasks is not offered over a filtered list.
    m_moveAll->setVisible(!day.searching);
    m_overdueRows->setRows(cardRows(Card::Overdue, sections.showsOverdue ? sections.overdue : QList<PlannerTodo>(),
                                    m_actions));

    setText(m_openHeader, headerText(Card::Open, sections.open.size()));
    tintHeader(m_openHeader, false);
    const bool empty = sections.open.isEmpty();
    if (empty && m_emptyShown != day.empty) {
        QWidget *card = emptyStateCard(day.empty, m_openHeader->parentWidget());
        replace(m_openBox, m_empty, card, 1);
        m_empty = card;
        m_emptyShown = day.empty;
    }
    if (m_empty)
        m_empty->setVisible(empty);
    m_openCard->setVisible(!empty);
    m_openRows->setRows(cardRows(Card::Open, sections.open, m_actions));

    m_completed->setVisible(sections.showsCompleted);
    if (sections.showsCompleted)
        placeCompletedHeader(sections.completed.size(), sections.completedExpanded);
    const bool completedShown = sections.showsCompleted && sections.completedExpanded;
    m_completedCard->setVisible(completedShown);
    // Folded rows are not made at all.
    m_completedRows->setRows(cardRows(Card::Completed, completedShown ? sections.completed : QList<PlannerTodo>(),
                                      m_actions));
    // Sections and cards shown or hidden above change the column's height: the layouts up to the
    // window hear of it now, not one level per pass of the event loop with the passes between
    // painting rows cut off at the bottom of their cards.
    for (QWidget *section : {m_overdue, m_openCard->parentWidget(), m_completed})
        section->updateGeometry();
    LazyRowColumn::announceNewSize(this);

    if (focusedID.isEmpty())
        return true;
    const TaskRow *now = focusedRowIn(this);
    if (now && now->todo().id == focusedID)
        return true;
    QWidget *holder = rowOf(focusedID);
    if (auto *row = holder ? holder->findChild<TaskRow *>() : nullptr) {
        row->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void TaskDayList::placeMoveAll(bool moving)
{
    if (m_moveAllMoving == moving)
        return;
    // The capsule is made for its state: a spinner while the run goes on.
    const bool hadFocus = m_moveAll && m_moveAll->hasFocus();
    TaskButton *button = moveAllButton(moving, m_overdueBar->parentWidget());
    connect(button, &QAbstractButton::clicked, this, &TaskDayList::moveAllRequested);
    replace(m_overdueBar, m_moveAll, button, m_overdueBar->count());
    m_moveAll = button;
    m_moveAllMoving = moving;
    if (hadFocus && button->isEnabled())
        button->setFocus(Qt::OtherFocusReason);
}

void TaskDayList::placeCompletedHeader(qsizetype count, bool expanded)
{
    const std::pair<qsizetype, bool> shown{count, expanded};
    if (m_completedHeaderShown == shown)
        return;
    const bool hadFocus = m_completedHeader && m_completedHeader->hasFocus();
    TaskButton *header = completedHeader(count, expanded, m_completed);
    // Toggled, not clicked: an assistive technology's Toggle flips the check without a click.
    connect(header, &QAbstractButton::toggled, this, &TaskDayList::completedToggled);
    replace(m_completedBox, m_completedHeader, header, 0);
    m_completedHeader = header;
    m_completedHeaderShown = shown;
    if (hadFocus)
        header->setFocus(Qt::OtherFocusReason);
}

QWidget *TaskDayList::rowOf(const QString &taskID)
{
    for (LazyRowColumn *rows : {m_overdueRows, m_openRows, m_completedRows}) {
        if (QWidget *row = rows->rowWidget(taskID))
            return row;
    }
    return nullptr;
}
