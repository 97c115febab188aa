#pragma once

#include <QDialog>

class AccountSession;
class NewPasswordFields;
class QAbstractButton;
class QStackedLayout;

// The settings window's sheet for a new password. The user stays signed in; a success replaces
// the form with a confirmation. While the update runs the sheet cannot be closed.
class ChangePasswordSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ChangePasswordSheet(AccountSession *session, QWidget *parent = nullptr);

    NewPasswordFields *fields() const { return m_fields; }
    bool isDone() const { return m_done; }
    QAbstractButton *closeButton() const { return m_close; }
    void updatePassword();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    AccountSession *m_session;
    bool m_done = false;
    NewPasswordFields *m_fields;
    QStackedLayout *m_body;
    QAbstractButton *m_close;
};
