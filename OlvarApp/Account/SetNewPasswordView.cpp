/*
 * Lays out the branded column with the password fields and Cancel, and passes both actions on to
 * the session: an update through the fields' startUpdate(), a cancel as a sign-out.
 */
#include "OlvarApp/Account/SetNewPasswordView.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/NewPasswordFields.h"
#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace AccountForm;

SetNewPasswordView::SetNewPasswordView(AccountSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    QWidget *columnWidget = nullptr;
    QVBoxLayout *column = brandedColumn(this, QStringLiteral("Set a new password"),
                                        QStringLiteral("Choose a new password for your account."), &columnWidget);

    m_fields = new NewPasswordFields(columnWidget);
    column->addWidget(m_fields);
    column->addStretch(1);
    column->addSpacing(24);

    QAbstractButton *cancel
        = plainButton(QStringLiteral("Cancel"), OFont::callout(), OColors::inkSecondary, columnWidget);
    cancel->setObjectName(QStringLiteral("cancel"));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    connect(m_fields, &NewPasswordFields::updateRequested, this, &SetNewPasswordView::updatePassword);
    connect(cancel, &QAbstractButton::clicked, this, &SetNewPasswordView::cancel);
}

void SetNewPasswordView::updatePassword()
{
    // After a success the spinner stays until the root view replaces the form.
    m_fields->startUpdate(m_session, [fields = QPointer<NewPasswordFields>(m_fields)] {
        // The form may be gone by the time this runs, so the fields are held weakly.
        if (fields)
            fields->wipe();
    });
}

void SetNewPasswordView::cancel()
{
    // Marked before the sign-out starts, so the mark is in place whatever signOut() sets off.
    SignOutNotice::markUserInitiated();
    // The session comes in as a parameter, not a capture: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement, before a suspended signOut() resumes.
    [](QPointer<AccountSession> session) -> QCoro::Task<void> {
        if (session)
            co_await session->signOut();
    }(m_session);
}
