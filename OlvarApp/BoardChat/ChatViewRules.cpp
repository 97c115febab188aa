/*
 * Works out what the chat shows and accepts from the values passed in, keeping no state between
 * calls. One group of functions reads finished messages: where their mentions lie, which menu
 * items and approval controls they get. Another follows a mention through the composer:
 * mentionQuery finds the word being typed, offersEveryone tests it, insertingMention replaces it,
 * and mentionsStillIn drops picks whose text has since been deleted.
 */
#include "OlvarApp/BoardChat/ChatViewRules.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarCore/Text/UnicodeText.h"

#include <QCoreApplication>
#include <QUuid>

namespace ChatViewRules {

const QStringList &quickReactions()
{
    static const QStringList emoji{QString::fromUtf8("\xF0\x9F\x91\x8D"), QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"),
                                   QString::fromUtf8("\xF0\x9F\x98\x82"), QString::fromUtf8("\xF0\x9F\x8E\x89"),
                                   QString::fromUtf8("\xE2\x9C\x85"), QString::fromUtf8("\xF0\x9F\x91\x80")};
    return emoji;
}

namespace {

// Any Unicode white space, line breaks included, read by code point so that no surrogate half
// counts as one.
bool isWhiteSpaceAt(const QString &text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::isSpace(QChar::surrogateToUcs4(unit, text.at(index + 1)));
    return unit.isSpace();
}

} // namespace

// An "@" inside a word also starts a run, and a lone "@" is a run of length one: "a@b @" gives {1,
// 2} and {4, 1}. A second "@" before any white space stays in the same run, so "@a@b" is {0, 4}.
QList<Run> mentionRuns(const QString &body)
{
    QList<Run> runs;
    qsizetype index = 0;
    while (index < body.size()) {
        if (body.at(index) != QLatin1Char('@')) {
            const qsizetype next = body.indexOf(QLatin1Char('@'), index);
            if (next < 0)
                break;
            index = next;
            continue;
        }
        qsizetype end = index + 1;
        while (end < body.size() && !isWhiteSpaceAt(body, end))
            end += body.at(end).isHighSurrogate() ? 2 : 1;
        // A high surrogate as the very last unit makes the loop step one past the end.
        end = std::min(end, body.size());
        runs.append({index, end - index});
        index = end;
    }
    return runs;
}

bool canEdit(const PlannerBoardChatMessage &message, bool mine)
{
    return mine && !message.isApproval() && !message.relatedCardId && !message.bodyText.isEmpty()
        && !ChatStore::isTemporaryID(message.id);
}

MenuOffer menuOffer(const PlannerBoardChatMessage &message, bool mine)
{
    if (ChatStore::isTemporaryID(message.id))
        return {false, false, false, mine};
    return {true, true, canEdit(message, mine), mine};
}

ApprovalShown approvalShown(const PlannerBoardChatMessage &message, bool mine)
{
    if (!message.isApproval())
        return ApprovalShown::Nothing;
    // An approval request without a status counts as pending. What a pending one shows depends on
    // the side: its author waits, the others get the buttons.
    switch (message.approvalStatus.value_or(ChatApprovalStatus::Pending)) {
    case ChatApprovalStatus::Approved:
        return ApprovalShown::Approved;
    case ChatApprovalStatus::Rejected:
        return ApprovalShown::Rejected;
    case ChatApprovalStatus::Pending:
        break;
    }
    return mine ? ApprovalShown::AwaitingReview : ApprovalShown::ReviewButtons;
}

QString replyText(qsizetype count)
{
    if (count < 1)
        return QCoreApplication::translate("ChatBubble", "Reply");
    // Both forms go through the translator with the count, so another language can inflect them.
    return count == 1 ? QCoreApplication::translate("ChatBubble", "%n reply", nullptr, int(count))
                      : QCoreApplication::translate("ChatBubble", "%n replies", nullptr, int(count));
}

bool isCardID(const QString &id)
{
    // QUuid also reads the form in braces, which is 38 characters long; the length check leaves
    // only the bare form with hyphens.
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

std::optional<QString> mentionQuery(const QString &draft)
{
    const qsizetype at = draft.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString after = draft.mid(at + 1);
    if (after.contains(QLatin1Char(' ')) || after.contains(QLatin1Char('\n')))
        return std::nullopt;
    // Empty right after a typed "@", which differs from no query at all: "hi @" gives an empty
    // string, "hi @An" gives "An", and "hi @An " gives none.
    return after;
}

bool offersEveryone(const QString &query)
{
    // The query must be a beginning of the word, so "Eve" fits and "one" does not.
    return query.isEmpty() || QStringLiteral("everyone").startsWith(UnicodeText::lowercased(query));
}

QString insertingMention(const QString &draft, const ChatMention &mention)
{
    const qsizetype at = draft.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return draft;
    // For "hi @An" the "@" is at 3, so "hi " is kept and the mention follows. The closing space
    // also makes mentionQuery return nothing for the new draft.
    return draft.left(at) + mention.displayText() + QLatin1Char(' ');
}

QList<ChatMention> mentionsStillIn(const QList<ChatMention> &picked, const QString &text)
{
    QList<ChatMention> present;
    for (const ChatMention &mention : picked) {
        if (text.contains(mention.displayText()))
            present.append(mention);
    }
    return present;
}

bool canSend(const QString &draft, bool canSendWhenEmpty)
{
    // Trimming serves only this test; the draft itself is left as typed.
    return canSendWhenEmpty || !UnicodeText::trimmedSpacesAndTabs(draft).isEmpty();
}

QList<PlannerCard> pickerCards(const QList<PlannerCard> &cards, const QString &query)
{
    const QString needle = UnicodeText::lowercased(UnicodeText::trimmedSpacesAndTabs(query));
    if (needle.isEmpty())
        return cards;
    QList<PlannerCard> shown;
    for (const PlannerCard &card : cards) {
        if (UnicodeText::lowercased(card.title).contains(needle))
            shown.append(card);
    }
    return shown;
}

} // namespace ChatViewRules
