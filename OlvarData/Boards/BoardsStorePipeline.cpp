// The pipeline stages of the active board: each edit shows at once, raises the count of its own
// change notices to absorb, and is taken out again alone when the backend refuses it.

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Boards/PipelineStageUndo.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include <QUuid>

// An edit in pipelineEdit starts from this same BoardColumnRules::pipeline call, so what is shown
// and what is changed follow one rule.
QList<PipelineStageOverride> BoardsStore::activePipeline() const
{
    return BoardColumnRules::pipeline(activeBoard());
}

// Gives 0 to 3, one for each live channel that covers the board. The active board's feed is
// counted without comparing ids, so the caller must pass the active board, as mutatePipeline does.
int BoardsStore::echoCount(const PlannerBoard &board) const
{
    // Only channels whose subscription the server confirmed will announce the write; counting a
    // channel that never joined would swallow the next change someone else makes.
    const auto live = [](const RowChangeFeed *feed) { return feed && feed->isSubscribed(); };
    int count = 0;
    if (live(m_activeBoardFeed))
        ++count;
    if (board.userId == m_userID && live(m_boardsFeed))
        ++count;
    // The first test keeps an unset m_organizationID from matching a board that has no
    // organization either.
    if (m_organizationID && board.organizationId == m_organizationID && live(m_orgBoardsFeed))
        ++count;
    return count;
}

namespace {

void setBoardPipeline(PlannerBoard &board, QList<PipelineStageOverride> stages)
{
    BoardSettings settings = board.settings.value_or(BoardSettings());
    settings.pipeline = std::move(stages);
    board.settings = settings;
}

// A stage edit as an edit of its board: a refusal takes out this edit alone, and a board that had
// no pipeline of its own before has none again.
RowEdit<PlannerBoard> pipelineEdit(std::function<void(QList<PipelineStageOverride> &)> mutation)
{
    // What the apply step learns and the revert step needs. Both lambdas hold it through one
    // shared pointer, so copies of the edit still see the same record.
    struct Made
    {
        std::optional<BoardSettings> settings;
        // Empty until the edit has been applied, in which case the revert has nothing to take out.
        std::optional<PipelineStageUndo> undo;
    };
    const auto made = std::make_shared<Made>();
    RowEdit<PlannerBoard> edit;
    edit.alter(
        [mutation, made](PlannerBoard &board) {
            const QList<PipelineStageOverride> before = BoardColumnRules::pipeline(board);
            QList<PipelineStageOverride> stages = before;
            mutation(stages);
            // The old settings and both lists must be recorded before setBoardPipeline overwrites
            // the settings and the move empties stages.
            made->settings = board.settings;
            made->undo.emplace(before, stages);
            setBoardPipeline(board, std::move(stages));
        },
        [made](PlannerBoard &board) {
            if (!made->undo)
                return;
            // The undo works on the pipeline as the board has it now, not on the saved list, so
            // stage changes made since the edit are not lost.
            const QList<PipelineStageOverride> stages = made->undo->revert(BoardColumnRules::pipeline(board));
            setBoardPipeline(board, stages);
            // Example: a board without settings gets a stage and the write is refused. The list
            // equals the defaults again, so pipeline is cleared, then the settings equal
            // BoardSettings() and are cleared too. If another edit has changed the list meanwhile,
            // it differs from the defaults and stays.
            const bool hadOwnPipeline = made->settings && made->settings->pipeline;
            if (!hadOwnPipeline && stages == BoardColumnRules::defaultStageOverrides())
                board.settings->pipeline = std::nullopt;
            // This must follow the clearing of pipeline, or the comparison with blank settings
            // would fail. A setting filled in meanwhile also keeps the settings alive.
            if (!made->settings && board.settings == BoardSettings())
                board.settings = std::nullopt;
        });
    return edit;
}

} // namespace

