/*
 * Collects rows into the text of one JSON array and obtains room from the shared budget before its
 * buffer grows. take() is called per row until it returns false; after that refusal() explains the
 * stop, otherwise reply() closes the text. reply() moves the text out, so it can be called only
 * once.
 */
#include "LocalBackend/StreamedAnswer.h"

#include "LocalBackend/PgConnection.h"
#include "LocalBackend/RestError.h"

#include <algorithm>

namespace LocalBackend {

StreamedAnswer::StreamedAnswer(AnswerBudget &budget, qint64 maxBytes)
    : m_lease(budget.lease())
    , m_maxBytes(maxBytes)
{
    m_body.append('[');
}

bool StreamedAnswer::take(const PgResult &row)
{
    if (row.isNull(0, 0)) {
        m_stop = Stop::TooLarge;
        return false;
    }
    const QByteArrayView text = row.view(0, 0);
    // The row, a comma before it and the closing bracket.
    const qint64 needed = m_body.size() + text.size() + 2;
    // Both sides include the two extra bytes, so they cancel out. With a limit of 100 and 60 bytes
    // held, a row of 40 fits and one of 41 stops the answer. Zero means no limit.
    if (m_maxBytes > 0 && needed > m_maxBytes + 2) {
        m_stop = Stop::TooLarge;
        return false;
    }
    // The buffer grows as QByteArray would, but only after the budget has granted what it takes.
    if (needed > m_body.capacity()) {
        qint64 grown = std::max<qint64>(needed, qint64(m_body.capacity()) * 3 / 2);
        // The cap never falls below `needed`, which the check above has already kept within it.
        if (m_maxBytes > 0)
            grown = std::min(grown, m_maxBytes + 2);
        if (!m_lease->resize(grown)) {
            m_stop = Stop::Busy;
            return false;
        }
        m_body.reserve(grown);
    }
    if (m_rows > 0)
        m_body.append(',');
    m_body.append(text);
    ++m_rows;
    return true;
}

RestError StreamedAnswer::refusal(bool written) const
{
    const QString undone = written ? QStringLiteral("; nothing was written") : QString();
    if (m_stop == Stop::Busy) {
        return RestError(503, QStringLiteral("server_busy"),
                         QStringLiteral("The server is busy with other large answers") + undone, QString(),
                         QStringLiteral("Try again in a moment, or ask for fewer rows or columns"));
    }
    return RestError(400, QStringLiteral("answer_too_large"),
                     QStringLiteral("The answer is larger than %1 bytes").arg(m_maxBytes) + undone, QString(),
                     QStringLiteral("Ask for fewer rows (limit and offset, or a range) or fewer columns (select)"));
}

HttpReply StreamedAnswer::reply(int status, bool object)
{
    if (object) {
        if (m_rows != 1) {
            throw RestError(406, QStringLiteral("PGRST116"),
                            QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                            QStringLiteral("The result contains %1 rows").arg(m_rows));
        }
        // With one row the text is "[" and the row, so dropping the first byte leaves the object.
        m_body.remove(0, 1);
    } else {
        m_body.append(']');
    }
    HttpReply answer = HttpReply::jsonText(status, std::move(m_body));
    // The reply shares the lease, so the budget stays charged after this object is gone.
    answer.hold = m_lease;
    return answer;
}

} // namespace LocalBackend
