#include "OlvarData/AuthSession/AccountCall.h"

#include "OlvarData/AuthSession/AccountError.h"
#include "OlvarData/WebApi/WebApiCall.h"

#include "Platform/BackendClient/BackendError.h"

namespace AccountCall {

namespace {
// The server was reached but what came back is not an HTTP answer: Qt reports bytes it cannot read
// as HTTP, or a connection closed before any answer, as the host having closed the connection or a
// protocol failure, and a finished reply without a status and without an error of its own as an
// unknown error. Refused connections, unknown hosts and time-outs stay transport errors.
bool isAnswerThatIsNotHttp(const BackendError &error)
{
    if (error.kind() != BackendError::Kind::Transport)
        return false;
    switch (error.networkError()) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}
} // namespace

QCoro::Task<HttpAnswer> post(BackendClient *client, QUrl url, QJsonObject body, QString accessToken)
{
    const QByteArray method("POST");
    std::optional<HttpAnswer> answer;
    try {
        HttpAnswer received = co_await WebApiCall::send(client, url, method, body, accessToken);
        answer = std::move(received);
    } catch (const BackendError &error) {
        if (!isAnswerThatIsNotHttp(error))
            throw;
    }
    if (!answer)
        throw AccountError(QStringLiteral("No response from the server."));
    const HttpAnswer result = *answer;
    co_return result;
}

} // namespace AccountCall
