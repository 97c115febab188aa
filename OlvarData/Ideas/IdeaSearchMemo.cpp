#include "OlvarData/Ideas/IdeaSearchMemo.h"

#include "OlvarData/Ideas/IdeasFilter.h"

#include <QStringEncoder>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace {

// The bytes a text is searched as: each UTF-16 unit in UTF-8's form on its own (a surrogate too,
// so that half a pictograph typed alone still finds its half, as a search of the letters does),
// and NUL as the two bytes C0 80, so that the only NUL is the one that ends a text. No unit's
// bytes start inside another's, so bytes found equal are letters equal. UTF-8 as Qt writes it
// would join a surrogate pair and end a text at a NUL typed into it.
qsizetype searchSize(QStringView text)
{
    qsizetype size = text.size();
    for (const QChar letter : text) {
        const char16_t unit = letter.unicode();
        size += (unit - 1u >= 0x7Fu) + (unit >= 0x800u);
    }
    return size;
}

char *writeSearchBytes(char *out, QStringView text)
{
    for (const QChar letter : text) {
        const char16_t unit = letter.unicode();
        if (unit - 1u < 0x7Fu) {
            *out++ = char(unit);
        } else if (unit < 0x800u) {
            *out++ = char(0xC0u | (unit >> 6));
            *out++ = char(0x80u | (unit & 0x3Fu));
        } else {
            *out++ = char(0xE0u | (unit >> 12));
            *out++ = char(0x80u | ((unit >> 6) & 0x3Fu));
            *out++ = char(0x80u | (unit & 0x3Fu));
        }
    }
    return out;
}

QByteArray searchBytes(QStringView text)
{
    QByteArray bytes(searchSize(text), Qt::Uninitialized);
    writeSearchBytes(bytes.data(), text);
    return bytes;
}

// Every idea's title, a space and note, lower-cased, end to end; `bounds` gets where each starts
// and where the last ends.
QString loweredTexts(const QList<PlannerIdea> &ideas, QList<qsizetype> &bounds)
{
    QString texts;
    bounds.clear();
    bounds.reserve(ideas.size() + 1);
    qsizetype length = 0;
    for (const PlannerIdea &idea : ideas)
        length += idea.title.size() + 1 + idea.note.size();
    texts.reserve(length);
    for (const PlannerIdea &idea : ideas) {
        bounds.append(texts.size());
        texts += idea.title;
        texts += QLatin1Char(' ');
        texts += idea.note;
    }
    bounds.append(texts.size());
    // Lowered in one pass, in place. A letter that lowers to more than one character (such as
    // "İ") moves every text after it: then each text is lowered on its own.
    QString lowered = std::move(texts).toLower();
    if (lowered.size() == length)
        return lowered;
    lowered.clear();
    bounds.clear();
    for (const PlannerIdea &idea : ideas) {
        bounds.append(lowered.size());
        lowered += (idea.title + QLatin1Char(' ') + idea.note).toLower();
    }
    bounds.append(lowered.size());
    return lowered;
}

} // namespace

void IdeaSearchMemo::prepare(const QList<PlannerIdea> &ideas, qint64 revision)
{
    const Key key{revision, ideas.constData(), ideas.size()};
    if (m_key == key)
        return;
    m_key = key;
    m_answers.clear();
    lowerTexts(ideas);
    takeFacts(ideas);
}

void IdeaSearchMemo::takeFacts(const QList<PlannerIdea> &ideas)
{
    const QList<IdeasFilter> filters = allCases<IdeasFilter>();
    m_facts.clear();
    m_facts.reserve(ideas.size());
    m_platforms = 0;
    for (const PlannerIdea &idea : ideas) {
        Facts facts{0, -1};
        for (const IdeasFilter filter : filters) {
            if (IdeasFilters::matches(filter, idea))
                facts.filters |= quint8(1u << unsigned(filter));
        }
        if (idea.platform) {
            facts.platform = qint8(*idea.platform);
            m_platforms |= 1u << unsigned(*idea.platform);
        }
        m_facts.push_back(facts);
    }
}

