#pragma once

#include "OlvarCore/Model/PlannerBoardChatMessage.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarData/BoardChat/ChatRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the chat's bubbles and composer show, worked out from plain values.
namespace ChatViewRules {

// The six emoji a bubble's menu offers, in order.
const QStringList &quickReactions();

// One mention run of a message's text: from an "@" up to the next white space (line breaks
// included), in UTF-16 positions.
struct Run
{
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const Run &, const Run &) = default;
};
QList<Run> mentionRuns(const QString &body);

// The items of a bubble's menu.
struct MenuOffer
{
    bool reactions = false;
    bool pin = false; // "Pin" or "Unpin"
    bool edit = false;
    bool remove = false;
    friend bool operator==(const MenuOffer &, const MenuOffer &) = default;
};
// The user's own plain message with text may be edited, their own messages deleted, and any
// message reacted to and pinned; a message still being sent can only be taken back.
MenuOffer menuOffer(const PlannerBoardChatMessage &message, bool mine);
bool canEdit(const PlannerBoardChatMessage &message, bool mine);

// What stands under an approval request.
enum class ApprovalShown { Nothing, Approved, Rejected, AwaitingReview, ReviewButtons };
ApprovalShown approvalShown(const PlannerBoardChatMessage &message, bool mine);

// "Reply" without replies, else the count and the noun.
QString replyText(qsizetype count);

// Card ids are looked up or selected only when they have the form of one.
bool isCardID(const QString &id);

// The composer's mention query: the text after the draft's last "@", unless it holds a space or
// a line feed (a tab does not end it).
std::optional<QString> mentionQuery(const QString &draft);
// Whether the "Everyone" suggestion fits the query.
bool offersEveryone(const QString &query);
// The draft with its last "@" and what follows replaced by the mention and one space; unchanged
// without an "@".
QString insertingMention(const QString &draft, const ChatMention &mention);
// The picked mentions whose token is still in the text, in the order picked.
QList<ChatMention> mentionsStillIn(const QList<ChatMention> &picked, const QString &text);
// Sendable when the draft holds more than spaces and tabs, or when empty text may go.
bool canSend(const QString &draft, bool canSendWhenEmpty);

// The card picker's list: every card for a query of only spaces and tabs, else the cards whose
// title holds the query in any letter case, in the order loaded.
QList<PlannerCard> pickerCards(const QList<PlannerCard> &cards, const QString &query);

} // namespace ChatViewRules
