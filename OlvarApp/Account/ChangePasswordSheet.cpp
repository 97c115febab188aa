/*
 * Presents a two-page dialog: a form for the new password, then a confirmation. NewPasswordFields
 * holds the input and the busy state and asks for the update by signal; updatePassword() passes it
 * the session and a callback that marks the sheet done. refresh() derives the visible page and the
 * close button from m_done and the fields' busy state. That busy state also blocks the ways of
 * closing the dialog.
 */
#include "OlvarApp/Account/ChangePasswordSheet.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/NewPasswordFields.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace AccountForm;

ChangePasswordSheet::ChangePasswordSheet(AccountSession *session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    dressSheet(this, QStringLiteral("Change password"), QSize(460, 360));

    const SheetBody body = sheetBody(this, 12);
    m_body = body.pages;
    m_close = body.close;
    // The order of the two addPage() calls matters: refresh() selects the form as index 0 and the
    // confirmation as index 1.
    QVBoxLayout *formLayout = addPage(body, this);
    QWidget *form = formLayout->parentWidget();
    formLayout->addWidget(label(QStringLiteral("Choose a new password. You'll stay signed in on this device."),
                                OFont::callout(), OColors::inkSecondary, form));
    m_fields = new NewPasswordFields(form);
    formLayout->addWidget(m_fields);
    formLayout->addStretch();

    QVBoxLayout *confirmationLayout = addPage(body, this);
    QWidget *confirmation = confirmationLayout->parentWidget();
    auto *seal = new QLabel(confirmation);
    seal->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.seal"), 40, oColor(OColors::ink), devicePixelRatioF()));
    confirmationLayout->addWidget(seal);
    confirmationLayout->addWidget(
        label(QStringLiteral("Password updated"), OFont::title3(), OColors::ink, confirmation));
    confirmationLayout->addWidget(label(QStringLiteral("Use your new password the next time you sign in."),
                                        OFont::callout(), OColors::inkSecondary, confirmation));
    confirmationLayout->addStretch();

    connect(m_fields, &NewPasswordFields::updateRequested, this, &ChangePasswordSheet::updatePassword);
    connect(m_close, &QAbstractButton::clicked, this, &ChangePasswordSheet::reject);
    connect(m_fields, &NewPasswordFields::busyChanged, this, &ChangePasswordSheet::refresh);
    refresh();
}

void ChangePasswordSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero timer sets the focus once control is back in the event loop, after the showing is
    // done. On the confirmation page there is no field to focus.
    if (!m_done)
        QTimer::singleShot(0, m_fields, [fields = QPointer<NewPasswordFields>(m_fields)] {
            if (fields)
                fields->focusFirst();
        });
}

void ChangePasswordSheet::refresh()
{
    m_body->setCurrentIndex(m_done ? 1 : 0);
    m_close->setText(m_done ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_close->setEnabled(!m_fields->isBusy());
}

void ChangePasswordSheet::updatePassword()
{
    // The callback can arrive after the sheet is gone, hence the QPointer.
    m_fields->startUpdate(m_session, [self = QPointer<ChangePasswordSheet>(this)] {
        if (!self)
            return;
        // Set before setBusy(false), whose busyChanged signal may run refresh(), so that the form
        // is not shown again as ready for input.
        self->m_done = true;
        // The confirmation replaces the form; what was typed is not kept behind it.
        self->m_fields->wipe();
        self->m_fields->setBusy(false);
        self->refresh();
    });
}

void ChangePasswordSheet::reject()
{
    // Escape, the close button and the window's own close are all refused while the update runs.
    if (m_fields->isBusy())
        return;
    QDialog::reject();
}

void ChangePasswordSheet::closeEvent(QCloseEvent *event)
{
    // Ignoring the event leaves the window open. Otherwise QDialog's handler goes on to call
    // reject() for a visible dialog.
    if (m_fields->isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
