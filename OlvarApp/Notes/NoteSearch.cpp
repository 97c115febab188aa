#include "OlvarApp/Notes/NoteSearch.h"

#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarData/Notes/NoteSearchTexts.h"

#include <numeric>

NoteSearch::NoteSearch(std::shared_ptr<NoteSearchTexts> texts)
    : m_texts(texts ? std::move(texts) : std::make_shared<NoteSearchTexts>())
{ }

NoteSearch::~NoteSearch() = default;

bool NoteSearch::isPrepared() const
{
    return m_texts->follows(m_lastList) && m_texts->isComplete();
}

QList<qsizetype> NoteSearch::visible(const QList<PlannerNote> &notes, const QString &search)
{
    m_texts->follow(notes);
    const bool sameList = m_lastList.constData() == notes.constData() && m_lastList.size() == notes.size();
    if (!sameList) {
        m_lastList = notes;
        m_lastQuery.clear();
        m_lastMatches.clear();
        m_lastBodyFrom.clear();
    }
    const QString query = NotesRules::query(search);
    if (query.isEmpty()) {
        m_lastQuery.clear();
        m_lastMatches.clear();
        m_lastBodyFrom.clear();
        QList<qsizetype> all(notes.size());
        std::iota(all.begin(), all.end(), qsizetype(0));
        return all;
    }
    // Where the previous query sits in the new one: an occurrence of the new query at p holds the
    // previous one at p + shift, so it starts no earlier than the previous first match - shift.
    const qsizetype shift = sameList && !m_lastQuery.isEmpty() ? query.indexOf(m_lastQuery) : -1;
    // The notes to look at: the last matches while the query narrows them, else every note. The
    // answers are written in place, not appended: a first letter over tens of thousands of notes
    // matches most of them.
    const bool narrowing = shift >= 0;
    const qsizetype count = narrowing ? m_lastMatches.size() : notes.size();
    QList<qsizetype> matches(count);
    QList<qsizetype> matchesFrom(count);
    qsizetype *const match = matches.data();
    qsizetype *const matchFrom = matchesFrom.data();
    qsizetype found = 0;
    for (qsizetype c = 0; c < count; ++c) {
        const qsizetype i = narrowing ? m_lastMatches.at(c) : c;
        const NoteSearchTexts::Lowered &texts = m_texts->at(i);
        qsizetype from = narrowing ? std::max<qsizetype>(0, m_lastBodyFrom.at(c) - shift) : 0;
        bool holds = texts.lowerTitle.contains(query);
        if (!holds) {
            from = texts.lowerBody.indexOf(query, from);
            holds = from >= 0;
        }
        if (holds) {
            match[found] = i;
            matchFrom[found] = from;
            ++found;
        }
    }
    matches.resize(found);
    matchesFrom.resize(found);
    m_lastQuery = query;
    m_lastMatches = matches;
    m_lastBodyFrom = matchesFrom;
    return matches;
}
