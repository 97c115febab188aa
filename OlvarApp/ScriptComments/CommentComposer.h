#pragma once

#include <QWidget>

#include <optional>

class GrowingTextEdit;
class OSymbolButton;
class QGraphicsOpacityEffect;
class QLabel;
class TextSymbolButton;

// The comments sheet's composer bar: "Replying to …" while a reply is on its way, the field that
// grows to five lines (Return makes a new line; only the button sends), the send button and, past
// 1800 characters, the counter.
class CommentComposer : public QWidget
{
    Q_OBJECT

public:
    explicit CommentComposer(QWidget *parent = nullptr);

    GrowingTextEdit *field() const { return m_field; }
    OSymbolButton *sendButton() const { return m_send; }
    QLabel *counter() const { return m_counter; }
    QWidget *replyBanner() const { return m_banner; }
    QLabel *replyLabel() const { return m_replyLabel; }

    QString draft() const;
    void setDraft(const QString &text);
    // The root author of the thread answered, or nothing for a new thread.
    void setReplyTarget(const std::optional<QString> &authorName);
    // A send is on its way (the store's or the sheet's own): the button takes no tap.
    void setBusy(bool busy);
    // The send button's opacity: faded while the draft cannot be posted.
    qreal sendOpacity() const;

signals:
    void sendRequested();
    void cancelReplyRequested();
    void draftChanged();

private:
    void follow();

    QWidget *m_banner;
    QLabel *m_replyLabel;
    TextSymbolButton *m_cancelReply;
    GrowingTextEdit *m_field;
    OSymbolButton *m_send;
    QGraphicsOpacityEffect *m_sendFade;
    QLabel *m_counter;
    bool m_busy = false;
};
