/*
 * Forwards a card's writes to the boards store and reduces the results to plain values. Without a
 * store, writes answer false and the script version calls do nothing. Only the check for a deleted
 * card bypasses the store and queries the backend directly.
 */
#include "OlvarData/CardDraft/CardWriter.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "Platform/BackendClient/BackendClient.h"

BoardsCardWriter::BoardsCardWriter(BoardsStore *store, std::shared_ptr<OlvarSupabase> supabase)
    : m_store(store)
    , m_supabase(std::move(supabase))
{ }

QCoro::Task<bool> BoardsCardWriter::updateCard(PlannerCard card, BoardsStore::CardEdit edit)
{
    if (!m_store)
        co_return false;
    // Any outcome other than done counts as not saved.
    const bool saved = (co_await m_store->updateCard(card, edit)).isDone();
    co_return saved;
}

QCoro::Task<bool> BoardsCardWriter::updateDueDate(PlannerCard card, std::optional<QString> day)
{
    if (!m_store)
        co_return false;
    const bool saved = co_await m_store->updateDueDate(card, day);
    co_return saved;
}

QCoro::Task<bool> BoardsCardWriter::updateLinks(PlannerCard card, QList<ReferenceLink> links)
{
    if (!m_store)
        co_return false;
    const bool saved = co_await m_store->updateLinks(card, links);
    co_return saved;
}

std::optional<QString> BoardsCardWriter::lastError() const
{
    return m_store ? m_store->lastError() : std::nullopt;
}

void BoardsCardWriter::clearLastError()
{
    if (m_store)
        m_store->setLastError(std::nullopt);
}

bool BoardsCardWriter::hasPendingScript(const QString &cardID) const
{
    return m_store && m_store->hasPendingScript(cardID);
}

QCoro::Task<void> BoardsCardWriter::saveScriptVersion(PlannerCard card, QString html)
{
    // The version is stored without a name.
    const std::optional<QString> noName;
    if (m_store)
        co_await m_store->saveScriptVersion(card, html, noName);
}

QCoro::Task<void> BoardsCardWriter::seedScriptVersionIfNeeded(PlannerCard card)
{
    if (m_store)
        co_await m_store->seedScriptVersionIfNeeded(card);
}

// True only when the query succeeded and returned no row; without a backend the answer is false.
QCoro::Task<bool> BoardsCardWriter::cardIsGone(QString cardID)
{
    if (!m_supabase)
        co_return false;
    try {
        const BoardsRepository repository(m_supabase->client());
        const std::optional<PlannerCard> row = co_await repository.card(cardID);
        co_return !row.has_value();
    } catch (const std::exception &) {
        // A failed query, for instance while offline, does not prove that the row is gone, so the
        // card must not be reported as deleted.
        co_return false;
    }
}
