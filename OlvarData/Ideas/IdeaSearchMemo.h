#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

#include <QList>
#include <QString>

#include <optional>

// What a search of the ideas keeps from one keystroke to the next: each idea's title, a space and
// note lower-cased once per change of the ideas, and the ideas the last query matched. A query
// that holds the last one can only match among those, and only from about where the last one first
// matched, so typing on looks at less of less each time.
// The lowered texts sit end to end in one string, each found by where it starts: fifty thousand
// strings of their own cost a first keystroke more in allocating than the search itself.
class IdeaSearchMemo
{
public:
    // The places in `ideas` whose lower-cased text holds `query` (already lower-cased), in order.
    // `revision` changes whenever the ideas do.
    const QList<qsizetype> &matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query);

    // How many texts the last call looked through; for tests of the narrowing.
    qsizetype lastScanned() const { return m_lastScanned; }

private:
    struct Key
    {
        qint64 revision;
        const PlannerIdea *data;
        qsizetype size;
        friend bool operator==(const Key &, const Key &) = default;
    };
    std::optional<Key> m_key;
    QString m_texts; // every idea's lowered text, end to end
    QList<qsizetype> m_starts; // where each idea's text starts in m_texts, and where the last ends
    std::optional<QString> m_query;
    QList<qsizetype> m_matches;
    QList<qsizetype> m_firsts; // where the last query first matched in each of m_matches' texts
    qsizetype m_lastScanned = 0;
};
