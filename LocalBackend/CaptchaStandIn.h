#pragma once

#include <QHash>
#include <QString>

namespace LocalBackend {

// Issues human-verification tokens in place of the hosted widget; each token passes once.
class CaptchaStandIn
{
public:
    QString issue();
    bool consume(const QString &token);

private:
    void dropExpired(qint64 now);
    QHash<QString, qint64> m_tokens; // token → expiry, seconds since 1970
};

} // namespace LocalBackend
