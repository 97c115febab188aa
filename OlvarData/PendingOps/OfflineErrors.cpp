/*
 * Decides whether a failure means a missing network, and words failures for the log and for the
 * review of set-aside changes. Callers hold failures as exception_ptr, so the functions rethrow
 * them locally to learn the type. The offline test then narrows from any exception to a transport
 * error and finally to its Qt network code.
 */
#include "OlvarData/PendingOps/OfflineErrors.h"

#include "OlvarData/CardDeals/CardDealsRepository.h"
#include "OlvarData/Rows/PermissionRefusal.h"
#include "OlvarData/Rows/PlannerTables.h"

#include "Platform/BackendClient/BackendError.h"

namespace OfflineErrors {

bool isOffline(const std::exception &error)
{
    // The pointer form of the cast yields null for other exception types instead of throwing, and
    // the kind is checked before the network code is read.
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend && backend->kind() == BackendError::Kind::Transport && isOffline(backend->networkError());
}

bool isOffline(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NetworkSessionFailedError: // no network
    case QNetworkReply::TimeoutError: // timed out
    // Qt 6.4 ends a request that outlived its transfer time-out as cancelled, not timed out.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::RemoteHostClosedError: // connection lost
    case QNetworkReply::ConnectionRefusedError: // host unreachable
    case QNetworkReply::HostNotFoundError: // host not found, name lookup failed
    case QNetworkReply::BackgroundRequestNotAllowedError: // data not allowed
    case QNetworkReply::TemporaryNetworkFailureError: // roaming
    case QNetworkReply::SslHandshakeFailedError: // secure connection failed
        return true;
    // Unlisted codes are not offline: ContentNotFoundError, which Qt reports for HTTP 404, ends
    // here because a server did answer.
    default:
        return false;
    }
}

bool isOffline(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isOffline(e);
    } catch (...) {
        return false;
    }
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString reason(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        if (PermissionRefusal::is(e))
            return PermissionRefusal::changeRefused();
    } catch (...) {
    }
    // Also reached by thrown values that are not std::exception, which come out as "unknown
    // error".
    return describe(error);
}

QString reason(std::exception_ptr error, const QString &table)
{
    // Worked out first because it serves twice: as the result for other tables, and as the text
    // handed to errorMessage for deals and payments.
    const QString told = reason(error);
    if (table != PlannerTables::dealsTable && table != PlannerTables::paymentsTable)
        return told;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return CardDealsRepository::errorMessage(e, told);
    } catch (...) {
    }
    return told;
}

} // namespace OfflineErrors
