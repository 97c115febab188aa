#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Every note's title and body lower-cased for the search, kept with the notes from one list of
// them to the next: the store follows each change of its notes, so the texts are ready long before
// a list opens, and a list opened anew over the same notes lowers nothing. A changed list is
// lowered on a worker thread, reusing the texts of every note whose title and body stayed, so an
// edit lowers one note. A search that comes before the worker reaches a note lowers that note
// itself, so its answer is the same either way. Followed and read on one thread (the store's);
// only the lowering runs beside it.
class NoteSearchTexts
{
public:
    // Runs a job off the calling thread; by default on the application's thread pool.
    using Runner = std::function<void(std::function<void()> job)>;

    struct Lowered
    {
        QString title;
        QString body;
        QString lowerTitle;
        QString lowerBody;
    };

    explicit NoteSearchTexts(Runner runner = {});
    ~NoteSearchTexts();
    NoteSearchTexts(const NoteSearchTexts &) = delete;
    NoteSearchTexts &operator=(const NoteSearchTexts &) = delete;

    // Starts lowering `notes` unless they are the list followed already (the same shared list).
    // Answers whether the list is new.
    bool follow(const QList<PlannerNote> &notes);
    // Whether `notes` is the list followed.
    bool follows(const QList<PlannerNote> &notes) const;
    // The texts of the note at `index` of the followed list, lowered here if the worker has not
    // reached it yet.
    const Lowered &at(qsizetype index);
    // Whether every text of the followed list is lowered.
    bool isComplete() const;

private:
    struct Batch;
    Runner m_runner;
    std::shared_ptr<Batch> m_batch;
};
