// A card's checklist section over 10, 50 and 100 stored items (the backend's limit for one card),
// in three frames a user sees:
// - first show: the section made for the card, shown, its store loaded from the local backend,
//   and the rows laid out and painted;
// - a tick: a click on the box of a row in view, to the window's repaint of what changed (the
//   write to the backend answers outside the frame);
// - an add: a line typed with its Return into the add field, to the window's repaint of what
//   changed (the write answers outside the frame), at 10, 50 and 99 items, since a card takes 100.
// The limit, measured in the same run on the same items: the same store loaded the same way, and
// what the section shows in plain widgets: a caption and a count label, a plain progress bar and
// its percent, as many plain rows (a `ChecklistCheckbox` and a plain label each) and a plain add
// field, in a column, shown, laid out and painted. For a tick one plain box flipped, its title
// struck through, the count, the percent and the bar moved, and the window repainted; for an add
// a line put into the plain field, one plain row appended, the field emptied, the count, percent
// and bar moved, and the window repainted. The limit is timed right after every frame, between
// frames, so both see the same load. The section keeps the height each title measured at a width
// and paints a tick's strike-through without measuring again, so an add lays the column out again
// without measuring every row and a tick does not lay it out at all; the plain titles keep their
// heights and strike through the same way, which is what a plain label does when told it has
// not changed size. "plain_ratio" is the section over the limit (target
// 2); "frame_ratio" is the frame over 16 ms (target 1 for a tick). Needs a running local backend
// (OLVAR_LOCAL_BACKEND_INFO names its info file).

#include "BenchUser.h"
#include "FrameTiming.h"
#include "SharedFixture.h"
#include "WidgetBenchMain.h"

#include "OlvarApp/Checklist/CardChecklistSection.h"
#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarUI/Components/ChecklistCheckbox.h"
#include "OlvarUI/Components/GrowingTextEdit.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kTarget = 2.0;
const QSize viewport(420, 720);

using BenchBackend::exec;

