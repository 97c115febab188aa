/*
 * Climbs through the parent pointers to the root and joins the names, so each parent must still be
 * alive.
 */
#include "OlvarCore/Json/JsonPath.h"

namespace Json {

QString Path::toString() const
{
    if (!m_parent)
        return {};
    QString head = m_parent->toString();
    if (m_index >= 0)
        return head + u'[' + QString::number(m_index) + u']';
    const QString key = m_dynamicKey ? *m_dynamicKey : QString::fromLatin1(m_key);
    return head.isEmpty() ? key : head + u'.' + key;
}

} // namespace Json
