#include "LocalBackend/AnswerBudget.h"

#include <malloc.h>

namespace LocalBackend {

namespace {
// Past this, a freed answer's pages go back to the system at once: the allocator would otherwise
// keep them in the arena of the thread that built it, and a few large answers on several threads
// would leave the server holding their peak for good.
constexpr qint64 returnToSystemBytes = 4 * 1024 * 1024;
} // namespace

AnswerBudget::AnswerBudget(qint64 limit)
    : m_limit(limit)
{ }

std::shared_ptr<AnswerBudget::Lease> AnswerBudget::lease()
{
    return std::make_shared<Lease>(*this);
}

bool AnswerBudget::take(qint64 bytes)
{
    qint64 used = m_used.load();
    do {
        if (m_limit > 0 && used + bytes > m_limit)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

void AnswerBudget::give(qint64 bytes)
{
    m_used -= bytes;
}

AnswerBudget::Lease::Lease(AnswerBudget &budget)
    : m_budget(budget)
{ }

AnswerBudget::Lease::~Lease()
{
    m_budget.give(m_bytes);
    if (m_bytes >= returnToSystemBytes)
        malloc_trim(0);
}

bool AnswerBudget::Lease::resize(qint64 bytes)
{
    if (bytes > m_bytes && !m_budget.take(bytes - m_bytes))
        return false;
    if (bytes < m_bytes)
        m_budget.give(m_bytes - bytes);
    m_bytes = bytes;
    return true;
}

} // namespace LocalBackend
