#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QList>
#include <QString>

#include <memory>

class NoteSearchTexts;

// The notes a search keystroke shows: those whose title or body holds the query, case aside, in
// the store's order, told by their places in the store's list so that a keystroke copies no note. The lowered texts are the store's, kept with its notes from one change of them
// to the next, so a list opened anew finds them ready. A query that holds the previous one looks
// only among the notes that matched it, and in each body only from where the previous query first
// matched: typing a word reads each long body about once in all, not once per letter.
class NoteSearch
{
public:
    // Searches through `texts` (the store's, shared so that they outlive neither), or through
    // texts of its own when given none.
    explicit NoteSearch(std::shared_ptr<NoteSearchTexts> texts = {});
    ~NoteSearch();
    NoteSearch(const NoteSearch &) = delete;
    NoteSearch &operator=(const NoteSearch &) = delete;

    // The places in `notes` of the visible notes for the search as typed (see NotesRules::query),
    // in order. A list not seen before starts its texts' lowering, even for an empty query.
    QList<qsizetype> visible(const QList<PlannerNote> &notes, const QString &search);
    // Whether every text of the last list is lowered.
    bool isPrepared() const;

private:
    std::shared_ptr<NoteSearchTexts> m_texts;
    // The list the last answer was for, and that answer, reused while the list stays and the
    // query grows.
    QList<PlannerNote> m_lastList;
    QString m_lastQuery;
    QList<qsizetype> m_lastMatches; // indexes into the list
    // For each match, a place in its lowered body before which the query does not occur.
    QList<qsizetype> m_lastBodyFrom;
};
