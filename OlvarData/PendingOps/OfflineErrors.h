#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>

// Whether a failed request failed for want of a network: a transport failure of the backend
// client whose network error is one of the connectivity cases (no network, time-out, lost
// connection, host unreachable, host not found, failed name lookup, data not allowed, roaming
// off, failed TLS handshake). A refusal by the server, an unreadable answer and every other error
// are not offline, whatever their text says.
namespace OfflineErrors {

bool isOffline(const std::exception &error);
bool isOffline(std::exception_ptr error);
// Whether a request that got no answer for this reason found no backend to talk to.
bool isOffline(QNetworkReply::NetworkError error);
// The reason a failure gives, as the log tells it.
QString describe(std::exception_ptr error);
// The reason a refusal gives in the review of kept-aside changes: in the app's own words for a
// missing right (a write that reached no row is one), else as the backend told it.
QString reason(std::exception_ptr error);
// The same for a refused write of `table`: a sponsorship's in the words its section uses.
QString reason(std::exception_ptr error, const QString &table);

} // namespace OfflineErrors
