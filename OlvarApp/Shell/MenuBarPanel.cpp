/*
 * Draws the tray panel from what the session's stores hold, replacing its rows on each rebuild and
 * keeping only the quick-add row. Changes in a store are gathered by rebuildSoon() into one
 * rebuild on the next turn of the event loop; theme changes and arriving or leaving stores rebuild
 * directly. Whether there is a tasks store decides between the signed-in and the signed-out
 * content. Clicks either start a coroutine on the store or hand a link to the m_openLink callback,
 * so the panel itself opens no window.
 */
#include "OlvarApp/Shell/MenuBarPanel.h"

#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/WidgetSnapshotWriter.h"

#include "OlvarUI/Components/QuickAddField.h"
#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Todos/TodosStore.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace ShellLook;

namespace {
// Plain text, so that a board title holding markup such as <b> is shown as typed and not rendered
// by the label.
QLabel *text(const QString &value, Type type, Ink ink, QWidget *parent)
{
    auto *l = new QLabel(value, parent);
    l->setTextFormat(Qt::PlainText);
    dress(l, type, ink);
    return l;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    // The colour is fixed when the line is made; a theme change is met by the rebuild, which makes
    // new lines.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(color(Ink::Hairline).name()));
    return line;
}

// The base of the clickable rows. setStyleSheet() replaces what was there, so callers that need
// padding append to this sheet instead of setting a new one, which would bring back the border and
// the centred text.
QPushButton *rowButton(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    return b;
}
} // namespace

MenuBarPanel::MenuBarPanel(AuthSession *session, std::function<void(const QUrl &)> openLink, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
    , m_openLink(std::move(openLink))
{
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    // The quick-add field outlives the rebuilds, so that an add still running can report to it.
    QPointer<AuthSession> weakSession(m_session);
    auto *quickAdd = new QuickAddField(
        QStringLiteral("Type here to add a task\u2026"),
        [weakSession](const QString &title, std::function<void(bool)> done) {
            // The coroutine takes its values as parameters, which are copied into its frame.
            // Captures would live in this temporary lambda and be gone after the first suspension.
            [](QPointer<AuthSession> session, QString title, std::function<void(bool)> done) -> QCoro::Task<void> {
                std::optional<PlannerTodo> added;
                // Without a session or a tasks store nothing is added, added stays empty and the
                // field is told false.
                if (session && session->todosStore())
                    added = co_await session->todosStore()->add(title, TodoPriority::None);
                // The session may have gone during the wait, so it is tested again before the
                // snapshot is written.
                if (added && session)
                    refreshWidgetSnapshot(*session);
                done(added.has_value());
            }(weakSession, title, std::move(done));
        },
        this);
    m_quickRow = new QWidget(this);
    auto *q = new QVBoxLayout(m_quickRow);
    q->setContentsMargins(12, 4, 12, 4);
    q->addWidget(quickAdd);
    // Hidden until addSignedIn() places it; signed out it belongs to no layout and must not show
    // over the prompt.
    m_quickRow->hide();
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    // A store's arrival or departure changes what the panel is made of, so it rebuilds at once;
    // watchStores() then connects to the new store's own signals.
    connect(session, &AuthSession::todosStoreChanged, this, &MenuBarPanel::rebuild);
    connect(session, &AuthSession::boardsStoreChanged, this, &MenuBarPanel::rebuild);
    connect(session, &AuthSession::todosStoreChanged, this, &MenuBarPanel::watchStores);
    connect(session, &AuthSession::boardsStoreChanged, this, &MenuBarPanel::watchStores);
    // Stores that are already there announce nothing, so they are connected here.
    watchStores();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &MenuBarPanel::rebuild);
    rebuild();
}

