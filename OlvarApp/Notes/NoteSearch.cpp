#include "OlvarApp/Notes/NoteSearch.h"

#include "OlvarApp/Notes/NotesRules.h"

#include <QHash>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What QString::toLower gives, found faster for the plain ASCII most notes are: one pass that the
// compiler can run many characters at a time, and no copy when nothing is upper case.
QString lowered(const QString &text)
{
    const auto *chars = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    char16_t above = 0;
    bool upper = false;
    for (qsizetype i = 0; i < size; ++i) {
        above |= chars[i] & 0xFF80;
        upper |= char16_t(chars[i] - u'A') < 26;
    }
    if (above)
        return text.toLower();
    if (!upper)
        return text;
    QString lower(text);
    char16_t *out = reinterpret_cast<char16_t *>(lower.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char16_t(out[i] + (char16_t(out[i] - u'A') < 26 ? 32 : 0));
    return lower;
}

} // namespace

struct NoteSearch::Folded
{
    QString title;
    QString body;
    QString lowerTitle;
    QString lowerBody;
};

// One list's texts, lower-cased by whichever thread gets to a note first: the worker from the
// end, a keystroke from the start. A note is claimed before it is lower-cased and published once
// done, so each is lower-cased once and read only when whole.
struct NoteSearch::Batch
{
    enum State : int { Waiting, Folding, Done };

    Batch(QList<PlannerNote> list, std::shared_ptr<Batch> before)
        : notes(std::move(list))
        , folded(size_t(notes.size()))
        , states(new std::atomic<int>[size_t(notes.size())])
        , previous(std::move(before))
    {
        for (qsizetype i = 0; i < notes.size(); ++i)
            states[size_t(i)].store(Waiting, std::memory_order_relaxed);
    }

    bool isFor(const QList<PlannerNote> &list) const
    {
        return list.constData() == notes.constData() && list.size() == notes.size();
    }

    bool isComplete() const { return done.load(std::memory_order_acquire) == notes.size(); }

    // The note's texts as this list, or an earlier one, already holds them lower-cased. A list
    // given up half-way still lends what it did; one that finished lent nothing further back.
    const Folded *known(const PlannerNote &note)
    {
        std::call_once(indexed, [this] {
            indexOf.reserve(notes.size());
            for (qsizetype i = 0; i < notes.size(); ++i)
                indexOf.insert(notes.at(i).id, i);
        });
        const qsizetype i = indexOf.value(note.id, -1);
        if (i >= 0 && states[size_t(i)].load(std::memory_order_acquire) == Done) {
            const Folded &texts = folded[size_t(i)];
            // Copies of one text share their characters, so an unchanged note compares at once.
            if (texts.title == note.title && texts.body == note.body)
                return &texts;
        }
        return !isComplete() && previous ? previous->known(note) : nullptr;
    }

    bool claim(qsizetype i)
    {
        int expected = Waiting;
        return states[size_t(i)].compare_exchange_strong(expected, Folding, std::memory_order_acq_rel);
    }

    void fold(qsizetype i)
    {
        const PlannerNote &note = notes.at(i);
        const Folded *before = previous ? previous->known(note) : nullptr;
        folded[size_t(i)] = before ? *before : Folded{note.title, note.body, lowered(note.title), lowered(note.body)};
        states[size_t(i)].store(Done, std::memory_order_release);
        done.fetch_add(1, std::memory_order_acq_rel);
    }

    // The note's texts, lower-cased here unless the worker has them or is on them now.
    const Folded &at(qsizetype i)
    {
        if (states[size_t(i)].load(std::memory_order_acquire) == Done)
            return folded[size_t(i)];
        if (claim(i))
            fold(i);
        else
            while (states[size_t(i)].load(std::memory_order_acquire) != Done)
                std::this_thread::yield();
        return folded[size_t(i)];
    }

    void foldFromTheEnd()
    {
        for (qsizetype i = notes.size() - 1; i >= 0 && !cancelled.load(std::memory_order_relaxed); --i) {
            if (claim(i))
                fold(i);
        }
    }

    const QList<PlannerNote> notes;
    std::vector<Folded> folded;
    std::unique_ptr<std::atomic<int>[]> states;
    std::atomic<qsizetype> done{0};
    std::atomic<bool> cancelled{false};
    // Let go by the interface thread once this list is complete: nobody reads it after that.
    std::shared_ptr<Batch> previous;
    std::once_flag indexed;
    QHash<QString, qsizetype> indexOf;
};

NoteSearch::NoteSearch(Runner runner)
    : m_runner(runner ? std::move(runner) : Runner([](std::function<void()> job) {
        QThreadPool::globalInstance()->start(std::move(job));
    }))
{ }

NoteSearch::~NoteSearch()
{
    // The worker holds its list itself and stops at its next note.
    if (m_batch)
        m_batch->cancelled = true;
}

bool NoteSearch::isPrepared() const
{
    return m_batch && m_batch->isComplete();
}

void NoteSearch::prepare(const QList<PlannerNote> &notes)
{
    if (m_batch)
        m_batch->cancelled = true;
    auto batch = std::make_shared<Batch>(notes, m_batch);
    m_batch = batch;
    m_lastQuery.clear();
    m_lastMatches.clear();
    m_lastBodyFrom.clear();
    m_runner([batch] { batch->foldFromTheEnd(); });
}

QList<PlannerNote> NoteSearch::visible(const QList<PlannerNote> &notes, const QString &search)
{
    const bool sameList = m_batch && m_batch->isFor(notes);
    if (!sameList)
        prepare(notes);
    else if (m_batch->previous && m_batch->isComplete())
        m_batch->previous.reset();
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
        const Folded &texts = m_batch->at(i);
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
