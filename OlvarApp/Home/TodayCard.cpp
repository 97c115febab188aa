#include "OlvarApp/Home/TodayCard.h"

#include "OlvarApp/Home/HomeSectionHeader.h"

#include "OlvarUI/Components/OSurface.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A 1-high hairline across the list.
class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), oColor(OColors::hairline)); }
};

// The seal over the empty state's sentence.
class Seal : public QWidget
{
public:
    explicit Seal(QWidget *parent)
        : QWidget(parent)
    {
        const int side = int(Symbols::boxSize(28));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Symbols::paint(painter, rect(), QStringLiteral("checkmark.seal"), oColor(OColors::inkTertiary));
    }
};

// A row may be the sender of the click that retires it: it goes once the event loop is back.
void retire(QWidget *widget)
{
    widget->hide();
    widget->deleteLater();
}

} // namespace

TodayCard::TodayCard(QuickAddField::AddRoutine add, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_header = new HomeSectionHeader(
        QStringLiteral("TODAY"), std::nullopt, QStringLiteral("Open Tasks"), [this] { emit openTasksRequested(); },
        this);
    m_layout->addWidget(m_header);
    m_quickAdd = new QuickAddField(QStringLiteral("Type here to add a task\u2026"), std::move(add), this);
    m_layout->addWidget(m_quickAdd);

    m_list = new OSurface(OSurface::Kind::Card, 18, 12, this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 12, 12, 12);
    m_listLayout->setSpacing(0);
    m_layout->addWidget(m_list);

    m_empty = new QWidget(this);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 24, 0, 24);
    empty->setSpacing(8);
    empty->addWidget(new Seal(m_empty), 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setFont(OFont::callout());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    m_layout->addWidget(m_empty);

    const auto recolour = [this] {
        QPalette palette = m_emptyText->palette();
        palette.setColor(QPalette::WindowText, oColor(OColors::inkSecondary));
        m_emptyText->setPalette(palette);
    };
    recolour();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    setTasks({}, {});
}

TaskRow *TodayCard::rowFor(const PlannerTodo &todo)
{
    TaskRow *row = m_rows.value(todo.id);
    if (row && row->todo() == todo)
        return row;
    if (row)
        retire(row);
    row = new TaskRow(todo, TaskRow::Options{}, m_list);
    connect(row, &TaskRow::toggleRequested, this, [this, row] { emit toggleRequested(row->todo()); });
    m_rows.insert(todo.id, row);
    return row;
}

void TodayCard::setTasks(const QList<PlannerTodo> &open, const HomeTexts::DayCounts &counts)
{
    m_header->setDetail(HomeTexts::todayProgress(counts));

    if (!followChanges(open))
        rebuildList(open);
    m_list->setVisible(!open.isEmpty());

    m_empty->setVisible(open.isEmpty());
    m_emptyText->setText(HomeTexts::todayEmptyText(counts));

    const std::optional<QString> completed = HomeTexts::completedLine(counts);
    if (m_completed && (!completed || m_completed->text() != *completed)) {
        delete m_completedRow;
        m_completedRow = nullptr;
        m_completed = nullptr;
    }
    if (completed && !m_completed) {
        m_completedRow = new QWidget(this);
        auto *row = new QVBoxLayout(m_completedRow);
        row->setContentsMargins(0, 4, 0, 0);
        m_completed = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), *completed, OFont::subheadline(),
                                      OColors::inkSecondary, m_completedRow);
        row->addWidget(m_completed, 0, Qt::AlignLeft);
        m_layout->addWidget(m_completedRow);
    }
}

bool TodayCard::followChanges(const QList<PlannerTodo> &open)
{
    // The usual changes are a tick (one row leaves) and a failed tick put back (it returns): the
    // rows that stay keep their order, so only the rows that leave, arrive or change are touched
    // and a long list is not laid out again from scratch.
    if (m_order.isEmpty())
        return false;
    QStringList ids;
    ids.reserve(open.size());
    for (const PlannerTodo &todo : open)
        ids.append(todo.id);
    const QSet<QString> staying(ids.cbegin(), ids.cend());
    const QSet<QString> shown(m_order.cbegin(), m_order.cend());
    QStringList keptBefore;
    for (const QString &id : std::as_const(m_order))
        if (staying.contains(id))
            keptBefore.append(id);
    QStringList keptAfter;
    for (const QString &id : std::as_const(ids))
        if (shown.contains(id))
            keptAfter.append(id);
    if (keptBefore != keptAfter || keptAfter.isEmpty())
        return false; // a new order, or nothing in common

    for (const QString &id : std::as_const(m_order)) {
        if (staying.contains(id))
            continue;
        TaskRow *row = m_rows.take(id);
        const int index = m_listLayout->indexOf(row);
        // Its divider goes too: the one below it, or above it for the last row.
        QWidget *divider = nullptr;
        if (QLayoutItem *below = m_listLayout->itemAt(index + 1))
            divider = below->widget();
        else if (QLayoutItem *above = m_listLayout->itemAt(index - 1))
            divider = above->widget();
        m_listLayout->removeWidget(row);
        retire(row);
        if (divider && m_dividers.removeOne(divider)) {
            m_listLayout->removeWidget(divider);
            retire(divider);
        }
    }
    for (qsizetype i = 0; i < open.size(); ++i) {
        const PlannerTodo &todo = open[i];
        TaskRow *old = m_rows.value(todo.id);
        if (!old) {
            // Rows and dividers alternate; an arrival at the end goes below a new divider.
            auto *divider = new Divider(m_list);
            m_dividers.append(divider);
            const int at = int(i) * 2;
            if (at < m_listLayout->count()) {
                m_listLayout->insertWidget(at, rowFor(todo));
                m_listLayout->insertWidget(at + 1, divider);
            } else {
                m_listLayout->addWidget(divider);
                m_listLayout->addWidget(rowFor(todo));
            }
            continue;
        }
        if (old->todo() == todo)
            continue;
        m_rows.remove(todo.id);
        TaskRow *row = rowFor(todo);
        m_listLayout->replaceWidget(old, row);
        retire(old);
    }
    m_order = ids;
    return true;
}

void TodayCard::rebuildList(const QList<PlannerTodo> &open)
{
    // Take the list apart without deleting what stays, then put it back in the new order.
    while (m_listLayout->count() > 0)
        delete m_listLayout->takeAt(0);
    QHash<QString, TaskRow *> kept;
    for (const PlannerTodo &todo : open)
        kept.insert(todo.id, rowFor(todo));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (!kept.contains(it.key()))
            retire(it.value());
    m_rows = kept;
    while (m_dividers.size() > std::max<qsizetype>(0, open.size() - 1))
        delete m_dividers.takeLast();
    while (m_dividers.size() < open.size() - 1)
        m_dividers.append(new Divider(m_list));
    m_order.clear();
    for (qsizetype i = 0; i < open.size(); ++i) {
        m_listLayout->addWidget(m_rows.value(open[i].id));
        m_order.append(open[i].id);
        if (i + 1 < open.size())
            m_listLayout->addWidget(m_dividers[i]);
    }
}

QList<TaskRow *> TodayCard::rows() const
{
    QList<TaskRow *> rows;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto *row = qobject_cast<TaskRow *>(m_listLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

qsizetype TodayCard::dividerCount() const
{
    return m_dividers.size();
}

std::optional<QString> TodayCard::emptyText() const
{
    if (m_empty->isHidden())
        return std::nullopt;
    return m_emptyText->text();
}

std::optional<QString> TodayCard::completedText() const
{
    if (!m_completed)
        return std::nullopt;
    return m_completed->text();
}
