#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class AccountSession;

class QLabel;
class QLineEdit;
namespace AccountForm {
class PrimaryButton;
}

// The two fields of a form that sets a new password, its message line and its update button.
// The message is the last failure while there is one, otherwise the password rules' hint; the
// button is ready once the rules are met. Return in the first field moves on; in the second it
// asks for the update, as the button does.
class NewPasswordFields : public QWidget
{
    Q_OBJECT

public:
    explicit NewPasswordFields(QWidget *parent = nullptr);
    ~NewPasswordFields() override;

    QString password() const;
    QString confirm() const;
    bool isReady() const;
    bool isBusy() const { return m_busy; }
    std::optional<QString> errorText() const { return m_errorText; }
    // The shown message and whether it is the failure (red) or the hint (tertiary).
    std::optional<QString> shownMessage() const;
    bool showsFailure() const { return m_errorText.has_value(); }

    void setBusy(bool busy);
    void setErrorText(std::optional<QString> text);
    void focusFirst();
    void clearFocusOfFields();
    // The update both forms run: nothing unless ready and idle; otherwise the message clears, the
    // fields turn busy and the session is asked. A failure shows the rules' sentence and ends busy;
    // a success is the caller's to follow up (the fields stay busy until it says otherwise).
    void startUpdate(AccountSession *session, std::function<void()> succeeded);
    // Empties both fields: nothing typed stays in memory once the form is done with it.
    void wipe();

    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmField() const { return m_confirm; }
    AccountForm::PrimaryButton *button() const { return m_button; }

signals:
    void updateRequested();
    void busyChanged(bool busy);

private:
    void refresh();

    bool m_busy = false;
    std::optional<QString> m_errorText;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QLabel *m_message;
    AccountForm::PrimaryButton *m_button;
};
