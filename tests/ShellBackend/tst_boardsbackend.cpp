// The boards screen in process against the local backend: a board made from the empty state,
// cards added, dragged to another stage and reordered, published, archived and restored, deleted
// after the confirmation, the pipeline edited; and a teammate's card arriving through realtime.

#include "OlvarApp/Boards/ArchiveSheet.h"
#include "OlvarApp/Boards/BoardsScreen.h"
#include "OlvarApp/Boards/CardFlowView.h"
#include "OlvarApp/Boards/CardTransfer.h"
#include "OlvarApp/Boards/DeleteStageSheet.h"
#include "OlvarApp/Boards/KanbanColumn.h"
#include "OlvarApp/Boards/KanbanView.h"
#include "OlvarApp/Boards/PipelineEditorSheet.h"

#include "OlvarData/Boards/BoardsStore.h"

#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "OlvarUI/Components/OAlert.h"

#include <QListWidget>
#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;

// "title:status" of the board's rows, top of each stage first.
QStringList stored(const QString &board)
{
    QStringList rows;
    for (const QStringList &row : sql("SELECT title, status FROM public.planner_cards WHERE board_id = $1::uuid "
                                      "ORDER BY status, position, title",
                                      {board.toUtf8()}))
        rows << row.join(u':');
    return rows;
}

PlannerCard titled(const BoardsStore &store, const QString &title)
{
    for (const PlannerCard &card : store.cards())
        if (card.title == title)
            return card;
    qFatal("no card titled %s", qPrintable(title));
}

