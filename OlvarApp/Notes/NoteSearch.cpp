#include "OlvarApp/Notes/NoteSearch.h"

#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarData/Notes/NoteSearchTexts.h"

NoteSearch::NoteSearch(std::shared_ptr<NoteSearchTexts> texts)
    : m_texts(texts ? std::move(texts) : std::make_shared<NoteSearchTexts>())
{ }

NoteSearch::~NoteSearch() = default;

bool NoteSearch::isPrepared() const
{
    return m_texts->follows(m_lastList) && m_texts->isComplete();
}

QList<PlannerNote> NoteSearch::visible(const QList<PlannerNote> &notes, const QString &search)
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
        return notes;
    }
    // Where the previous query sits in the new one: an occurrence of the new query at p holds the
    // previous one at p + shift, so it starts no earlier than the previous first match - shift.
    const qsizetype shift = sameList && !m_lastQuery.isEmpty() ? query.indexOf(m_lastQuery) : -1;
    QList<qsizetype> candidates;
    QList<qsizetype> bodyFrom;
    if (shift >= 0) {
        candidates = m_lastMatches;
        bodyFrom = m_lastBodyFrom;
    } else {
        candidates.reserve(notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i)
            candidates.append(i);
        bodyFrom.fill(0, notes.size());
    }
    QList<qsizetype> matches;
    QList<qsizetype> matchesFrom;
    QList<PlannerNote> shown;
    for (qsizetype c = 0; c < candidates.size(); ++c) {
        const qsizetype i = candidates.at(c);
        const NoteSearchTexts::Lowered &texts = m_texts->at(i);
        qsizetype from = std::max<qsizetype>(0, bodyFrom.at(c) - std::max<qsizetype>(shift, 0));
        bool found = texts.lowerTitle.contains(query);
        if (!found) {
            const qsizetype at = texts.lowerBody.indexOf(query, from);
            found = at >= 0;
            from = at;
        }
        if (found) {
            matches.append(i);
            matchesFrom.append(from);
            shown.append(notes.at(i));
        }
    }
    m_lastQuery = query;
    m_lastMatches = matches;
    m_lastBodyFrom = matchesFrom;
    return shown;
}
