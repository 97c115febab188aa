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
        return notes;
    }
    const bool sameList = notes.constData() == m_lastNotes.constData() && notes.size() == m_lastNotes.size();
    const bool narrows = sameList && !m_lastQuery.isEmpty() && query.contains(m_lastQuery);
    QList<qsizetype> candidates;
    if (narrows) {
        candidates = m_lastMatches;
    } else {
        if (m_folded.size() > notes.size() * 2)
            m_folded.clear(); // notes deleted since: start over rather than keep them
        candidates.reserve(notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i)
            candidates.append(i);
    }
    QList<qsizetype> matches;
    QList<PlannerNote> shown;
    for (const qsizetype i : std::as_const(candidates)) {
        const Folded &texts = folded(notes.at(i));
        if (texts.lowerTitle.contains(query) || texts.lowerBody.contains(query)) {
            matches.append(i);
            shown.append(notes.at(i));
        }
    }
    m_lastNotes = notes;
    m_lastQuery = query;
    m_lastMatches = matches;
    return shown;
}
