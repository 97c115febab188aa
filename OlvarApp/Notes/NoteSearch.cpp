#include "OlvarApp/Notes/NoteSearch.h"

#include "OlvarApp/Notes/NotesRules.h"

const NoteSearch::Folded &NoteSearch::folded(const PlannerNote &note)
{
    auto it = m_folded.find(note.id);
    // Copies of one text share their characters, so an unchanged note compares at once.
    if (it == m_folded.end() || it->title != note.title || it->body != note.body)
        it = m_folded.insert(note.id, Folded{note.title, note.body, note.title.toLower(), note.body.toLower()});
    return *it;
}

QList<PlannerNote> NoteSearch::visible(const QList<PlannerNote> &notes, const QString &search)
{
    const QString query = NotesRules::query(search);
    if (query.isEmpty()) {
        m_lastQuery.clear();
        m_lastMatches.clear();
        m_lastBodyFrom.clear();
        return notes;
    }
    const bool sameList = notes.constData() == m_lastNotes.constData() && notes.size() == m_lastNotes.size();
    // Where the previous query sits in the new one: an occurrence of the new query at p holds the
    // previous one at p + shift, so it starts no earlier than the previous first match - shift.
    const qsizetype shift = sameList && !m_lastQuery.isEmpty() ? query.indexOf(m_lastQuery) : -1;
    QList<qsizetype> candidates;
    QList<qsizetype> bodyFrom;
    if (shift >= 0) {
        candidates = m_lastMatches;
        bodyFrom = m_lastBodyFrom;
    } else {
        if (m_folded.size() > notes.size() * 2)
            m_folded.clear(); // notes deleted since: start over rather than keep them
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
        const Folded &texts = folded(notes.at(i));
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
    m_lastNotes = notes;
    m_lastQuery = query;
    m_lastMatches = matches;
    m_lastBodyFrom = matchesFrom;
    return shown;
}