// Shared path of the stage edits: find the active board, raise the echo count, show the mutation,
// await remote, and on refusal give the echoes back and set the error. Without an active board in
// m_boards it returns false and remote never runs.
QCoro::Task<bool> BoardsStore::mutatePipeline(std::function<void(QList<PipelineStageOverride> &)> mutation,
                                              std::function<QCoro::Task<void>()> remote, QString failureMessage)
{
    if (!m_activeBoardID)
        co_return false;
    const auto at = std::find_if(m_boards.cbegin(), m_boards.cend(),
                                 [&](const PlannerBoard &board) { return board.id == *m_activeBoardID; });
    if (at == m_boards.cend())
        co_return false;
    // Copied because setBoards replaces the list that the iterator points into. The id also ties a
    // later revert to this board, even if another one has become active by then.
    const QString boardID = at->id;
    QPointer<BoardsStore> self(this);
    // Fixed before the write, since a notice may arrive ahead of the reply. The same number is
    // taken off on refusal, even if a channel joined or dropped in between.
    const int echoes = echoCount(*at);
    setPendingSelfEchoes(m_pendingSelfEchoes + echoes);

    // Looks the board up by id on each call and publishes a changed copy through setBoards. A
    // board that has left the list is simply not touched.
    const OptimisticEdit::RowChange<PlannerBoard> change = [self, boardID](const std::function<void(PlannerBoard &)> &fn) {
        if (!self)
            return;
        QList<PlannerBoard> boards = self->m_boards;
        for (PlannerBoard &board : boards) {
            if (board.id == boardID)
                fn(board);
        }
        self->setBoards(std::move(boards));
        self->saveBoardsCache();
    };
    // The exception's text goes to the log only; the user sees failureMessage, whatever type was
    // thrown.
    const OptimisticEdit::Sentence sentence = [failureMessage](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            qCCritical(lcBoards, "pipeline mutate FAILED: %s", e.what());
        } catch (...) {
        }
        return failureMessage;
    };
    const WriteOutcome outcome
        = co_await OptimisticEdit::run<PlannerBoard>(this, pipelineEdit(mutation), change, remote, sentence);
    // The store may have been destroyed during the await, so self is tested before any member is
    // used.
    if (outcome || !self)
        co_return outcome.isDone();
    // A refused write sends no notices. With two live channels the count went up by 2 and comes
    // down by 2; left raised, it would swallow two changes made by others.
    setPendingSelfEchoes(m_pendingSelfEchoes - echoes);
    setLastError(outcome.refusal());
    co_return false;
}

QCoro::Task<void> BoardsStore::addStage(QString label, QString colorKey, std::optional<QString> icon)
{
    label = label.trimmed();
    if (label.isEmpty() || !m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    // A local key that is never sent to the backend. Its random part keeps two pending stages
    // apart until the reload replaces the list.
    const QString pendingKey
        = QStringLiteral("stage_pending_") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    QPointer<BoardsStore> self(this);
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        // Filled by position, so reordering the fields of PipelineStageOverride would silently
        // change what the values mean.
        stages.append({CardStatus(pendingKey), label, colorKey, icon, false, true});
    };
    // A coroutine lambda reads its captures from the closure object, so the std::function must
    // outlive the task.
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        // If this throws, the reload is skipped and the pending stage is taken out again.
        co_await repo.addStage(boardID, label, colorKey, icon);
        if (self)
            co_await self->reloadActiveBoard();
    };
    const QString failure = QStringLiteral("Couldn't add the stage.");
    co_await mutatePipeline(mutation, remote, failure);
}

namespace {

// The first stage with the key, changed; the list stays as it is without one.
void changeStage(QList<PipelineStageOverride> &stages, const CardStatus &key,
                 const std::function<void(PipelineStageOverride &)> &change)
{
    // Stops at the first match, so keys are expected to be unique within a pipeline.
    for (PipelineStageOverride &stage : stages) {
        if (stage.key == key) {
            change(stage);
            return;
        }
    }
}

} // namespace

// A label of only spaces changes nothing. A key that is not in the list leaves the shown stages
// alone, yet the backend is still asked.
QCoro::Task<void> BoardsStore::renameStage(CardStatus key, QString label)
{
    label = label.trimmed();
    if (label.isEmpty() || !m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        changeStage(stages, key, [&](PipelineStageOverride &stage) { stage.label = label; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        // Only the label slot is filled; the other fields go out as empty optionals.
        const std::optional<QString> newLabel = label, none;
        co_await repo.updateStage(boardID, key.rawValue, newLabel, none, none, std::nullopt);
    };
    const QString failure = QStringLiteral("Couldn't rename the stage.");
    co_await mutatePipeline(mutation, remote, failure);
}

QCoro::Task<void> BoardsStore::recolorStage(CardStatus key, QString colorKey)
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        changeStage(stages, key, [&](PipelineStageOverride &stage) { stage.colorKey = colorKey; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        const std::optional<QString> newColor = colorKey, none;
        co_await repo.updateStage(boardID, key.rawValue, none, newColor, none, std::nullopt);
    };
    const QString failure = QStringLiteral("Couldn't recolor the stage.");
    co_await mutatePipeline(mutation, remote, failure);
}

// The icon always goes out as a present value, so an empty string is sent as an empty icon, not as
// an absent one.
QCoro::Task<void> BoardsStore::setStageIcon(CardStatus key, QString icon)
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        changeStage(stages, key, [&](PipelineStageOverride &stage) { stage.icon = icon; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        const std::optional<QString> newIcon = icon, none;
        co_await repo.updateStage(boardID, key.rawValue, none, none, newIcon, std::nullopt);
    };
    const QString failure = QStringLiteral("Couldn't update the stage icon.");
    co_await mutatePipeline(mutation, remote, failure);
}

QCoro::Task<void> BoardsStore::setStageVisible(CardStatus key, bool visible)
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        changeStage(stages, key, [&](PipelineStageOverride &stage) { stage.visible = visible; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        const std::optional<QString> none;
        // visible is wrapped in an optional, so false still counts as a given value and differs
        // from std::nullopt.
        co_await repo.updateStage(boardID, key.rawValue, none, none, none, visible);
    };
    const QString failure = QStringLiteral("Couldn't update the stage.");
    co_await mutatePipeline(mutation, remote, failure);
}

QCoro::Task<void> BoardsStore::reorderStages(QList<CardStatus> orderedKeys)
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        // Reorders the list as it stands when the mutation runs, while the backend receives the
        // requested keys themselves.
        stages = BoardColumnRules::reorderedStages(stages, orderedKeys);
    };
    const std::function<QCoro::Task<void>()> remote
        = [=]() -> QCoro::Task<void> { co_await repo.reorderStages(boardID, orderedKeys); };
    const QString failure = QStringLiteral("Couldn't reorder the stages.");
    co_await mutatePipeline(mutation, remote, failure);
}

