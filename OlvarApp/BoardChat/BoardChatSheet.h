#pragma once

#include "OlvarApp/BoardChat/CardPickerSheet.h"
#include "OlvarApp/BoardChat/ThreadSheet.h"

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/BoardChat/ChatRecords.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class ChatComposer;
class ChatMessageColumn;
class OSymbolButton;
class QLabel;
class QMenu;
class QScrollArea;

// One board's chat: its top-level messages as bubbles, kept scrolled to the newest, the store's
// last error above the composer, and the composer, whose plus menu attaches a card to the next
// message (through the card picker) or makes it an approval request. A bubble's reply button
// opens the thread. Realtime follows the board from the first load until the sheet closes.
class BoardChatSheet : public QDialog
{
    Q_OBJECT

public:
    BoardChatSheet(ChatStore *store, std::function<void(const QString &cardID)> onOpenCard, QWidget *parent = nullptr);
    ~BoardChatSheet() override;

    // The first load, then realtime and the scroll to the end; the sheet may be gone meanwhile.
    static QCoro::Task<void> start(QPointer<BoardChatSheet> sheet);

    ChatStore *store() const { return m_store; }
    ChatMessageColumn *messages() const { return m_messages; }
    ChatComposer *composer() const { return m_composer; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool showsEmptyState() const;
    // The chat could not be read yet: said so instead of showing an empty board.
    bool showsLoadFailure() const;
    QString errorLine() const;

    const std::optional<QString> &attachedCardID() const { return m_attachedCardID; }
    bool approvalMode() const { return m_approvalMode; }
    // The user's choices, as the plus menu and the chip make them.
    void attachCard(const QString &cardID);
    void clearAttachment();
    void toggleApproval();
    QMenu *makePlusMenu(QWidget *parent);
    CardPickerSheet *openCardPicker();
    ThreadSheet *openThread(const QString &rootID);
    CardPickerSheet *cardPicker() const { return m_picker; }
    ThreadSheet *thread() const { return m_thread; }

    // The composer's send: answers this message's own outcome.
    static QCoro::Task<bool> sendMessage(QPointer<BoardChatSheet> sheet, QString text, QList<ChatMention> mentions);

protected:
    void done(int result) override;

private:
    void refreshMessages();
    void refreshError();
    void refreshComposer();
    void scrollToBottom(bool animated);

    QPointer<ChatStore> m_store;
    std::function<void(const QString &)> m_onOpenCard;
    std::optional<QString> m_attachedCardID;
    bool m_approvalMode = false;
    // Counts the user's choices of attachment and approval; a failed send gives its own back only
    // while no newer choice was made.
    quint64 m_choices = 0;
    bool m_firstLoadDone = false;
    bool m_closed = false;
    qsizetype m_rootCount = -1;
    QScrollArea *m_scroll;
    QWidget *m_empty;
    QWidget *m_unreadable;
    ChatMessageColumn *m_messages;
    QLabel *m_error;
    OSymbolButton *m_plus;
    ChatComposer *m_composer;
    QPointer<CardPickerSheet> m_picker;
    QPointer<ThreadSheet> m_thread;
};