// The empty day is tested first, since it would otherwise read as "All 0 done". With 3 tasks
// today, 2 open and 1 done give "2 to do · 1 done"; 0 open give "All 3 done" with the party sign.
QString MenuBarPanel::summary(int todayCount, int openCount, int doneCount)
{
    if (todayCount == 0)
        return QStringLiteral("No tasks yet");
    if (openCount > 0)
        return QStringLiteral("%1 to do \u00B7 %2 done").arg(openCount).arg(doneCount);
    return QStringLiteral("All %1 done \U0001F389").arg(todayCount);
}

// Only 1 is singular: 0 gives "0 cards", 1 gives "1 card", 2 gives "2 cards".
QString MenuBarPanel::cardCount(int count)
{
    return QString::number(count) + QStringLiteral(" card") + (count == 1 ? QString() : QStringLiteral("s"));
}

// Called again whenever a store changes. Qt::UniqueConnection keeps a store that stayed from being
// connected twice, and it works with member functions only, so these slots cannot become lambdas.
// A deleted store takes its connections with it.
void MenuBarPanel::watchStores()
{
    // The panel shows what the stores hold, also when the main window changed it.
    if (TodosStore *todos = m_session->todosStore()) {
        connect(todos, &TodosStore::todayChanged, this, &MenuBarPanel::rebuildSoon, Qt::UniqueConnection);
        connect(todos, &TodosStore::overdueChanged, this, &MenuBarPanel::rebuildSoon, Qt::UniqueConnection);
    }
    if (BoardsStore *boards = m_session->boardsStore()) {
        connect(boards, &BoardsStore::cardsChanged, this, &MenuBarPanel::rebuildSoon, Qt::UniqueConnection);
        connect(boards, &BoardsStore::boardsChanged, this, &MenuBarPanel::rebuildSoon, Qt::UniqueConnection);
    }
}

void MenuBarPanel::rebuildSoon()
{
    // One rebuild for a burst of changes, and never from inside a click on a row being replaced.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled while it runs asks for another
        // one instead of being dropped.
        m_rebuildPending = false;
        rebuild();
    });
}

// Returns at the first wait; the coroutine goes on alone and rebuilds when both lists have been
// fetched, one after the other. Signed out there is nothing to wait for, so the snapshot and the
// rebuild run before this returns.
void MenuBarPanel::refresh()
{
    QPointer<MenuBarPanel> self(this);
    [](QPointer<MenuBarPanel> self) -> QCoro::Task<void> {
        if (self && self->m_session->todosStore())
            co_await self->m_session->todosStore()->refresh();
        if (self && self->m_session->boardsStore())
            co_await self->m_session->boardsStore()->listBoards();
        // The panel may have been destroyed during either wait. Past this check there is no
        // further wait, so the plain uses of self hold to the end.
        if (!self)
            co_return;
        refreshWidgetSnapshot(*self->m_session);
        self->rebuild();
    }(self);
}

// Empties the layout and fills it again from the stores. It can run while the panel is open, since
// it deletes old rows later and keeps the field the user may be typing in.
void MenuBarPanel::rebuild()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color(Ink::Paper));
    setPalette(p);
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The quick row is only hidden and stays a child of the panel. Deleting it would leave
        // m_quickRow dangling and lose the text typed so far.
        if (QWidget *old = item->widget(); old == m_quickRow) {
            old->hide();
        } else if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it does not delete the widget it
        // held, which is dealt with above.
        delete item;
    }
    if (m_session->todosStore())
        addSignedIn(layout);
    else
        addSignedOut(layout);
    // The width is fixed, so this fits the height to the new content.
    adjustSize();
}

