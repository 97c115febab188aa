#include "OlvarData/Ideas/IdeaSearchMemo.h"

#include <QStringMatcher>

const QList<qsizetype> &IdeaSearchMemo::matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query)
{
    const Key key{revision, ideas.constData(), ideas.size()};
    if (m_key != key) {
        m_key = key;
        m_texts.clear();
        m_starts.clear();
        m_starts.reserve(ideas.size() + 1);
        qsizetype length = 0;
        for (const PlannerIdea &idea : ideas)
            length += idea.title.size() + 1 + idea.note.size();
        // Lower-casing can lengthen a text a little; the reserve is a guess, not a bound.
        m_texts.reserve(length);
        for (const PlannerIdea &idea : ideas) {
            m_starts.append(m_texts.size());
            m_texts += (idea.title + QLatin1Char(' ') + idea.note).toLower();
        }
        m_starts.append(m_texts.size());
        m_query.reset();
    }
    if (m_query && *m_query == query)
        return m_matches;
    // Each text is searched on its own, so that no match runs from one idea's text into the next.
    const QStringMatcher matcher(query);
    const auto holds = [&](qsizetype at) {
        const qsizetype start = m_starts.at(at);
        return matcher.indexIn(QStringView(m_texts).sliced(start, m_starts.at(at + 1) - start)) >= 0;
    };
    const bool narrowing = m_query && query.contains(*m_query);
    QList<qsizetype> matches;
    if (narrowing) {
        for (const qsizetype at : std::as_const(m_matches)) {
            if (holds(at))
                matches.append(at);
        }
        m_lastScanned = m_matches.size();
    } else {
        const qsizetype count = m_starts.size() - 1;
        for (qsizetype at = 0; at < count; ++at) {
            if (holds(at))
                matches.append(at);
        }
        m_lastScanned = count;
    }
    m_matches = std::move(matches);
    m_query = query;
    return m_matches;
}
