#pragma once

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarCore/Model/PlannerBoardChatMessage.h"
#include "OlvarUI/Theme/Appearance.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class ChatMessageText;
class GrowingTextEdit;
class QMenu;

// One message of a board's chat: the pinned mark, the author above other people's messages, the
// bubble (approval header, text with its mentions, attached card, approval state, edited mark),
// the reactions and, where the host asks, the reply button. The user's own messages sit at the
// trailing edge in ink. The bubble takes the keyboard focus; its menu (right click, the Menu key
// or Shift+F10) reacts, pins, edits and deletes. Every action goes to the store, which the bubble
// does not wait for.
class ChatBubble : public QWidget
{
    Q_OBJECT

public:
    // Everything the bubble draws, read from the store when it is built; the host builds a new
    // bubble when this changes.
    struct Shown
    {
        PlannerBoardChatMessage message;
        bool mine = false;
        QString author;
        QString cardTitle;
        QList<ChatReactionGroup> reactions;
        qsizetype replyCount = 0;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    static Shown shownFrom(const ChatStore &store, const PlannerBoardChatMessage &message, bool showReplyAffordance);
    // The colour of "Approved" or "Rejected": the status's own, brought to a readable contrast on
    // the ink of one's own bubble as on the surface of others'.
    static ODynamicColor resolvedApprovalColor(ChatApprovalStatus status, bool mine);
    static ODynamicColor bubbleFill(bool mine);

    ChatBubble(ChatStore *store, const PlannerBoardChatMessage &message, bool showReplyAffordance,
               std::function<void(const QString &cardID)> onOpenCard,
               std::function<void(const PlannerBoardChatMessage &)> onReply, QWidget *parent = nullptr);

    const Shown &shown() const { return m_shown; }
    bool showsReplyAffordance() const { return m_showReplyAffordance; }

    // The menu as the user would get it; the caller owns it. For the keyboard and for tests.
    QMenu *makeMenu(QWidget *parent);
    // The edit sheet, opened with the message's text.
    QDialog *openEdit();
    QDialog *editSheet() const { return m_editSheet; }

    // The parts as drawn, for tests: which are present and their texts.
    QStringList drawnParts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void build();
    QWidget *buildSurface();
    QWidget *buildApprovalState(QWidget *parent);
    QWidget *buildReactions();
    QWidget *buildReplyButton();
    void showMenu(const QPoint &globalPos);
    void addPart(const QString &part);

    QPointer<ChatStore> m_store;
    Shown m_shown;
    bool m_showReplyAffordance;
    std::function<void(const QString &)> m_onOpenCard;
    std::function<void(const PlannerBoardChatMessage &)> m_onReply;
    QWidget *m_surface = nullptr;
    QString m_editingText;
    QPointer<QDialog> m_editSheet;
    QStringList m_parts;
};