// Two nested edits: the outer one moves the cards, and its write step runs the stage removal
// through mutatePipeline. Equal keys are turned away, since the cards would move to the stage
// being removed.
QCoro::Task<void> BoardsStore::deleteStage(CardStatus key, CardStatus fallbackKey)
{
    if (!m_activeBoardID || key == fallbackKey)
        co_return;
    const QString boardID = *m_activeBoardID;
    QPointer<BoardsStore> self(this);
    // The stage's cards move to the fallback as edits of their own: a refusal moves back only the
    // cards still there, and keeps every other change of the list made meanwhile.
    OptimisticEdit::RowEdits<PlannerCard> moved;
    for (const PlannerCard &card : std::as_const(m_cards)) {
        if (card.status != key)
            continue;
        RowEdit<PlannerCard> edit;
        edit.set(&PlannerCard::status, fallbackKey);
        moved.append({card.id, edit});
    }
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        stages.removeIf([&](const PipelineStageOverride &stage) { return stage.key == key; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        // The delete must succeed before either reload. self is tested again after each await
        // because the store can go away during any of them.
        co_await repo.deleteStage(boardID, key.rawValue, fallbackKey.rawValue);
        if (!self)
            co_return;
        co_await self->reloadActiveBoard();
        if (self)
            co_await self->loadCards();
    };
    const QString failure = QStringLiteral("Couldn't delete the stage.");
    // The board's stages take the change through their own step, which tells its refusal.
    const OfflineIdentity::WriteOfRows write = [self, mutation, remote, failure](QList<QString>) -> QCoro::Task<void> {
        // Stays false when the store is gone, so that case counts as a failed write too.
        bool done = false;
        if (self)
            done = co_await self->mutatePipeline(mutation, remote, failure);
        // mutatePipeline reports refusal as a bool, but the card edit learns of it by exception.
        // Without the throw the cards would stay in the fallback stage while the deleted stage
        // came back.
        if (!done)
            throw RestRows::noRowReached();
    };
    const auto change = [this](const QString &id, const std::function<void(PlannerCard &)> &fn) { changeCard(id, fn); };
    co_await OptimisticEdit::editRows<PlannerCard>(this, moved, change, write, OptimisticEdit::always(failure),
                                                   m_pendingEdits);
}

QCoro::Task<void> BoardsStore::reloadActiveBoard()
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    QPointer<BoardsStore> self(this);
    QList<PlannerBoard> answer;
    // addStage and deleteStage await this inside their remote step. A failed reload is therefore
    // logged and dropped here, or a write that had succeeded would be treated as refused.
    try {
        answer = co_await repository().boards(m_userID, m_organizationID);
    } catch (const std::exception &e) {
        if (self)
            qCCritical(lcBoards, "reloadActiveBoard FAILED: %s", e.what());
        co_return;
    }
    // An answer that arrives after the active board has changed is discarded.
    if (!self || m_activeBoardID != boardID)
        co_return;
    // An empty answer without a fresh session is not taken as proof that the boards are gone, so
    // the current list stays. With a fresh session it does empty the list.
    if (answer.isEmpty() && !m_boards.isEmpty() && !m_supabase->hasFreshSession())
        co_return;
    setBoards(std::move(answer));
    saveBoardsCache();
}