void IdeaSearchMemo::lowerTexts(const QList<PlannerIdea> &ideas)
{
    QList<qsizetype> bounds;
    const QString lowered = loweredTexts(ideas, bounds);
    qsizetype longest = 0;
    for (qsizetype at = 0; at < ideas.size(); ++at)
        longest = std::max(longest, bounds.at(at + 1) - bounds.at(at));
    // Room for every text in ASCII and for any one of them at three bytes a letter: a text of
    // other letters only grows the buffer when there is no room left for it.
    m_texts = QByteArray(lowered.size() + ideas.size() + 3 * longest + 1, Qt::Uninitialized);
    m_starts.clear();
    m_starts.reserve(ideas.size() + 1);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    qsizetype used = 0;
    for (qsizetype at = 0; at < ideas.size(); ++at) {
        const QStringView text = QStringView(lowered).sliced(bounds.at(at), bounds.at(at + 1) - bounds.at(at));
        if (m_texts.size() - used < 3 * text.size() + 1)
            m_texts.resize(std::max(2 * m_texts.size(), used + 3 * text.size() + 1));
        m_starts.append(used);
        char *out = m_texts.data() + used;
        // Qt writes ASCII many letters at a time, and ASCII without a NUL is the same bytes in
        // either form; a text holding any other letter is written again the search's own way.
        char *end = utf8.appendToBuffer(out, text);
        if (end - out != text.size() || std::memchr(out, 0, size_t(text.size())))
            end = writeSearchBytes(out, text);
        *end++ = '\0';
        used = end - m_texts.constData();
    }
    m_starts.append(used);
    m_texts.resize(used);
    if (m_texts.capacity() - used > used / 4) // grown for many texts of other letters
        m_texts.squeeze();
}

IdeaSearchMemo::Answer IdeaSearchMemo::scanAll(const QString &query) const
{
    const QByteArray needle = searchBytes(query);
    Answer answer{query, {}, {}};
    for (qsizetype at = 0; at + 1 < m_starts.size(); ++at) {
        const char *start = text(at);
        if (const char *found = std::strstr(start, needle.constData())) {
            answer.matches.append(at);
            answer.firsts.append(found - start);
        }
    }
    return answer;
}

IdeaSearchMemo::Answer IdeaSearchMemo::narrow(const Answer &from, const QString &query, qsizetype within) const
{
    // A query that holds the earlier one `within` bytes in has its first match no earlier than
    // that before the earlier one's first match: typing on looks only past where the text matched
    // so far.
    const QByteArray needle = searchBytes(query);
    const qsizetype withinBytes = searchSize(QStringView(query).first(within));
    Answer answer{query, {}, {}};
    answer.matches.reserve(from.matches.size());
    answer.firsts.reserve(from.matches.size());
    for (qsizetype i = 0; i < from.matches.size(); ++i) {
        const qsizetype at = from.matches.at(i);
        const char *start = text(at);
        const qsizetype earliest = std::max<qsizetype>(0, from.firsts.at(i) - withinBytes);
        // Typing on mostly keeps the first match where it was: a look there spares a search
        // through the text for each of the tens of thousands a short query matches. The earlier
        // match ends inside the text, so the search after it starts inside the text too.
        const char *first = std::strncmp(start + earliest, needle.constData(), size_t(needle.size())) == 0
            ? start + earliest
            : std::strstr(start + earliest + 1, needle.constData());
        if (!first)
            continue;
        answer.matches.append(at);
        answer.firsts.append(first - start);
    }
    // Room for every earlier match was taken up front; a kept answer holds only what it found.
    if (answer.matches.size() < from.matches.size() / 2) {
        answer.matches.squeeze();
        answer.firsts.squeeze();
    }
    return answer;
}

const QList<qsizetype> &IdeaSearchMemo::matching(const QList<PlannerIdea> &ideas, qint64 revision, const QString &query)
{
    prepare(ideas, revision);
    const auto same = std::find_if(m_answers.begin(), m_answers.end(),
                                   [&](const Answer &answer) { return answer.query == query; });
    if (same != m_answers.end()) {
        std::rotate(same, same + 1, m_answers.end());
        m_lastScanned = 0;
        return m_answers.back().matches;
    }
    // Of the kept queries this one holds, the one with the fewest matches.
    const Answer *narrowest = nullptr;
    qsizetype within = -1;
    for (const Answer &answer : m_answers) {
        const qsizetype at = query.indexOf(answer.query);
        if (at >= 0 && (!narrowest || answer.matches.size() < narrowest->matches.size())) {
            narrowest = &answer;
            within = at;
        }
    }
    Answer answer = narrowest ? narrow(*narrowest, query, within) : scanAll(query);
    m_lastScanned = narrowest ? narrowest->matches.size() : m_starts.size() - 1;
    if (qsizetype(m_answers.size()) >= keptAnswers)
        m_answers.erase(m_answers.begin());
    m_answers.push_back(std::move(answer));
    return m_answers.back().matches;
}