// Runs the event loop until `done` holds or a minute has passed; whether it holds.
template<typename Done>
bool settleUntil(Done &&done)
{
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// What the event loop does after an input before the screen shows it: the posted layout requests,
// then the window's repaint of what the input and the layout marked dirty. The application never
// paints a whole section for a tick, so neither side of a tick or an add is rendered whole.
void repaintDirty()
{
    QCoreApplication::sendPostedEvents();
}

// The middle one of the widgets that the frame shows at least in part.
template<typename Widget>
qsizetype middleInView(const QList<Widget *> &widgets)
{
    QList<qsizetype> inView;
    for (qsizetype i = 0; i < widgets.size(); ++i)
        if (!widgets[i]->visibleRegion().isEmpty())
            inView.append(i);
    return inView.isEmpty() ? widgets.size() / 2 : inView.at(inView.size() / 2);
}

// Counts the paints of one widget, so that a frame shown to have repainted nothing is caught.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *watched)
    {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// One signed-in session with a card per size, seeded with that many items.
struct Fixture : BenchUser
{
    QTemporaryDir home;
    std::unique_ptr<AuthSession> session;
    QHash<int, PlannerCard> cards;

    QString setUp()
    {
        // The session's settings and group folder stay in a folder of their own.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("OLVAR_GROUP_DIR", home.filePath(QStringLiteral("group")).toUtf8());
        if (const QString failure = signIn(QStringLiteral("checklist-bench-")); !failure.isEmpty())
            return failure;
        session = std::make_unique<AuthSession>(supabase);
        await(session->signIn(email, password, std::nullopt));
        if (!session->userID())
            return QStringLiteral("the session did not sign in");
        const QString board = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!exec(db, "INSERT INTO public.planner_boards (id, user_id, title) VALUES ($1, $2, 'Bench')",
                  {board.toUtf8(), userId.toUtf8()}))
            return QStringLiteral("cannot seed the board");
        for (int count : {10, 50, 99, 100}) {
            PlannerCard card;
            card.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            card.title = QStringLiteral("Reel %1").arg(count);
            card.checklistTotal = count;
            if (!exec(db, "INSERT INTO public.planner_cards (id, board_id, user_id, title) VALUES ($1, $2, $3, $4)",
                      {card.id.toUtf8(), board.toUtf8(), userId.toUtf8(), card.title.toUtf8()})
                || !exec(db,
                         "INSERT INTO public.planner_card_checklist_items (card_id, title, position, is_done) "
                         "SELECT $1, 'Step ' || n || ': check the hook, the sponsor read and the end card', n, "
                         "n % 3 = 0 FROM generate_series(0, $2::int - 1) AS n",
                         {card.id.toUtf8(), QByteArray::number(count)}))
                return QStringLiteral("cannot seed the checklist");
            cards.insert(count, card);
        }
        return {};
    }

    ~Fixture()
    {
        session.reset();
        cards.clear();
    }
};

// The section in a frame, as the inspector holds it: in a column whose room left over goes to a
// stretch below the sections, not into the section.
struct ShownSection
{
    QScrollArea frame;
    CardChecklistSection *section;

    ShownSection(AuthSession *session, const PlannerCard &card)
    {
        frame.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        section = new CardChecklistSection(session, card, content);
        column->addWidget(section);
        column->addStretch(1);
        frame.setWidget(content);
        frame.resize(viewport);
        frame.show();
    }
    bool loaded() const { return section->store() && section->store()->isLoaded(); }
    // Waits for the first load as the limit's load is awaited: in an event loop that ends when the
    // store says so, not in turns of polling, whose sleeps would count against the section.
    bool waitLoaded()
    {
        CardChecklistStore *store = section->store();
        if (store && !store->isLoaded()) {
            QEventLoop loop;
            QObject::connect(store, &CardChecklistStore::isLoadedChanged, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return loaded();
    }
    void paint(QPixmap &into)
    {
        QCoreApplication::sendPostedEvents();
        frame.render(&into);
    }
};

// A plain word-wrapped title that keeps the height it measured at a width, and strikes its line
// through by painting, without being measured again.
class PlainChecklistTitle : public QLabel
{
public:
    PlainChecklistTitle(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    int heightForWidth(int width) const override
    {
        if (const auto known = m_heights.constFind(width); known != m_heights.cend())
            return *known;
        return m_heights[width] = QLabel::heightForWidth(width);
    }
    void setStruck(bool struck)
    {
        m_struck = struck;
        update();
    }
    bool struck() const { return m_struck; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_struck)
            return;
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int y = contentsRect().top() + metrics.ascent() - metrics.strikeOutPos();
        painter.drawLine(contentsRect().left(), y, contentsRect().left() + metrics.horizontalAdvance(text()), y);
    }

private:
    mutable QHash<int, int> m_heights;
    bool m_struck = false;
};

// The limit's column: what a checklist shows, in plain widgets. A header with a caption and a
// count, a plain progress bar with its percent, one plain box and one plain label per item, and a
// plain add field; a tick or an add changes the same pixels the section's does.
struct PlainColumn
{
    QScrollArea frame;
    QWidget *content = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(content);
    QLabel *count = new QLabel(content);
    QProgressBar *bar = new QProgressBar(content);
    QLabel *percent = new QLabel(content);
    QLineEdit *field = new QLineEdit(content);
    QVBoxLayout *rows = new QVBoxLayout;
    QList<ChecklistCheckbox *> boxes;
    QList<PlainChecklistTitle *> titles;
    int done = 0;

    explicit PlainColumn(const QList<ChecklistItem> &items)
    {
        frame.setWidgetResizable(true);
        auto *header = new QHBoxLayout;
        header->addWidget(new QLabel(QStringLiteral("CHECKLIST"), content));
        header->addWidget(count);
        header->addStretch(1);
        column->addLayout(header);
        auto *progress = new QHBoxLayout;
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        progress->addWidget(bar, 1);
        progress->addWidget(percent);
        column->addLayout(progress);
        column->addLayout(rows);
        column->addWidget(field);
        column->addStretch(1);
        for (const ChecklistItem &item : items)
            append(item);
        frame.setWidget(content);
        frame.resize(viewport);
        frame.show();
    }
    void append(const ChecklistItem &item)
    {
        auto *line = new QWidget(content);
        auto *row = new QHBoxLayout(line);
        auto *box = new ChecklistCheckbox(item.isDone, 20, line);
        auto *label = new PlainChecklistTitle(item.title, line);
        label->setStruck(item.isDone);
        row->addWidget(box);
        row->addWidget(label, 1);
        rows->addWidget(line);
        boxes.append(box);
        titles.append(label);
        done += item.isDone ? 1 : 0;
        showProgress();
    }
    // A tick as the screen shows it: the box, the title struck through, the count and the bar.
    void tick(qsizetype at)
    {
        ChecklistCheckbox *box = boxes.at(at);
        box->setOn(!box->isOn());
        titles.at(at)->setStruck(box->isOn());
        done += box->isOn() ? 1 : -1;
        showProgress();
    }
    // The last row taken away again, untimed, so that every add adds to the same count.
    void removeLast()
    {
        delete boxes.takeLast()->parentWidget();
        done -= titles.takeLast()->struck() ? 1 : 0;
        showProgress();
    }
    void showProgress()
    {
        const auto total = int(boxes.size());
        count->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        bar->setRange(0, std::max(total, 1));
        bar->setValue(done);
        percent->setText(QStringLiteral("%1%").arg(total ? done * 100 / total : 0));
    }
    bool exposed() const { return frame.windowHandle() && frame.windowHandle()->isExposed(); }
    void paint(QPixmap &into)
    {
        QCoreApplication::sendPostedEvents();
        frame.render(&into);
    }
};

// The same store the section makes, loaded the same way, for the limit's first show.
QList<ChecklistItem> loadPlainly(Fixture &fixture, const PlannerCard &card)
{
    CardChecklistStore store(fixture.supabase, fixture.userId, card.id, card.organizationId);
    await(store.load());
    return store.items();
}

void BM_FirstShow(benchmark::State &state)
{
    Fixture *fixture = sharedFixture<Fixture>(state);
    if (!fixture)
        return;
    const PlannerCard card = fixture->cards.value(int(state.range(0)));
    QPixmap picture(viewport);
    bool complete = true;
    std::vector<double> plain;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            ShownSection shown(fixture->session.get(), card);
            complete = shown.waitLoaded() && complete;
            shown.paint(picture);
            complete = shown.section->rows().size() == card.checklistTotal && complete;
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            PlainColumn column(loadPlainly(*fixture, card));
            column.paint(picture);
            plain.push_back(double(timer.nsecsElapsed()) / 1e6);
        });
    if (!complete) {
        state.SkipWithError("the section did not show every item");
        return;
    }
    FrameTiming::report(state, frames, RatioToLimit::median(plain));
    state.counters["target"] = kTarget;
}

void BM_Tick(benchmark::State &state)
{
    Fixture *fixture = sharedFixture<Fixture>(state);
    if (!fixture)
        return;
    const PlannerCard card = fixture->cards.value(int(state.range(0)));
    ShownSection shown(fixture->session.get(), card);
    if (!settleUntil([&] { return shown.loaded(); })) {
        state.SkipWithError("the checklist did not load");
        return;
    }
    // The middle row of those in view, as a user ticks what they see, ticked and unticked in turn;
    // each write is answered before the next click.
    repaintDirty();
    const QString id = shown.section->rows().at(middleInView(shown.section->rows()))->inputs().item.id;
    const auto middle = [&] {
        for (ChecklistRow *row : shown.section->rows())
            if (row->inputs().item.id == id)
                return row;
        return shown.section->rows().constFirst();
    };
    bool expected = middle()->inputs().item.isDone;
    const auto stored = [&] {
        return exec(fixture->db,
                    "SELECT 1 FROM public.planner_card_checklist_items WHERE id = $1::uuid AND is_done = $2::boolean",
                    {id.toUtf8(), expected ? "true" : "false"}, 1);
    };
    PaintCount boxPaints(middle()->tickButton());
    PaintCount barPaints(shown.section->progressBar());
    bool repainted = true;
    PlainColumn column(shown.section->store()->items());
    settleUntil([&] { return column.exposed(); });
    repaintDirty();
    const qsizetype at = middleInView(column.boxes);
    std::vector<double> plain;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            middle()->tickButton()->click();
            repaintDirty();
        },
        [&] {
            repainted = repainted && boxPaints.count > 0 && barPaints.count > 0;
            boxPaints.count = barPaints.count = 0;
            expected = !expected;
            settleUntil([&] { return stored() && !shown.section->store()->isWorking(); });
            QElapsedTimer timer;
            timer.start();
            column.tick(at);
            repaintDirty();
            plain.push_back(double(timer.nsecsElapsed()) / 1e6);
        });
    // The last write's answer and its realtime echo may still be on their way.
    if (!settleUntil([&] { return middle()->inputs().item.id == id && middle()->inputs().item.isDone == expected; })) {
        state.SkipWithError("the tick did not stay");
        return;
    }
    if (!repainted) {
        state.SkipWithError("a tick did not repaint its box and the bar");
        return;
    }
    FrameTiming::report(state, frames, RatioToLimit::median(plain));
    state.counters["target"] = kTarget;
}

