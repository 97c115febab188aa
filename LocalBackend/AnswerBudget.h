#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace LocalBackend {

// The memory every answer being built or sent may hold at once, over all requests. Answers take
// their share as they grow and give it back once sent, so that many large reads at the same time
// are refused instead of running the server out of memory.
class AnswerBudget
{
public:
    explicit AnswerBudget(qint64 limit);
    AnswerBudget(const AnswerBudget &) = delete;
    AnswerBudget &operator=(const AnswerBudget &) = delete;

    // One answer's share; given back when the last holder lets go.
    class Lease
    {
    public:
        explicit Lease(AnswerBudget &budget);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        // Makes the share `bytes`; false, leaving it as it was, when the budget cannot give that much.
        bool resize(qint64 bytes);
        qint64 bytes() const { return m_bytes; }

    private:
        AnswerBudget &m_budget;
        qint64 m_bytes = 0;
    };

    std::shared_ptr<Lease> lease();
    qint64 used() const { return m_used.load(); }
    qint64 limit() const { return m_limit; }

private:
    bool take(qint64 bytes);
    void give(qint64 bytes);

    const qint64 m_limit; // 0: no limit
    std::atomic<qint64> m_used = 0;
};

} // namespace LocalBackend
