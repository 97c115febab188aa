#include "OlvarData/Ideas/IdeaSearchMemo.h"

const QList<qsizetype> &IdeaSearchMemo::matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query)
{
    const Key key{revision, ideas.constData(), ideas.size()};
    if (m_key != key) {
        m_key = key;
        m_texts.clear();
        m_texts.reserve(ideas.size());
        for (const PlannerIdea &idea : ideas)
            m_texts.append((idea.title + QLatin1Char(' ') + idea.note).toLower());
        m_query.reset();
    }
    if (m_query && *m_query == query)
        return m_matches;
    const bool narrowing = m_query && query.contains(*m_query);
    QList<qsizetype> matches;
    if (narrowing) {
        for (const qsizetype at : std::as_const(m_matches)) {
            if (m_texts.at(at).contains(query))
                matches.append(at);
        }
        m_lastScanned = m_matches.size();
    } else {
        for (qsizetype at = 0; at < m_texts.size(); ++at) {
            if (m_texts.at(at).contains(query))
                matches.append(at);
        }
        m_lastScanned = m_texts.size();
    }
    m_matches = std::move(matches);
    m_query = query;
    return m_matches;
}