void BM_Add(benchmark::State &state)
{
    Fixture *fixture = sharedFixture<Fixture>(state);
    if (!fixture)
        return;
    const PlannerCard card = fixture->cards.value(int(state.range(0)));
    ShownSection shown(fixture->session.get(), card);
    if (!settleUntil([&] { return shown.loaded(); })) {
        state.SkipWithError("the checklist did not load");
        return;
    }
    ChecklistItem extra = shown.section->store()->items().constFirst();
    extra.title = QStringLiteral("Added in the bench");
    PlainColumn column(shown.section->store()->items());
    settleUntil([&] { return column.exposed(); });
    std::vector<double> plain;
    int added = 0;
    const std::vector<double> frames = FrameTiming::frames(
        state,
        [&] {
            shown.section->composer()->setPlainText(QStringLiteral("Added in the bench %1\n").arg(++added));
            repaintDirty();
        },
        [&] {
            // The added row, stored, then gone again, so that every frame adds to the same count.
            settleUntil([&] {
                return exec(fixture->db,
                            "SELECT 1 FROM public.planner_card_checklist_items WHERE card_id = $1 "
                            "AND title LIKE 'Added in%' HAVING count(*) > 0",
                            {card.id.toUtf8()}, 1);
            });
            exec(fixture->db, "DELETE FROM public.planner_card_checklist_items WHERE card_id = $1 AND title LIKE 'Added in%'",
                 {card.id.toUtf8()});
            settleUntil([&] { return shown.section->rows().size() == card.checklistTotal; });
            // The line typed into the plain field, added, and the field emptied, as the section's
            // is; then taken away again.
            QElapsedTimer timer;
            timer.start();
            column.field->setText(extra.title);
            column.append(extra);
            column.field->clear();
            repaintDirty();
            plain.push_back(double(timer.nsecsElapsed()) / 1e6);
            column.removeLast();
            repaintDirty();
        });
    FrameTiming::report(state, frames, RatioToLimit::median(plain));
    state.counters["target"] = kTarget;
}

} // namespace

BENCHMARK(BM_FirstShow)->Arg(10)->Arg(50)->Arg(100)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick)->Arg(10)->Arg(50)->Arg(100)->Iterations(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Arg(10)->Arg(50)->Arg(99)->Iterations(9)->Unit(benchmark::kMillisecond);

OLVAR_WIDGETS_BENCHMARK_MAIN()
