/*
 * Drives the new-password form: refresh derives the message line and the button from the two typed
 * texts, the last failure and the busy flag. Pressing the button or Return in the second field
 * only emits updateRequested; the update begins when the owner calls startUpdate. That runs a
 * coroutine which asks the session and then either shows the failure and ends busy, or calls the
 * owner's function. Both the form and the session may disappear while it waits, so it holds each
 * through a QPointer.
 */
#include "OlvarApp/Account/NewPasswordFields.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/PasswordRules.h"

#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace AccountForm;

NewPasswordFields::NewPasswordFields(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QWidget *passwordFrame = nullptr;
    QWidget *confirmFrame = nullptr;
    m_password = field(QStringLiteral("New password"), true, &passwordFrame, this);
    m_password->setObjectName(QStringLiteral("newPassword"));
    m_confirm = field(QStringLiteral("Confirm password"), true, &confirmFrame, this);
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    layout->addWidget(passwordFrame);
    layout->addWidget(confirmFrame);
    m_message = label(QString(), OFont::footnote(), OColors::inkTertiary, this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->hide();
    layout->addWidget(m_message);
    m_button = new PrimaryButton(QStringLiteral("Update password"), this);
    m_button->setObjectName(QStringLiteral("update"));
    layout->addSpacing(4);
    layout->addWidget(m_button);

    connect(m_password, &QLineEdit::textChanged, this, &NewPasswordFields::refresh);
    connect(m_confirm, &QLineEdit::textChanged, this, &NewPasswordFields::refresh);
    connect(m_password, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(); });
    connect(m_confirm, &QLineEdit::returnPressed, this, &NewPasswordFields::updateRequested);
    connect(m_button, &QAbstractButton::clicked, this, &NewPasswordFields::updateRequested);
    refresh();
}

// The fields are children that the QWidget base deletes after this body, so they still exist here
// and can be emptied.
NewPasswordFields::~NewPasswordFields()
{
    wipe();
}

QString NewPasswordFields::password() const
{
    return m_password->text();
}

QString NewPasswordFields::confirm() const
{
    return m_confirm->text();
}

bool NewPasswordFields::isReady() const
{
    return PasswordRules::isReady(password(), confirm());
}

// A failure hides the rules' hint and typing does not remove it; it stays until setErrorText
// replaces it or the next startUpdate clears it.
std::optional<QString> NewPasswordFields::shownMessage() const
{
    if (m_errorText)
        return m_errorText;
    return PasswordRules::validationMessage(password(), confirm());
}

void NewPasswordFields::setBusy(bool busy)
{
    // busyChanged is emitted only on a real change, and after refresh, so a listener finds the
    // form already in its new state. The refresh itself runs regardless; startUpdate counts on it
    // to show a changed error.
    const bool changed = m_busy != busy;
    m_busy = busy;
    refresh();
    if (changed)
        emit busyChanged(busy);
}

void NewPasswordFields::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    refresh();
}

void NewPasswordFields::focusFirst()
{
    m_password->setFocus();
}

void NewPasswordFields::clearFocusOfFields()
{
    m_password->clearFocus();
    m_confirm->clearFocus();
}

void NewPasswordFields::startUpdate(AccountSession *session, std::function<void()> succeeded)
{
    // updateRequested is also emitted by Return, whatever the state of the form, so readiness and
    // the busy flag are tested here.
    if (!isReady() || m_busy)
        return;
    clearFocusOfFields();
    // Cleared without a refresh of its own, as setBusy on the next line does one.
    m_errorText.reset();
    setBusy(true);
    // Everything the coroutine needs comes in as parameters, which are copied into its frame;
    // captures would die with the temporary closure at the end of the statement.
    [](QPointer<NewPasswordFields> self, QPointer<AccountSession> session,
       std::function<void()> succeeded) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            // Runs before the first suspension, while the form is certain to exist, and takes the
            // password as it was when the update was asked for.
            const QString password = self->password();
            if (!session)
                throw std::runtime_error("the session has ended");
            QCoro::Task<void> call = session->updatePassword(password);
            co_await std::move(call);
        } catch (const std::exception &error) {
            // An ended session, thrown above, and a refused update take the same path and are
            // worded by the password rules.
            failure = PasswordRules::friendlyMessage(error);
        }
        // The form may have been destroyed during the wait; then neither it nor succeeded is
        // touched.
        if (!self)
            co_return;
        if (failure) {
            self->m_errorText = failure;
            self->setBusy(false);
        } else if (succeeded) {
            // The last step on purpose: self is not used afterwards, so the owner's function may
            // close the form. Busy is still set at this point.
            succeeded();
        }
    }(this, session, std::move(succeeded));
}

void NewPasswordFields::wipe()
{
    // The qualifier is needed, since inside this class a plain wipe names the member function.
    AccountForm::wipe(m_password);
    AccountForm::wipe(m_confirm);
}

void NewPasswordFields::refresh()
{
    // Without a message the label keeps its old text and is only faded. The colour follows
    // m_errorText, so a hint and a failure with the same words still look different.
    const std::optional<QString> message = shownMessage();
    if (message)
        m_message->setText(*message);
    tint(m_message, m_errorText ? OColors::priorityHigh : OColors::inkTertiary);
    fade(m_message, message.has_value());
    m_button->setState(isReady(), m_busy);
}
