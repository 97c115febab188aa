// The pipeline stages of the active board: each edit shows at once, raises the count of its own
// change notices to absorb, and is undone when the backend refuses it.

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Realtime/RowChangeFeed.h"

#include <QUuid>

QList<PipelineStageOverride> BoardsStore::activePipeline() const
{
    return BoardColumnRules::pipeline(activeBoard());
}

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
    if (m_organizationID && board.organizationId == m_organizationID && live(m_orgBoardsFeed))
        ++count;
    return count;
}

QCoro::Task<bool> BoardsStore::mutatePipeline(std::function<void(QList<PipelineStageOverride> &)> mutation,
                                              std::function<QCoro::Task<void>()> remote, QString failureMessage)
{
    if (!m_activeBoardID)
        co_return false;
    const auto at = std::find_if(m_boards.cbegin(), m_boards.cend(),
                                 [&](const PlannerBoard &board) { return board.id == *m_activeBoardID; });
    if (at == m_boards.cend())
        co_return false;
    const qsizetype index = at - m_boards.cbegin();
    QPointer<BoardsStore> self(this);
    const QList<PlannerBoard> snapshot = m_boards;

    PlannerBoard board = m_boards.at(index);
    QList<PipelineStageOverride> stages = BoardColumnRules::pipeline(board);
    mutation(stages);
    BoardSettings settings = board.settings.value_or(BoardSettings());
    settings.pipeline = stages;
    board.settings = settings;
    QList<PlannerBoard> boards = m_boards;
    boards[index] = board;
    setBoards(std::move(boards));

    const int echoes = echoCount(board);
    setPendingSelfEchoes(m_pendingSelfEchoes + echoes);
    saveBoardsCache();

    try {
        co_await remote();
        co_return true;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        setPendingSelfEchoes(m_pendingSelfEchoes - echoes);
        qCCritical(lcBoards, "pipeline mutate FAILED: %s", e.what());
        setBoards(snapshot);
        saveBoardsCache();
        setLastError(failureMessage);
        co_return false;
    }
}

QCoro::Task<void> BoardsStore::addStage(QString label, QString colorKey, std::optional<QString> icon)
{
    label = label.trimmed();
    if (label.isEmpty() || !m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    const QString pendingKey
        = QStringLiteral("stage_pending_") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    QPointer<BoardsStore> self(this);
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        stages.append({CardStatus(pendingKey), label, colorKey, icon, false, true});
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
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
    for (PipelineStageOverride &stage : stages) {
        if (stage.key == key) {
            change(stage);
            return;
        }
    }
}

} // namespace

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
        stages = BoardColumnRules::reorderedStages(stages, orderedKeys);
    };
    const std::function<QCoro::Task<void>()> remote
        = [=]() -> QCoro::Task<void> { co_await repo.reorderStages(boardID, orderedKeys); };
    const QString failure = QStringLiteral("Couldn't reorder the stages.");
    co_await mutatePipeline(mutation, remote, failure);
}

QCoro::Task<void> BoardsStore::deleteStage(CardStatus key, CardStatus fallbackKey)
{
    if (!m_activeBoardID || key == fallbackKey)
        co_return;
    const QString boardID = *m_activeBoardID;
    QPointer<BoardsStore> self(this);
    const QList<PlannerCard> snapshot = m_cards;
    for (const PlannerCard &card : snapshot) {
        if (card.status == key)
            changeCard(card.id, [&](PlannerCard &c) { c.status = fallbackKey; });
    }
    const BoardsRepository repo = repository();
    const std::function<void(QList<PipelineStageOverride> &)> mutation = [=](QList<PipelineStageOverride> &stages) {
        stages.removeIf([&](const PipelineStageOverride &stage) { return stage.key == key; });
    };
    const std::function<QCoro::Task<void>()> remote = [=]() -> QCoro::Task<void> {
        co_await repo.deleteStage(boardID, key.rawValue, fallbackKey.rawValue);
        if (!self)
            co_return;
        co_await self->reloadActiveBoard();
        if (self)
            co_await self->loadCards();
    };
    const QString failure = QStringLiteral("Couldn't delete the stage.");
    const bool done = co_await mutatePipeline(mutation, remote, failure);
    if (!done && self)
        setCards(snapshot);
}

QCoro::Task<void> BoardsStore::reloadActiveBoard()
{
    if (!m_activeBoardID)
        co_return;
    const QString boardID = *m_activeBoardID;
    QPointer<BoardsStore> self(this);
    QList<PlannerBoard> answer;
    try {
        answer = co_await repository().boards(m_userID, m_organizationID);
    } catch (const std::exception &e) {
        if (self)
            qCCritical(lcBoards, "reloadActiveBoard FAILED: %s", e.what());
        co_return;
    }
    if (!self || m_activeBoardID != boardID)
        co_return;
    if (answer.isEmpty() && !m_boards.isEmpty() && !m_supabase->hasFreshSession())
        co_return;
    setBoards(std::move(answer));
    saveBoardsCache();
}
