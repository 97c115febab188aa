#pragma once

#include <QWidget>

class AccountSession;
class NewPasswordFields;

// The full-window form in which a user who followed a reset link chooses a new password. A
// successful update signs the user in; "Cancel" gives up the recovery and signs out. The form never
// navigates itself: the root view follows the session's state.
class SetNewPasswordView : public QWidget
{
    Q_OBJECT

public:
    explicit SetNewPasswordView(AccountSession *session, QWidget *parent = nullptr);

    NewPasswordFields *fields() const { return m_fields; }
    void updatePassword();
    void cancel();

private:
    AccountSession *m_session;
    NewPasswordFields *m_fields;
};
