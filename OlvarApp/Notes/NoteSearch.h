#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The notes a search keystroke shows: those whose title or body holds the query, case aside, in
// the store's order. Each list the screen shows has its texts lower-cased ahead, on a worker
// thread, reusing what an earlier list already had, so that the first keystroke finds them ready;
// a keystroke that comes sooner lower-cases what the worker has not reached yet itself, so its
// answer is the same either way. A query that holds the previous one looks only among the notes
// that matched it, and in each body only from where the previous query first matched: typing a
// word reads each long body about once in all, not once per letter.
class NoteSearch
{
public:
    // Runs a job off the interface thread; by default on the application's thread pool.
    using Runner = std::function<void(std::function<void()> job)>;

    explicit NoteSearch(Runner runner = {});
    ~NoteSearch();
    NoteSearch(const NoteSearch &) = delete;
    NoteSearch &operator=(const NoteSearch &) = delete;

    // The visible notes for the search as typed (see NotesRules::query). A list not seen before
    // starts its texts' lower-casing, even for an empty query.
    QList<PlannerNote> visible(const QList<PlannerNote> &notes, const QString &search);
    // Whether every text of the last list is lower-cased.
    bool isPrepared() const;

private:
    struct Folded;
    struct Batch;
    void prepare(const QList<PlannerNote> &notes);

    Runner m_runner;
    std::shared_ptr<Batch> m_batch;
    // The last answer, reused while the list is the same and the query grows.
    QString m_lastQuery;
    QList<qsizetype> m_lastMatches; // indexes into the batch's notes
    // For each match, a place in its lower-cased body before which the query does not occur.
    QList<qsizetype> m_lastBodyFrom;
};
