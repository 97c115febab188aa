#pragma once

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarCore/Model/PlannerBoardChatMessage.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ChatBubble;
class LazyRowColumn;

// Messages of a chat as bubbles, made only for the rows near the view; a row keeps its bubble
// while what it draws stays the same. Lines that are not messages (a thread's reply count) come
// as rows of their own.
class ChatMessageColumn : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        std::optional<PlannerBoardChatMessage> message; // none: the extra line
        QString key;
    };

    ChatMessageColumn(ChatStore *store, bool showReplyAffordance, std::function<void(const QString &)> onOpenCard,
                      std::function<void(const PlannerBoardChatMessage &)> onReply, QWidget *parent = nullptr);

    // Makes the widget of a row that is not a message.
    void setExtraLine(std::function<QWidget *(QWidget *parent)> make, std::function<int()> height);
    void setEntries(QList<Entry> entries);

    qsizetype count() const { return m_entries.size(); }
    // The bubbles that exist now, in order.
    QList<ChatBubble *> bubbles() const;
    // The bubble of a message, made now when it is far from the view.
    ChatBubble *bubble(const QString &messageID);
    LazyRowColumn *rows() const { return m_rows; }

private:
    QPointer<ChatStore> m_store;
    bool m_showReplyAffordance;
    std::function<void(const QString &)> m_onOpenCard;
    std::function<void(const PlannerBoardChatMessage &)> m_onReply;
    std::function<QWidget *(QWidget *)> m_makeExtra;
    std::function<int()> m_extraHeight;
    QList<Entry> m_entries;
    LazyRowColumn *m_rows;
};