// Needs a tasks store, which rebuild() has checked. The lists are read once at the top, so the
// empty check and the rows below work from the same state.
void MenuBarPanel::addSignedIn(QVBoxLayout *layout)
{
    TodosStore *todos = m_session->todosStore();
    const QList<PlannerTodo> open = todos->openToday();
    const QList<PlannerTodo> done = todos->completedToday();
    const int overdue = int(todos->overdue().size());

    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    h->addWidget(new BrandMark(20, header));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    QLabel *today = text(QStringLiteral("Today"), Type::Subheadline, Ink::Ink, header);
    QFont bold = today->font();
    bold.setWeight(QFont::DemiBold);
    today->setFont(bold);
    lines->addWidget(today);
    lines->addWidget(text(summary(int(todos->todayCount()), int(open.size()), int(todos->completedTodayCount())),
                          Type::Caption, Ink::InkSecondary, header));
    h->addLayout(lines, 1);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    layout->addWidget(m_quickRow);
    // rebuild() hid the row when it took it out of the layout, so it has to be shown again.
    m_quickRow->show();
    layout->addWidget(divider(this));

    // Finished tasks count as content: a day with 0 open and 2 done still shows the list, not this
    // empty page. Overdue tasks are not part of today's lists, so here they replace the hint with
    // a link.
    if (open.isEmpty() && done.isEmpty()) {
        auto *empty = new QWidget(this);
        auto *e = new QVBoxLayout(empty);
        e->setContentsMargins(12, 16, 12, 16);
        e->setSpacing(6);
        e->addWidget(text(QStringLiteral("Nothing for today"), Type::Callout, Ink::InkSecondary, empty), 0,
                     Qt::AlignHCenter);
        if (overdue > 0) {
            QPushButton *link = rowButton(empty);
            link->setText(QString::number(overdue) + QStringLiteral(" overdue \u2192"));
            dress(link, Type::Caption, Ink::PriorityHigh);
            connect(link, &QPushButton::clicked, this,
                    [this] { m_openLink(QUrl(QStringLiteral("olvarplanner://tasks"))); });
            e->addWidget(link, 0, Qt::AlignHCenter);
        } else {
            e->addWidget(text(QStringLiteral("Type above to add one."), Type::Caption, Ink::InkTertiary, empty), 0,
                         Qt::AlignHCenter);
        }
        layout->addWidget(empty);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Up to this height the panel grows with the list; a longer one scrolls, so the rows below
        // it stay in reach.
        scroll->setMaximumHeight(240);
        auto *list = new QWidget(scroll);
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(0);
        // Captures by reference, so it may be called only while this method runs. What a click
        // needs later is copied into the click handler instead.
        auto addRow = [&](const PlannerTodo &todo, bool isDone) {
            QPushButton *row = rowButton(list);
            row->setIcon(symbol(isDone ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                isDone ? Ink::InkTertiary : Ink::InkSecondary));
            row->setIconSize(QSize(15, 15));
            // A title is the user's text: "&" must not turn into a mnemonic.
            row->setText(MenuText::asTyped(todo.title));
            row->setStyleSheet(row->styleSheet() + QStringLiteral("QPushButton { padding: 6px 12px; }"));
            dress(row, Type::Callout, isDone ? Ink::InkTertiary : Ink::Ink);
            if (isDone) {
                QFont f = row->font();
                f.setStrikeOut(true);
                row->setFont(f);
            }
            QPointer<AuthSession> session(m_session);
            // The handler keeps the task as it was when the row was built. The toggle changes the
            // store, whose signals bring a rebuild with a fresh row.
            connect(row, &QPushButton::clicked, this, [session, todo] {
                // Parameters again, and here they matter most: a rebuild can delete the row, and
                // with it the handler and its captures, while toggleDone() is still being awaited.
                [](QPointer<AuthSession> session, PlannerTodo todo) -> QCoro::Task<void> {
                    if (session && session->todosStore())
                        co_await session->todosStore()->toggleDone(todo);
                    if (session)
                        refreshWidgetSnapshot(*session);
                }(session, todo);
            });
            l->addWidget(row);
        };
        for (const PlannerTodo &todo : open)
            addRow(todo, false);
        for (const PlannerTodo &todo : done)
            addRow(todo, true);
        // Takes up spare height, so that a few rows stay together at the top of the scroll area.
        l->addStretch();
        scroll->setWidget(list);
        layout->addWidget(scroll);
        // Placed below the scroll area, so that it stays in view however long the list is.
        if (overdue > 0) {
            QPushButton *row = rowButton(this);
            row->setText(QStringLiteral("\u24D8  ") + QString::number(overdue) + QStringLiteral(" overdue"));
            dress(row, Type::Caption, Ink::PriorityHigh);
            row->setContentsMargins(12, 6, 12, 6);
            connect(row, &QPushButton::clicked, this,
                    [this] { m_openLink(QUrl(QStringLiteral("olvarplanner://tasks"))); });
            layout->addWidget(row);
        }
    }

    if (BoardsStore *boards = m_session->boardsStore()) {
        layout->addWidget(divider(this));
        // One button with labels laid out inside it. The labels do not take mouse presses, so a
        // click on the text still reaches the button.
        auto *glance = rowButton(this);
        auto *g = new QHBoxLayout(glance);
        g->setContentsMargins(12, 8, 12, 8);
        g->setSpacing(8);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(1);
        titles->addWidget(text(QStringLiteral("BOARD"), Type::Caption, Ink::InkTertiary, glance));
        const std::optional<PlannerBoard> board = boards->activeBoard();
        titles->addWidget(text(board ? board->title : QStringLiteral("Boards"), Type::Callout, Ink::Ink, glance));
        g->addLayout(titles, 1);
        g->addWidget(text(cardCount(int(boards->unarchivedCardCount())), Type::Caption, Ink::InkSecondary, glance));
        // A push button computes its size from its own text and icon, not from a layout inside it.
        // Without this height the two lines of text would be squeezed.
        glance->setMinimumHeight(52);
        connect(glance, &QPushButton::clicked, this,
                [this] { m_openLink(QUrl(QStringLiteral("olvarplanner://boards/card-first"))); });
        layout->addWidget(glance);
    }

    layout->addWidget(divider(this));
    QPushButton *footer = rowButton(this);
    footer->setText(QStringLiteral("Open Olvar Planner"));
    dress(footer, Type::Caption, Ink::InkSecondary);
    footer->setMinimumHeight(36);
    footer->setStyleSheet(footer->styleSheet() + QStringLiteral("QPushButton { padding-left: 12px; }"));
    connect(footer, &QPushButton::clicked, this, [this] { m_openLink(QUrl(QStringLiteral("olvarplanner://tasks"))); });
    layout->addWidget(footer);
}

