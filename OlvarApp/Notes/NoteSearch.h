#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QHash>
#include <QList>
#include <QString>

// The notes a search keystroke shows: those whose title or body holds the query, case aside, in
// the store's order. It keeps each note's texts lower-cased until they change, and a query that
// holds the previous one looks only among the notes that matched it, and in each body only from
// where the previous query first matched: typing a word reads each long body about once in all,
// not once per letter, so a keystroke over thousands of long notes stays within a frame.
class NoteSearch
{
public:
    // The visible notes for the search as typed (see NotesRules::query).
    QList<PlannerNote> visible(const QList<PlannerNote> &notes, const QString &search);

private:
    struct Folded
    {
        QString title;
        QString body;
        QString lowerTitle;
        QString lowerBody;
    };
    const Folded &folded(const PlannerNote &note);

    QHash<QString, Folded> m_folded;
    // The last answer, reused while the list is the same and the query grows.
    QList<PlannerNote> m_lastNotes;
    QString m_lastQuery;
    QList<qsizetype> m_lastMatches; // indexes into m_lastNotes
    // For each match, a place in its lower-cased body before which the query does not occur.
    QList<qsizetype> m_lastBodyFrom;
};
