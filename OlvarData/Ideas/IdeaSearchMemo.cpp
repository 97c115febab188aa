#include "OlvarData/Ideas/IdeaSearchMemo.h"

#include "OlvarData/Ideas/IdeasFilter.h"

#include <QStringMatcher>
#include <QStringView>

#include <algorithm>

namespace {

// One query found in text after text. Qt's search of a short text walks every character with a
// rolling hash, and of a long one makes a skip table at every call; a matcher makes the table once
// per query and then skips along each text. A single letter is found many characters at a time by
// Qt's own search, which a skip table of one letter does not do.
class QueryFinder
{
public:
    explicit QueryFinder(const QString &query)
        : m_query(query)
        , m_matcher(query, Qt::CaseSensitive)
    {
    }
    qsizetype in(QStringView text, qsizetype from) const
    {
        return m_query.size() == 1 ? text.indexOf(m_query.front(), from) : m_matcher.indexIn(text, from);
    }

private:
    const QString &m_query;
    QStringMatcher m_matcher;
};

} // namespace

void IdeaSearchMemo::prepare(const QList<PlannerIdea> &ideas, qint64 revision)
{
    const Key key{revision, ideas.constData(), ideas.size()};
    if (m_key == key)
        return;
    m_key = key;
    m_answers.clear();
    lowerTexts(ideas);
    takeFacts(ideas);
}

void IdeaSearchMemo::takeFacts(const QList<PlannerIdea> &ideas)
{
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    m_facts.clear();
    m_facts.reserve(ideas.size());
    m_platforms = 0;
    for (const PlannerIdea &idea : ideas) {
        Facts facts{0, -1};
        for (const IdeasFilter filter : filters) {
            if (IdeasFilters::matches(filter, idea))
                facts.filters |= quint8(1u << unsigned(filter));
        }
        if (idea.platform) {
            facts.platform = qint8(*idea.platform);
            m_platforms |= 1u << unsigned(*idea.platform);
        }
        m_facts.push_back(facts);
    }
}

void IdeaSearchMemo::lowerTexts(const QList<PlannerIdea> &ideas)
{
    m_texts.clear();
    m_starts.clear();
    m_starts.reserve(ideas.size() + 1);
    qsizetype length = 0;
    for (const PlannerIdea &idea : ideas)
        length += idea.title.size() + 1 + idea.note.size();
    m_texts.reserve(length);
    for (const PlannerIdea &idea : ideas) {
        m_starts.append(m_texts.size());
        m_texts += idea.title;
        m_texts += QLatin1Char(' ');
        m_texts += idea.note;
    }
    m_starts.append(m_texts.size());
    // Lowered in one pass, in place. A letter that lowers to more than one character (such as
    // "İ") moves every text after it: then each text is lowered on its own.
    QString lowered = std::move(m_texts).toLower();
    if (lowered.size() == length) {
        m_texts = std::move(lowered);
        return;
    }
    m_texts.clear();
    m_starts.clear();
    for (const PlannerIdea &idea : ideas) {
        m_starts.append(m_texts.size());
        m_texts += (idea.title + QLatin1Char(' ') + idea.note).toLower();
    }
    m_starts.append(m_texts.size());
}

IdeaSearchMemo::Answer IdeaSearchMemo::scanAll(const QString &query) const
{
    // One search through the whole string, not one per text: a match is kept for the text it
    // starts in when it ends there too, and the search goes on from the next text. A match that
    // runs into the next text means no later one fits in its own, so the search goes on from just
    // after it.
    const QStringView texts(m_texts);
    const QueryFinder finder(query);
    Answer answer{query, {}, {}};
    const qsizetype count = m_starts.size() - 1;
    qsizetype text = 0;
    qsizetype from = 0;
    while (text < count) {
        const qsizetype at = finder.in(texts, from);
        if (at < 0)
            break;
        text = std::upper_bound(m_starts.cbegin() + text, m_starts.cend(), at) - m_starts.cbegin() - 1;
        if (text >= count)
            break;
        if (at + query.size() <= m_starts.at(text + 1)) {
            answer.matches.append(text);
            answer.firsts.append(at - m_starts.at(text));
            ++text;
            from = m_starts.at(text);
        } else {
            from = at + 1;
        }
    }
    return answer;
}

IdeaSearchMemo::Answer IdeaSearchMemo::narrow(const Answer &from, const QString &query, qsizetype within) const
{
    // A query that holds the earlier one at `within` has its first match no earlier than `within`
    // before the earlier one's first match: typing on looks only past where the text matched so far.
    // Each text is searched on its own, so that no match runs from one idea's text into the next.
    const QStringView texts(m_texts);
    const QueryFinder finder(query);
    Answer answer{query, {}, {}};
    for (qsizetype i = 0; i < from.matches.size(); ++i) {
        const qsizetype at = from.matches.at(i);
        const qsizetype start = m_starts.at(at);
        const QStringView text = texts.sliced(start, m_starts.at(at + 1) - start);
        const qsizetype earliest = std::max<qsizetype>(0, from.firsts.at(i) - within);
        // Typing on mostly keeps the first match where it was: a look there spares a search
        // through the text for each of the tens of thousands a short query matches.
        const qsizetype first =
            text.sliced(earliest).startsWith(query) ? earliest : finder.in(text, earliest + 1);
        if (first < 0)
            continue;
        answer.matches.append(at);
        answer.firsts.append(first);
    }
    return answer;
}

const QList<qsizetype> &IdeaSearchMemo::matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query)
{
    prepare(ideas, revision);
    const auto same = std::find_if(m_answers.begin(), m_answers.end(),
                                   [&](const Answer &answer) { return answer.query == query; });
    if (same != m_answers.end()) {
        std::rotate(same, same + 1, m_answers.end());
        m_lastScanned = 0;
        return m_answers.back().matches;
    }
    // Of the kept queries this one holds, the one with the fewest matches.
    const Answer *narrowest = nullptr;
    qsizetype within = -1;
    for (const Answer &answer : m_answers) {
        const qsizetype at = query.indexOf(answer.query);
        if (at >= 0 && (!narrowest || answer.matches.size() < narrowest->matches.size())) {
            narrowest = &answer;
            within = at;
        }
    }
    Answer answer = narrowest ? narrow(*narrowest, query, within) : scanAll(query);
    m_lastScanned = narrowest ? narrowest->matches.size() : m_starts.size() - 1;
    if (qsizetype(m_answers.size()) >= keptAnswers)
        m_answers.erase(m_answers.begin());
    m_answers.push_back(std::move(answer));
    return m_answers.back().matches;
}
