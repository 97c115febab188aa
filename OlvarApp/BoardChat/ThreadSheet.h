#pragma once

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/BoardChat/ChatRecords.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>

class ChatComposer;
class ChatMessageColumn;
class QScrollArea;

// One thread of a board chat: the root message, the count of replies, the replies oldest first,
// and a composer for a new reply. It shows what the chat's store holds and loads nothing itself;
// with the root gone, the replies that still name it show and new ones still go to it.
class ThreadSheet : public QDialog
{
    Q_OBJECT

public:
    ThreadSheet(ChatStore *store, QString rootID, std::function<void(const QString &cardID)> onOpenCard,
                QWidget *parent = nullptr);

    const QString &rootID() const { return m_rootID; }
    ChatMessageColumn *messages() const { return m_messages; }
    ChatComposer *composer() const { return m_composer; }
    // The reply-count line as shown, or empty while the root is missing.
    QString replyCountText() const;

    // The composer's send: answers this reply's own outcome.
    static QCoro::Task<bool> sendReply(QPointer<ChatStore> store, QString rootID, QString text,
                                       QList<ChatMention> mentions);

private:
    void refresh();

    QPointer<ChatStore> m_store;
    QString m_rootID;
    ChatMessageColumn *m_messages;
    ChatComposer *m_composer;
    QScrollArea *m_scroll;
};
