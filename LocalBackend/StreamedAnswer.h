#pragma once

#include "LocalBackend/AnswerBudget.h"
#include "LocalBackend/HttpExchange.h"

#include <QByteArray>

#include <memory>

namespace LocalBackend {

class PgResult;
struct RestError;

// A JSON array answer built from rows as they arrive (each the row's JSON text, or null when the
// row alone is past the limit), within the answer limit of one request and the share of the
// server's answer budget it can get. Once either is reached it takes no more rows, and the
// request is refused instead of holding the rest.
class StreamedAnswer
{
public:
    StreamedAnswer(AnswerBudget &budget, qint64 maxBytes);

    // For PgConnection::execStreamed: false once the answer stops.
    bool take(const PgResult &row);
    bool stopped() const { return m_stop != Stop::None; }
    // Why the answer stopped, as the error the request answers with; `written` says that the
    // request was a write, which is then undone.
    RestError refusal(bool written) const;

    qint64 rows() const { return m_rows; }
    // The rows as an array, or the one row as an object.
    HttpReply reply(int status, bool object);

private:
    enum class Stop { None, TooLarge, Busy };

    std::shared_ptr<AnswerBudget::Lease> m_lease;
    qint64 m_maxBytes;
    QByteArray m_body;
    qint64 m_rows = 0;
    Stop m_stop = Stop::None;
};

} // namespace LocalBackend
