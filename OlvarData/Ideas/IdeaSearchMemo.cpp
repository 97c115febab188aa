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
    const auto firstIn = [&](qsizetype at, qsizetype from) {
        const qsizetype start = m_starts.at(at);
        return matcher.indexIn(QStringView(m_texts).sliced(start, m_starts.at(at + 1) - start), from);
    };
    // A query that holds the last one at `within` has its first match no earlier than `within`
    // before the last one's first match: typing on looks only past where the text matched so far.
    const qsizetype within = m_query ? query.indexOf(*m_query) : -1;
    QList<qsizetype> matches;
    QList<qsizetype> firsts;
    const auto keep = [&](qsizetype at, qsizetype first) {
        if (first < 0)
            return;
        matches.append(at);
        firsts.append(first);
    };
    if (within >= 0) {
        for (qsizetype i = 0; i < m_matches.size(); ++i)
            keep(m_matches.at(i), firstIn(m_matches.at(i), std::max<qsizetype>(0, m_firsts.at(i) - within)));
        m_lastScanned = m_matches.size();
    } else {
        const qsizetype count = m_starts.size() - 1;
        for (qsizetype at = 0; at < count; ++at)
            keep(at, firstIn(at, 0));
        m_lastScanned = count;
    }
    m_firsts = std::move(firsts);
    m_matches = std::move(matches);
    m_query = query;
    return m_matches;
}
