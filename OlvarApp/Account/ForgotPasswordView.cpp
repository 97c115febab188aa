/*
 * Runs the password-reset sheet from typed address to confirmation. Two flags, m_busy and m_sent,
 * drive what the user sees: the methods change them and then call refresh, which derives the
 * button state, the visible page and the close button's text. A request runs as a coroutine
 * started by send; it can outlast the sheet, so it holds the sheet through a QPointer and looks at
 * it again after waiting. Failures come back as raw text and pass through friendlyMessage before
 * they reach the error line.
 */
#include "OlvarApp/Account/ForgotPasswordView.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Services/ResetLinkGuard.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace AccountForm;

ForgotPasswordView::ForgotPasswordView(const QString &email, AccountSession *session, HumanVerifierFactory verifiers,
                                       QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_verifiers(std::move(verifiers))
{
    dressSheet(this, QStringLiteral("Reset password"), QSize(460, 360));

    const SheetBody body = sheetBody(this, 16);
    m_body = body.pages;
    // The order of the two addPage calls matters: refresh picks pages by index, 0 for this form
    // and 1 for the confirmation below.
    QVBoxLayout *formLayout = addPage(body, this);
    QWidget *form = formLayout->parentWidget();
    formLayout->addWidget(
        label(QStringLiteral("Enter your account email and we\u2019ll send you a link to set a new password."),
              OFont::callout(), OColors::inkSecondary, form));
    QWidget *frame = nullptr;
    m_email = field(QStringLiteral("Email"), false, &frame, form);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setText(email);
    formLayout->addWidget(frame);
    m_error = label(QString(), OFont::footnote(), OColors::priorityHigh, form);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->hide();
    formLayout->addWidget(m_error);
    m_send = new PrimaryButton(QStringLiteral("Send reset link"), form);
    m_send->setObjectName(QStringLiteral("send"));
    formLayout->addSpacing(4);
    formLayout->addWidget(m_send);
    formLayout->addStretch();

    QVBoxLayout *confirmationLayout = addPage(body, this);
    QWidget *confirmation = confirmationLayout->parentWidget();
    auto *envelope = new QLabel(confirmation);
    envelope->setPixmap(
        Symbols::pixmap(QStringLiteral("envelope.badge"), 40, oColor(OColors::ink), devicePixelRatioF()));
    confirmationLayout->addWidget(envelope);
    confirmationLayout->addSpacing(4);
    confirmationLayout->addWidget(
        label(QStringLiteral("Check your email"), OFont::title3(), OColors::ink, confirmation));
    m_sentTo = label(QString(), OFont::callout(), OColors::inkSecondary, confirmation);
    m_sentTo->setObjectName(QStringLiteral("sentTo"));
    confirmationLayout->addWidget(m_sentTo);
    QFont strong = OFont::footnote();
    strong.setWeight(QFont::DemiBold);
    QAbstractButton *again
        = plainButton(QStringLiteral("Didn\u2019t get it? Send again"), strong, OColors::ink, confirmation);
    again->setObjectName(QStringLiteral("sendAgain"));
    confirmationLayout->addSpacing(4);
    confirmationLayout->addWidget(again, 0, Qt::AlignLeft);
    confirmationLayout->addStretch();
    m_close = body.close;

    // Connected only once both pages are built, because refresh touches widgets of both. The
    // setText above therefore triggers nothing, and the refresh call that follows the connections
    // sets the first state.
    connect(m_email, &QLineEdit::textChanged, this, &ForgotPasswordView::refresh);
    connect(m_email, &QLineEdit::returnPressed, this, &ForgotPasswordView::send);
    connect(m_send, &QAbstractButton::clicked, this, &ForgotPasswordView::send);
    connect(again, &QAbstractButton::clicked, this, &ForgotPasswordView::sendAgain);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    refresh();
    // An empty address is what the user types first; a handed-in one is left alone.
    if (email.isEmpty())
        QTimer::singleShot(0, m_email, [field = QPointer<QLineEdit>(m_email)] {
            // Runs from the event loop, after the constructor has returned.
            if (field)
                field->setFocus();
        });
}

bool ForgotPasswordView::canSend() const
{
    const QString email = m_email->text();
    return email.contains(u'@') && email.contains(u'.');
}

// Brings the widgets in line with m_busy, m_sent and the typed address. It runs on each edit as
// well, so whoever changes one of the flags must call it afterwards.
void ForgotPasswordView::refresh()
{
    m_send->setState(canSend(), m_busy);
    m_close->setText(m_sent ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_body->setCurrentIndex(m_sent ? 1 : 0);
    m_sentTo->setText(QStringLiteral("We sent a reset link to ") + m_email->text()
                      + QStringLiteral(". Open it on this device to set a new password."));
}

void ForgotPasswordView::setErrorText(std::optional<QString> text)
{
    // When the error is cleared the label keeps its last words and only fade is told, so
    // m_errorText, not the label's text, says whether there is an error.
    m_errorText = std::move(text);
    if (m_errorText)
        m_error->setText(*m_errorText);
    fade(m_error, m_errorText.has_value());
}

void ForgotPasswordView::send()
{
    // Return in the field leads here without passing through the button, so the address and the
    // busy flag are tested again.
    if (!canSend() || m_busy)
        return;
    m_email->clearFocus();
    // Set before the coroutine starts, so a second Return or click during the request stops at the
    // test above.
    m_busy = true;
    setErrorText(std::nullopt);
    refresh();
    // The lambda captures nothing on purpose: the closure is a temporary that dies at the end of
    // this statement, while the coroutine may still be suspended. Its parameter is copied into the
    // coroutine frame and stays valid.
    [](QPointer<ForgotPasswordView> self) -> QCoro::Task<void> {
        // Makes the actual call once there is a token. The sheet may have closed during the
        // verification, hence the fresh test of self. This closure does capture, which works
        // because it is a local of the outer coroutine and lives as long as that frame.
        const auto request = [self](QString token) -> QCoro::Task<void> {
            if (!self)
                throw std::runtime_error("the reset sheet has closed");
            const QString email = self->m_email->text().trimmed();
            QCoro::Task<void> call = self->m_session->sendPasswordReset(email, token);
            co_await std::move(call);
        };
        // self needs no test before this point: a QCoro task starts running at the call, so the
        // sheet that called send is still there. After the wait it may not be. An empty result
        // means success.
        const std::optional<QString> failure = co_await verifiedRequest(self->m_verifiers, request);
        if (!self)
            co_return;
        if (failure) {
            self->setErrorText(friendlyMessage(*failure));
        } else {
            // The link that this e-mail carries is then opened without a second question.
            ResetLinkGuard::noteRequested();
            self->m_sent = true;
        }
        // Cleared on both outcomes, before refresh, so a failure leaves a form that can be sent
        // again.
        self->m_busy = false;
        self->refresh();
    }(this);
}

// Sends nothing itself: it returns to the form page with the address still in the field, and the
// next send makes a new request with its own verification.
void ForgotPasswordView::sendAgain()
{
    m_sent = false;
    refresh();
}

// Matches lower-cased fragments, and the first group that fits wins. "Email rate limit exceeded"
// gives the "Too many attempts" sentence, while a text with both "captcha" and "connection" is
// reported as a failed human check. Text that fits no group gets the general sentence.
QString ForgotPasswordView::friendlyMessage(const QString &errorDescription)
{
    const QString text = errorDescription.toLower();
    const auto has = [&](const char *word) { return text.contains(QLatin1String(word)); };
    if (has("captcha") || has("verification"))
        return QStringLiteral("Couldn\u2019t verify you\u2019re human. Please try again.");
    if (has("rate") || has("limit"))
        return QStringLiteral("Too many attempts. Please wait a moment and try again.");
    if (has("network") || has("offline") || has("connection"))
        return QStringLiteral("No connection. Check your internet and try again.");
    return QStringLiteral("Couldn\u2019t send the reset email. Please try again.");
}