// Presses the prompt's button that carries the text.
void press(OAlert *box, const QString &text)
{
    QVERIFY(box);
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text) {
            button->click();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// A drop as the window system delivers it, onto a point of a column's tiles.
bool dropOn(CardFlowView *body, const QString &cardID, QPointF at)
{
    std::unique_ptr<QMimeData> mime(CardTransfer{cardID}.toMimeData());
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(body->viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(body->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

class TestBoardsBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void aBoardsDayEndToEnd()
    {
        SignedInBackend backend(QStringLiteral("boards-screen"));
        BoardsStore store(backend.online, backend.user.id, std::nullopt);
        await(store.listBoards());
        BoardsScreen screen(&store, nullptr, nullptr);
        screen.resize(1500, 900);
        screen.show();
        QVERIFY(screen.showsEmptyState());

        // A board, then three cards in the first stage: each new one on top.
        screen.createBoard(QStringLiteral("  Launch plan "));
        QTRY_COMPARE_WITH_TIMEOUT(store.boards().size(), 1, patience);
        QTRY_VERIFY(!screen.showsEmptyState());
        const QString board = *store.activeBoardID();
        QCOMPARE(sql("SELECT title FROM public.planner_boards WHERE id = $1::uuid", {board.toUtf8()}).value(0).value(0),
                 QStringLiteral("Launch plan"));
        // A person adds one card at a time; each add reads the lowest position the server holds,
        // so each waits for the one before it to land.
        qsizetype added = 0;
        for (const QString &title : {QStringLiteral("Teaser"), QStringLiteral("Trailer"), QStringLiteral("Premiere")}) {
            screen.addCardIn(CardStatus::idea());
            QVERIFY(screen.openSheet());
            screen.addCard(title, ContentPlatform::Youtube, CardPriority::Normal);
            ++added;
            QTRY_COMPARE_WITH_TIMEOUT(store.cards().size(), added, patience);
        }
        QCOMPARE(stored(board), (QStringList{"Premiere:idea", "Trailer:idea", "Teaser:idea"}));

        // Dragged onto the Scripting column, then onto a tile there: reordered above it.
        KanbanColumn *scripting = screen.kanban()->column(CardStatus::scripting());
        QVERIFY(scripting);
        const QPointF emptyArea(40, scripting->body()->height() - 10);
        QVERIFY(dropOn(scripting->body(), titled(store, QStringLiteral("Teaser")).id, emptyArea));
        QTRY_COMPARE_WITH_TIMEOUT(stored(board), (QStringList{"Premiere:idea", "Trailer:idea", "Teaser:scripting"}),
                                  patience);
        QCOMPARE(store.cardsWithStatus(CardStatus::scripting()).size(), 1);
        const QRectF teaserTile = *scripting->body()->tileRect(titled(store, QStringLiteral("Teaser")).id);
        QVERIFY(dropOn(scripting->body(), titled(store, QStringLiteral("Premiere")).id, teaserTile.center()));
        QTRY_COMPARE_WITH_TIMEOUT(stored(board), (QStringList{"Trailer:idea", "Premiere:scripting", "Teaser:scripting"}),
                                  patience);
        // A card dropped onto itself is refused and nothing is sent.
        const QRectF premiereTile = *scripting->body()->tileRect(titled(store, QStringLiteral("Premiere")).id);
        QVERIFY(!dropOn(scripting->body(), titled(store, QStringLiteral("Premiere")).id, premiereTile.center()));

        // Published from the prompt: archived with a publication time, and in the archive.
        screen.askToPublish(titled(store, QStringLiteral("Trailer")));
        press(screen.openPrompt(), QStringLiteral("Mark as Published"));
        QTRY_COMPARE_WITH_TIMEOUT(
            sql("SELECT status, published_at IS NOT NULL FROM public.planner_cards WHERE title = 'Trailer' "
                "AND board_id = $1::uuid",
                {board.toUtf8()})
                .value(0),
            (QStringList{"archived", "t"}), patience);
        ArchiveSheet archive(&store, nullptr);
        QCOMPARE(archive.shownSections().size(), 2);
        QVERIFY(archive.shownSections().at(1).contains(QStringLiteral("Trailer")));
        archive.restore(titled(store, QStringLiteral("Trailer")));
        QTRY_VERIFY(archive.showsEmptyState());
        QTRY_COMPARE_WITH_TIMEOUT(
            sql("SELECT status, published_at IS NULL, archived_at IS NULL FROM public.planner_cards "
                "WHERE title = 'Trailer' AND board_id = $1::uuid",
                {board.toUtf8()})
                .value(0),
            (QStringList{"idea", "t", "t"}), patience);

        // Deleting asks first; "Cancel" keeps the card, "Delete Card" removes it and closes its panel.
        const PlannerCard teaser = titled(store, QStringLiteral("Teaser"));
        screen.selectCard(teaser);
        screen.askToDelete(teaser);
        QCOMPARE(screen.openPrompt()->title(), QStringLiteral("Delete this card?"));
        press(screen.openPrompt(), QStringLiteral("Cancel"));
        QCOMPARE(store.cards().size(), 3);
        screen.askToDelete(teaser);
        press(screen.openPrompt(), QStringLiteral("Delete Card"));
        QTRY_COMPARE_WITH_TIMEOUT(stored(board).size(), 2, patience);
        QVERIFY(!screen.selectedCard());

        // The last card open in the panel: deleting it closes the panel too.
        screen.askToDelete(titled(store, QStringLiteral("Premiere")));
        press(screen.openPrompt(), QStringLiteral("Delete Card"));
        QTRY_COMPARE_WITH_TIMEOUT(store.cards().size(), 1, patience);
        const PlannerCard last = store.cards().first();
        screen.selectCard(last);
        screen.askToDelete(last);
        press(screen.openPrompt(), QStringLiteral("Delete Card"));
        QTRY_VERIFY_WITH_TIMEOUT(store.cards().isEmpty(), patience);
        QVERIFY(!screen.selectedCard());
        QVERIFY(!screen.panel()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(stored(board).isEmpty(), patience);

        // The pipeline: a new stage at the end, moved to the top, then deleted.
        PipelineEditorSheet editor(&store);
        editor.openNewStage();
        auto *add = qobject_cast<NewStageSheet *>(editor.openSheet());
        QVERIFY(add);
        add->setLabel(QStringLiteral(" Thumbnails "));
        add->add();
        QTRY_COMPARE_WITH_TIMEOUT(editor.list()->count(), 6, patience);
        // Once stored, the stage carries the server's key; the name is kept without its spaces.
        const auto storedLast = [&board] {
            return sql("SELECT settings->'pipeline'->-1->>'key', settings->'pipeline'->-1->>'label' "
                       "FROM public.planner_boards WHERE id = $1::uuid",
                       {board.toUtf8()})
                .value(0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedLast().value(1), QStringLiteral("Thumbnails"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(store.activePipeline().last().key.rawValue, storedLast().value(0), patience);
        editor.reorder({5}, 0);
        QTRY_COMPARE_WITH_TIMEOUT(store.activePipeline().first().label, QStringLiteral("Thumbnails"), patience);
        QTRY_COMPARE_WITH_TIMEOUT(
            sql("SELECT settings->'pipeline'->0->>'label' FROM public.planner_boards WHERE id = $1::uuid",
                {board.toUtf8()})
                .value(0)
                .value(0),
            QStringLiteral("Thumbnails"), patience);
        QCOMPARE(screen.kanban()->columns().first()->stage().label, QStringLiteral("Thumbnails"));
        DeleteStageSheet remove(&store, store.activePipeline().first());
        remove.confirm();
        QTRY_COMPARE_WITH_TIMEOUT(store.activePipeline().size(), 5, patience);
        QCOMPARE(screen.kanban()->columns().size(), 5);
    }

    void aTeammatesCardArrivesThroughRealtime()
    {
        SignedInBackend owner(QStringLiteral("boards-owner"));
        SignedInBackend mate(QStringLiteral("boards-mate"));
        const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Studio', $1) RETURNING id",
                                {owner.user.id.toUtf8()})
                                .value(0)
                                .value(0);
        for (const SignedInBackend *member : {&owner, &mate})
            sql("INSERT INTO public.organization_members (organization_id, user_id, role, app_access) "
                "VALUES ($1, $2, $3, '{\"planner\": \"edit\"}') ON CONFLICT DO NOTHING",
                {org.toUtf8(), member->user.id.toUtf8(), member == &owner ? "owner" : "editor"});
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title, organization_id) "
                                  "VALUES ($1::uuid, 'Team board', $2::uuid) RETURNING id",
                                  {owner.user.id.toUtf8(), org.toUtf8()})
                                  .value(0)
                                  .value(0);

        BoardsStore store(owner.online, owner.user.id, org);
        await(store.listBoards());
        BoardsScreen screen(&store, nullptr, nullptr);
        screen.resize(1400, 800);
        screen.show();
        store.startRealtime();
        QTRY_VERIFY_WITH_TIMEOUT(store.channelsSubscribed(), patience);
        QCOMPARE(screen.kanban()->column(CardStatus::scripting())->count(), 0);

        mate.insert(QStringLiteral("planner_cards"),
                    QJsonObject{{"board_id", board}, {"user_id", mate.user.id}, {"organization_id", org},
                                {"title", "From a teammate"}, {"status", "scripting"}, {"position", 0}});
        QTRY_COMPARE_WITH_TIMEOUT(screen.kanban()->column(CardStatus::scripting())->count(), 1, patience);
        QCOMPARE(screen.kanban()->column(CardStatus::scripting())->body()->tileIDs().size(), 1);
        store.stopRealtime();
    }
};

QTEST_MAIN(TestBoardsBackend)
#include "tst_boardsbackend.moc"