// Shown while there is no tasks store. The quick row is left out, since an add would have no store
// to go to.
void MenuBarPanel::addSignedOut(QVBoxLayout *layout)
{
    auto *prompt = new QWidget(this);
    auto *v = new QVBoxLayout(prompt);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    v->addWidget(new BrandMark(40, prompt), 0, Qt::AlignHCenter);
    v->addWidget(text(QStringLiteral("Olvar Planner"), Type::Headline, Ink::Ink, prompt), 0, Qt::AlignHCenter);
    QLabel *hint = text(QStringLiteral("Sign in to see today's tasks and quick-add from here."), Type::Caption,
                        Ink::InkSecondary, prompt);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    v->addWidget(hint);
    auto *signIn = new QPushButton(QStringLiteral("Sign in"), prompt);
    signIn->setFont(ShellLook::font(Type::Subheadline));
    signIn->setCursor(Qt::PointingHandCursor);
    signIn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                         "padding: 8px 18px; font-weight: 600; }")
                              .arg(color(Ink::Ink).name(), color(Ink::OnInk).name()));
    // Uses the same link as the footer; what appears for it is up to the owner of the callback.
    connect(signIn, &QPushButton::clicked, this, [this] { m_openLink(QUrl(QStringLiteral("olvarplanner://tasks"))); });
    v->addWidget(signIn, 0, Qt::AlignHCenter);
    layout->addWidget(prompt);
}
