#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// What a search of the ideas keeps from one keystroke to the next: each idea's title, a space and
// note lower-cased once per change of the ideas, and the answers to the last few queries. A query
// asked again (a letter deleted, a word typed again) is answered from what was kept; a query that
// holds a kept one can only match among that one's matches, and only from about where it first
// matched, so typing on looks at less of less each time.
// The lowered texts sit end to end in one buffer, each found by where it starts: fifty thousand
// strings of their own cost a first keystroke more in allocating than the search itself. They are
// kept as bytes, each ended by a NUL, so that the C library's search (which compares many bytes
// at a time) finds a query in each, several times faster than a search of Qt's strings.
class IdeaSearchMemo
{
public:
    // The places in `ideas` whose lower-cased text holds `query` (already lower-cased), in order.
    // `revision` changes whenever the ideas do.
    const QList<qsizetype> &matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query);
    // Makes the lowered texts of `ideas` now, unless they are kept already: a quiet moment after
    // the ideas change is a better time for it than the first keystroke.
    void prepare(const QList<PlannerIdea> &ideas, qint64 revision);

    // What the inbox counts and filters by, taken from each idea with its text: whether each
    // filter shows it (a bit per filter, by the filter's value) and its platform (-1 for none).
    struct Facts
    {
        quint8 filters;
        qint8 platform;
    };
    const std::vector<Facts> &facts() const { return m_facts; }
    // The platforms present in the whole list, a bit per platform by its value.
    quint32 platforms() const { return m_platforms; }

    // How many texts the last call looked through; for tests of the narrowing.
    qsizetype lastScanned() const { return m_lastScanned; }

    // Answers kept at most, the newest last.
    static constexpr qsizetype keptAnswers = 16;

private:
    struct Key
    {
        qint64 revision;
        const PlannerIdea *data;
        qsizetype size;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Answer
    {
        QString query;
        QList<qsizetype> matches;
        QList<qsizetype> firsts; // the byte where the query first matched in each of `matches`' texts
    };
    void lowerTexts(const QList<PlannerIdea> &ideas);
    void takeFacts(const QList<PlannerIdea> &ideas);
    // Every text from its start.
    Answer scanAll(const QString &query) const;
    // The texts of an earlier answer whose query `query` holds at letter `within`.
    Answer narrow(const Answer &from, const QString &query, qsizetype within) const;
    const char *text(qsizetype at) const { return m_texts.constData() + m_starts.at(at); }

    std::optional<Key> m_key;
    QByteArray m_texts; // every idea's lowered text as search bytes, each ended by a NUL
    QList<qsizetype> m_starts; // where each idea's text starts in m_texts
    std::vector<Facts> m_facts;
    quint32 m_platforms = 0;
    std::vector<Answer> m_answers; // oldest first
    qsizetype m_lastScanned = 0;
};
