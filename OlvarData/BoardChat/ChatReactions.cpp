#include "OlvarData/BoardChat/ChatReactions.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <algorithm>

namespace {

// By code point, as text compares, so emoji above the basic plane sort after those in it.
void sortByEmoji(QList<ChatReactionGroup> &groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ChatReactionGroup &a, const ChatReactionGroup &b) { return UnicodeText::compareCodePoints(a.emoji, b.emoji) < 0; });
}

} // namespace

namespace ChatReactions {

ChatReactionMap grouped(const QList<ReactionRow> &rows, const QString &userID)
{
    // Per message, the groups in first-seen order with an index by emoji, sorted once at the end.
    QHash<QString, QHash<QString, qsizetype>> positions;
    ChatReactionMap result;
    for (const ReactionRow &row : rows) {
        QList<ChatReactionGroup> &groups = result[row.messageId];
        QHash<QString, qsizetype> &index = positions[row.messageId];
        auto found = index.constFind(row.emoji);
        if (found == index.constEnd()) {
            found = index.insert(row.emoji, groups.size());
            groups.append(ChatReactionGroup(row.emoji, 0, false));
        }
        ChatReactionGroup &group = groups[*found];
        ++group.count;
        group.mine = group.mine || row.userId == userID;
    }
    for (auto it = result.begin(); it != result.end(); ++it)
        sortByEmoji(it.value());
    return result;
}

Toggle toggled(QList<ChatReactionGroup> groups, const QString &emoji)
{
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const ChatReactionGroup &group) { return group.emoji == emoji; });
    if (found == groups.end()) {
        groups.append(ChatReactionGroup(emoji, 1, true));
        sortByEmoji(groups);
        return {groups, false};
    }
    if (found->mine) {
        found->mine = false;
        if (--found->count < 1)
            groups.erase(found);
        return {groups, true};
    }
    ++found->count;
    found->mine = true;
    return {groups, false};
}

} // namespace ChatReactions
