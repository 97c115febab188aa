#pragma once

#include "OlvarData/BoardChat/ChatStore.h"
#include "OlvarData/BoardChat/ChatRecords.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ChatComposerField;
class ChatPaintedButton;
class OSymbolButton;
class QScrollArea;
class QVBoxLayout;

// The writing area at the foot of a board chat: an optional banner, the mention suggestions while
// the text after the last "@" holds no space or line feed, and the input row (an optional
// accessory, a field of up to four lines, the send button). Return sends; Shift+Return starts a
// new line. A send empties the field at once and hands the text with the mentions still in it to
// the host; when the host answers that it failed and the field is still empty, they come back.
// Several sends may be under way at once.
class ChatComposer : public QWidget
{
    Q_OBJECT

public:
    using OnSend = std::function<QCoro::Task<bool>(QString text, QList<ChatMention> mentions)>;

    ChatComposer(ChatStore *store, const QString &placeholder, QWidget *leadingAccessory, bool canSendWhenEmpty,
                 OnSend onSend, QWidget *parent = nullptr);

    // The host changes these as its state changes.
    void setPlaceholder(const QString &placeholder);
    void setBanner(QWidget *banner); // the composer takes it; nullptr removes it
    void setApprovalMode(bool approvalMode);
    void setCanSendWhenEmpty(bool canSendWhenEmpty);

    QString draft() const;
    void setDraft(const QString &draft);
    const QList<ChatMention> &captured() const { return m_captured; }
    std::optional<QString> mentionQuery() const;
    bool canSend() const;
    bool approvalMode() const { return m_approvalMode; }
    QString placeholder() const;

    // The suggestion rows as shown ("Everyone", then member names); empty while the panel is hidden.
    QStringList suggestionTitles() const;
    bool showsSuggestions() const;
    void chooseSuggestion(int index);
    void insertMention(const ChatMention &mention);

    void send();

    ChatComposerField *field() const { return m_field; }
    OSymbolButton *sendButton() const { return m_send; }
    QWidget *banner() const { return m_banner; }

private:
    void draftChanged();
    void refreshSuggestions();
    void refreshSendButton();
    static QCoro::Task<void> deliver(QPointer<ChatComposer> self, OnSend onSend, QString text,
                                     QList<ChatMention> mentions);

    QPointer<ChatStore> m_store;
    OnSend m_onSend;
    bool m_canSendWhenEmpty;
    bool m_approvalMode = false;
    QList<ChatMention> m_captured;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_banner;
    QScrollArea *m_panel;
    QWidget *m_panelRows = nullptr;
    QList<ChatMention> m_suggestions; // in the order of the panel's rows
    ChatComposerField *m_field;
    OSymbolButton *m_send;
};
