#pragma once

#include <QHash>
#include <QString>

#include <mutex>

namespace LocalBackend {

// Issues human-verification tokens in place of the hosted widget; each token passes once. Safe to
// use from several request threads.
class CaptchaStandIn
{
public:
    QString issue();
    bool consume(const QString &token);

private:
    void dropExpired(qint64 now);
    std::mutex m_mutex;
    QHash<QString, qint64> m_tokens; // token → expiry, seconds since 1970
};

} // namespace LocalBackend
