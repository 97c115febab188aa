#pragma once

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Script/ScriptCommentThread.h"
#include "OlvarCore/Script/ScriptShareEditor.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class CardScriptCommentsStore;
class CommentComposer;
class LazyRowColumn;
class QLabel;
class OAlert;
class QScrollArea;
class QVBoxLayout;
class ShareLinkPanel;
class TextSymbolButton;

// "Comments": the card's comment threads, the script's share link with the people who edited
// through it, and the composer. It reloads the comments and reads the share each time it opens.
// Every change goes through the store, whose refusals show in one alert; deleting a comment,
// removing an editor and stopping the link are confirmed here first. The sheet closes when its
// store goes (the inspector moved to another card).
class CardScriptCommentsSheet : public QDialog
{
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl &)>;

    CardScriptCommentsSheet(CardScriptCommentsStore *store, PlannerCard card, CardFeatureAccess access,
                            UrlOpener openURL, QWidget *parent = nullptr);
    ~CardScriptCommentsSheet() override;

    CardScriptCommentsStore *store() const;
    const PlannerCard &card() const { return m_card; }
    const CardFeatureAccess &access() const { return m_access; }

    // State of the open sheet.
    QString draft() const;
    void setDraft(const QString &text);
    const std::optional<ScriptCommentThread> &replyingTo() const { return m_replyingTo; }
    bool showResolved() const { return m_showResolved; }
    bool copied() const { return m_copied; }
    bool showsShareBox() const;
    CommentComposer *composer() const { return m_composer; }
    ShareLinkPanel *sharePanel() const { return m_sharePanel; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The confirmation or alert on show, if any.
    OAlert *confirmation() const;
    OAlert *errorAlert() const;
    // The thread boxes as built, open ones first; resolved ones only while listed.
    QList<QWidget *> threadViews() const;
    // The thread box of a root comment, built now when it is out of view; nothing when not listed.
    QWidget *threadView(const QString &rootID) const;
    bool showsEmptyState() const;
    TextSymbolButton *resolvedDisclosure() const { return m_disclosure; }

    // What the rows, the panel and the composer ask for.
    void askToDelete(const ScriptComment &comment);
    void askToRemoveEditor(const ScriptShareEditor &editor);
    void askToStopSharing();
    void replyTo(const ScriptCommentThread &thread);
    void cancelReply();
    void toggleResolved(const ScriptComment &root);
    void toggleShowResolved();
    void restoreEditor(const ScriptShareEditor &editor);
    void share(const QString &access);
    void copyLink(const QUrl &link);
    void openLink(const QUrl &url);
    // Sends the draft; while one send is on its way, another tap does nothing.
    QCoro::Task<void> sendComment();
    // The loading the sheet starts when it appears: the comments, then the share.
    QCoro::Task<void> reload();

signals:
    void copiedChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildThreads();
    void rebuildShare();
    void followCount();
    void showError();
    void setCopied(bool copied);
    void confirm(const QString &title, const QString &message, const QString &destructive,
                         std::function<void()> onConfirm);
    void setReplyingTo(std::optional<ScriptCommentThread> thread);

    QPointer<CardScriptCommentsStore> m_store;
    PlannerCard m_card;
    CardFeatureAccess m_access;
    UrlOpener m_openURL;
    std::optional<ScriptCommentThread> m_replyingTo;
    bool m_showResolved = false;
    bool m_copied = false;
    bool m_sending = false;
    bool m_loadStarted = false;
    qsizetype m_shownCount = 0;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_shareBox = nullptr;
    ShareLinkPanel *m_sharePanel = nullptr;
    QWidget *m_threadsArea = nullptr;
    QWidget *m_resolvedArea = nullptr;
    LazyRowColumn *m_openThreads = nullptr;
    TextSymbolButton *m_disclosure = nullptr;
    LazyRowColumn *m_resolvedThreads = nullptr;
    QWidget *m_empty = nullptr;
    CommentComposer *m_composer = nullptr;
    QPointer<OAlert> m_confirmation;
    QPointer<OAlert> m_alert;
};
