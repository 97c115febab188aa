#include "OlvarUI/Components/RowIDs.h"

QList<qint64> RowIDs::idsOf(const QStringList &keys)
{
    // Only the keys of this list are kept, so that a list that changes often does not grow the
    // table with the keys of rows long gone.
    QHash<QString, qint64> idOf;
    idOf.reserve(keys.size());
    QList<qint64> ids;
    ids.reserve(keys.size());
    for (const QString &key : keys) {
        const auto kept = m_idOf.constFind(key);
        const qint64 id = kept != m_idOf.cend() ? kept.value() : m_next++;
        idOf.insert(key, id);
        ids.append(id);
    }
    m_idOf = std::move(idOf);
    return ids;
}
