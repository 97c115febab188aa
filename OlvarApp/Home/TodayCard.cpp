/*
 * Lays out the home page's section for today and swaps its parts as the tasks change. The
 * constructor builds the header, the quick-add field, the list and the empty state once, and
 * setTasks() then fills them, showing either the list or the empty state. Rows are made on demand
 * by closures handed to LazyRowColumn, and a toggle on a row leaves the card as a signal. The
 * completed line is the one part that is created and deleted as the counts change.
 */
#include "OlvarApp/Home/TodayCard.h"

#include "OlvarApp/Home/HomeSectionHeader.h"

#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OSurface.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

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
    auto *listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(0);
    m_rows = new LazyRowColumn(m_list);
    listLayout->addWidget(m_rows);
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

    // Only the text colour of the label's palette is replaced. It runs once now and again on each
    // appearance change, since a palette holds a fixed colour.
    const auto recolour = [this] {
        QPalette palette = m_emptyText->palette();
        palette.setColor(QPalette::WindowText, oColor(OColors::inkSecondary));
        m_emptyText->setPalette(palette);
    };
    recolour();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    // Starting with no tasks puts the card in its empty state, so the list and the empty panel are
    // not both showing before the first real call.
    setTasks({}, {});
}

void TodayCard::setTasks(const QList<PlannerTodo> &open, const HomeTexts::DayCounts &counts)
{
    m_header->setDetail(HomeTexts::todayProgress(counts));

    LazyRowColumn::Rows rows;
    // Keys stand in the same order as the tasks, so an index given to the closures below means the
    // same task in both lists.
    rows.keys.reserve(open.size());
    for (const PlannerTodo &todo : open)
        rows.keys.append(todo.id);
    // Each closure holds its own copy of the list, because rows can be made long after this call
    // has returned and the caller's list has gone.
    rows.make = [this, open](qsizetype index, QWidget *parent) -> QWidget * {
        auto *row = new TaskRow(open.at(index), TaskRow::Options{}, parent);
        // The task is read from the row when the signal fires, so the signal carries what the row
        // holds then.
        connect(row, &TaskRow::toggleRequested, this, [this, row] { emit toggleRequested(row->todo()); });
        return row;
    };
    rows.estimate = [open, guess = TaskRow::heightGuess({})](qsizetype index, int) { return guess(open.at(index)); };
    // Tells whether an existing row already shows the task now at that index. The cast relies on
    // `make` creating nothing but TaskRow widgets, as does rows().
    rows.shows = [open](qsizetype index, const QWidget *widget) {
        return static_cast<const TaskRow *>(widget)->todo() == open.at(index);
    };
    m_rows->setRows(std::move(rows));
    m_list->setVisible(!open.isEmpty());

    m_empty->setVisible(open.isEmpty());
    m_emptyText->setText(HomeTexts::todayEmptyText(counts));

    const std::optional<QString> completed = HomeTexts::completedLine(counts);
    // A changed line is replaced, not edited: this step deletes the old row and the next one
    // builds the new. The label is a child of the row and dies with it, so both pointers are
    // cleared. An unchanged line passes both steps untouched.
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

QList<TaskRow *> TodayCard::rows() const
{
    QList<TaskRow *> rows;
    for (QWidget *widget : m_rows->rowWidgets())
        rows.append(static_cast<TaskRow *>(widget));
    return rows;
}

qsizetype TodayCard::dividerCount() const
{
    return m_rows->dividerCount();
}

std::optional<QString> TodayCard::emptyText() const
{
    // isHidden() reports the panel's own flag, so the sentence is returned even while the card
    // itself is not yet on screen.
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
