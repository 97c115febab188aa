/*
 * Turns lists of cards and ideas into items of the desktop search, and item identifiers back into
 * links. Each indexing call hashes its list and stops early when the hash equals the one
 * remembered from the last call. Otherwise it builds the new items, removes indexed ones that are
 * not among them, and hands over the rest. The search index and the remembered hashes are shared
 * state behind one mutex, and deleteAll drops the hashes so that the next lists are indexed
 * afresh.
 */
#include "OlvarApp/Services/SpotlightItems.h"

#include "OlvarUI/Presentation/CardMeta.h"

#include "Platform/DesktopSearch/SearchIndex.h"

#include "OlvarCore/Html/HTMLText.h"
#include "OlvarCore/Rules/DisplayTitle.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace {
// The mutex guards all the other fields and stays locked during the calls into the index, so two
// updates cannot interleave. The index is borrowed: nothing here deletes it.
struct State
{
    QMutex mutex;
    SearchIndex *index = nullptr;
    QHash<QString, size_t> cardDigests; // per board
    std::optional<size_t> ideasDigest;
};

State &state()
{
    static State s;
    return s;
}

const QString archived = QStringLiteral("archived");
} // namespace

namespace SpotlightItems {
void setIndex(SearchIndex *index)
{
    QMutexLocker lock(&state().mutex);
    state().index = index;
}

void deleteAll()
{
    QMutexLocker lock(&state().mutex);
    // The digests go even when no index is set; otherwise the same list arriving after a new
    // sign-in would be skipped as unchanged.
    state().cardDigests.clear();
    state().ideasDigest.reset();
    if (state().index) {
        state().index->removeDomain(QLatin1String(cardDomain));
        state().index->removeDomain(QLatin1String(ideaDomain));
    }
}
} // namespace SpotlightItems

bool indexCardsForSpotlight(const QList<PlannerCard> &cards, const std::optional<QString> &boardID)
{
    // An empty list names no board by itself, so a caller that wants a board's last items removed
    // must pass boardID.
    const QString board = boardID.value_or(cards.isEmpty() ? QString() : cards.first().boardId);
    size_t digest = qHash(board);
    for (const PlannerCard &card : cards)
        digest = qHashMulti(digest, card.id, card.title, card.script.size(), card.status.rawValue);

    QMutexLocker lock(&state().mutex);
    // Returns before the digest is stored, so the same list is still indexed once an index has
    // been set.
    if (!state().index)
        return false;
    const auto known = state().cardDigests.constFind(board);
    if (known != state().cardDigests.cend() && *known == digest)
        return false;
    state().cardDigests.insert(board, digest);

    QList<SearchItem> items;
    for (const PlannerCard &card : cards) {
        if (card.status.rawValue == archived)
            continue;
        // The limit counts items, not cards, so archived cards use up none of it. Of 600 active
        // cards the first 500 are indexed; the other 100 are missing from `kept` below and leave
        // the index if they were in it.
        if (items.size() >= SpotlightItems::maxItemsPerCall)
            break;
        // Cuts by grapheme, so an emoji or accented letter at the limit is not split.
        const QString script = UnicodeText::graphemePrefix(HTMLText::plainText(card.script), 180);
        QString description = CardMeta::label(card.platform);
        if (!script.isEmpty())
            description += QStringLiteral(" \u00B7 ") + script;
        items.append({QStringLiteral("card-") + card.id, QLatin1String(SpotlightItems::cardDomain), card.title,
                      description, card.tags, card.boardId});
    }
    // Cards of this board that are no longer listed, or were archived, leave the index.
    QSet<QString> kept;
    for (const SearchItem &item : items)
        kept.insert(item.uniqueIdentifier);
    QStringList gone;
    // Without a board id there is no telling which board's items are out of date, so none are
    // removed.
    if (!board.isEmpty())
        for (const QString &id : state().index->identifiers(QLatin1String(SpotlightItems::cardDomain), board))
            if (!kept.contains(id))
                gone.append(id);
    if (!gone.isEmpty())
        state().index->remove(gone);
    if (!items.isEmpty())
        state().index->index(items);
    return !items.isEmpty() || !gone.isEmpty();
}

bool indexIdeasForSpotlight(const QList<PlannerIdea> &ideas)
{
    size_t digest = 0;
    for (const PlannerIdea &idea : ideas)
        digest = qHashMulti(digest, idea.id, idea.title, idea.isArchived);

    QMutexLocker lock(&state().mutex);
    // An unset digest differs from every number, even the 0 of an empty list. A first call with no
    // ideas therefore still goes on to remove leftover items.
    if (!state().index || state().ideasDigest == digest)
        return false;
    state().ideasDigest = digest;

    QList<SearchItem> items;
    for (const PlannerIdea &idea : ideas) {
        if (idea.isArchived)
            continue;
        if (items.size() >= SpotlightItems::maxItemsPerCall)
            break;
        const QString title = DisplayTitle::clean(idea.title);
        items.append({QStringLiteral("idea-") + idea.id,
                      QLatin1String(SpotlightItems::ideaDomain),
                      title.isEmpty() ? QStringLiteral("Untitled idea") : title,
                      UnicodeText::graphemePrefix(idea.note, 180),
                      {},
                      {}});
    }
    // The list is every idea of the user: whatever it no longer holds leaves the index.
    QSet<QString> kept;
    for (const SearchItem &item : items)
        kept.insert(item.uniqueIdentifier);
    QStringList gone;
    for (const QString &id : state().index->identifiers(QLatin1String(SpotlightItems::ideaDomain)))
        if (!kept.contains(id))
            gone.append(id);
    if (!gone.isEmpty())
        state().index->remove(gone);
    if (!items.isEmpty())
        state().index->index(items);
    return !items.isEmpty() || !gone.isEmpty();
}

std::optional<QString> spotlightDeepLink(const QString &identifier)
{
    QString text;
    if (identifier.startsWith(QLatin1String("card-")))
        text = QStringLiteral("olvarplanner://boards/card/") + identifier.mid(5);
    else if (identifier.startsWith(QLatin1String("idea-")))
        text = QStringLiteral("olvarplanner://saved/idea/") + identifier.mid(5);
    else
        return std::nullopt;
    // Strict parsing refuses an id with characters that may not stand bare in a link, such as a
    // space.
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text;
}
