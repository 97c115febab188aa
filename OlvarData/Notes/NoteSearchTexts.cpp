#include "OlvarData/Notes/NoteSearchTexts.h"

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

// One list's texts, lowered by whichever thread gets to a note first: the worker from the end, a
// search from the start. A note is claimed before it is lowered and published once done, so each is
// lowered once and read only when whole.
struct NoteSearchTexts::Batch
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

    // The note's texts as this list, or an earlier one, already holds them lowered. A list given
    // up half-way still lends what it did; one that finished lent nothing further back.
    const Lowered *known(const PlannerNote &note)
    {
        std::call_once(indexed, [this] {
            indexOf.reserve(notes.size());
            for (qsizetype i = 0; i < notes.size(); ++i)
                indexOf.insert(notes.at(i).id, i);
        });
        const qsizetype i = indexOf.value(note.id, -1);
        if (i >= 0 && states[size_t(i)].load(std::memory_order_acquire) == Done) {
            const Lowered &texts = folded[size_t(i)];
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
        const Lowered *before = previous ? previous->known(note) : nullptr;
        folded[size_t(i)] = before ? *before : Lowered{note.title, note.body, lowered(note.title), lowered(note.body)};
        states[size_t(i)].store(Done, std::memory_order_release);
        done.fetch_add(1, std::memory_order_acq_rel);
    }

    const Lowered &at(qsizetype i)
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
    std::vector<Lowered> folded;
    std::unique_ptr<std::atomic<int>[]> states;
    std::atomic<qsizetype> done{0};
    std::atomic<bool> cancelled{false};
    // Let go by the following thread once this list is complete: nobody reads it after that.
    std::shared_ptr<Batch> previous;
    std::once_flag indexed;
    QHash<QString, qsizetype> indexOf;
};

NoteSearchTexts::NoteSearchTexts(Runner runner)
    : m_runner(runner ? std::move(runner) : Runner([](std::function<void()> job) {
        QThreadPool::globalInstance()->start(std::move(job));
    }))
{ }

NoteSearchTexts::~NoteSearchTexts()
{
    // The worker holds its list itself and stops at its next note.
    if (m_batch)
        m_batch->cancelled = true;
}

bool NoteSearchTexts::follows(const QList<PlannerNote> &notes) const
{
    return m_batch && m_batch->isFor(notes);
}

bool NoteSearchTexts::follow(const QList<PlannerNote> &notes)
{
    if (follows(notes)) {
        if (m_batch->previous && m_batch->isComplete())
            m_batch->previous.reset();
        return false;
    }
    if (m_batch)
        m_batch->cancelled = true;
    auto batch = std::make_shared<Batch>(notes, m_batch);
    m_batch = batch;
    m_runner([batch] { batch->foldFromTheEnd(); });
    return true;
}

const NoteSearchTexts::Lowered &NoteSearchTexts::at(qsizetype index)
{
    return m_batch->at(index);
}

bool NoteSearchTexts::isComplete() const
{
    return m_batch && m_batch->isComplete();
}
