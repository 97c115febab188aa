#pragma once

#include "OlvarCore/Model/TeamRole.h"
#include "OlvarData/Team/TeamStore.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <optional>

class HomePressableStyle;
class OAnimatedValue;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// One role of the invite sheet's choice: a card with a radio mark, the role and what it may do.
class RoleOptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    RoleOptionRow(TeamRole role, QWidget *parent = nullptr);
    TeamRole role() const { return m_role; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    TeamRole m_role;
    bool m_selected = false;
    bool m_hovering = false;
    HomePressableStyle *m_press;
};

// The sheet that invites one person into the active workspace: an address, a role, "Send"; then
// whether the invitation was e-mailed, the link to share, and "Invite another".
class InviteTeammateSheet : public QDialog
{
    Q_OBJECT

public:
    explicit InviteTeammateSheet(TeamStore *store, QWidget *parent = nullptr);

    // What is shown, for tests and the accessibility tree.
    QLineEdit *addressField() const { return m_address; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *closeButton() const { return m_close; }
    QList<RoleOptionRow *> roleRows() const { return m_roles; }
    TeamRole role() const { return m_role; }
    bool isSending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<InviteResult> &result() const { return m_result; }
    QString resultTitle() const;
    QString resultSubtitle() const;
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *inviteAnotherButton() const { return m_another; }
    bool linkCopied() const { return m_copied; }

    void send();
    void copyLink();
    void inviteAnother();

private:
    void refresh();
    void showResult();
    void restyle();

    QPointer<TeamStore> m_store;
    TeamRole m_role = TeamRole::Editor;
    bool m_sending = false;
    std::optional<InviteResult> m_result;
    std::optional<QString> m_error;
    bool m_copied = false;
    QString m_sentAddress; // the address as typed when it was sent

    QAbstractButton *m_close;
    QAbstractButton *m_send;
    QStackedWidget *m_pages;
    QLineEdit *m_address;
    QList<RoleOptionRow *> m_roles;
    QWidget *m_errorLine;
    QLabel *m_errorText;
    QWidget *m_resultPage;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_another = nullptr;
};
