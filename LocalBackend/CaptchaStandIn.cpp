#include "LocalBackend/CaptchaStandIn.h"

#include "LocalBackend/Caller.h"
#include "LocalBackend/Secrets.h"

namespace LocalBackend {

namespace {
constexpr qint64 tokenLifetimeSeconds = 300;
}

QString CaptchaStandIn::issue()
{
    const qint64 now = nowSeconds();
    const std::lock_guard lock(m_mutex);
    dropExpired(now);
    const QString token = randomToken(32);
    m_tokens.insert(token, now + tokenLifetimeSeconds);
    return token;
}

bool CaptchaStandIn::consume(const QString &token)
{
    const std::lock_guard lock(m_mutex);
    dropExpired(nowSeconds());
    return !token.isEmpty() && m_tokens.remove(token) > 0;
}

void CaptchaStandIn::dropExpired(qint64 now)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.value() <= now)
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

} // namespace LocalBackend
