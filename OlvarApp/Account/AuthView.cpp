/*
 * Shows the signed-out screen and turns what the user does there into calls on an AccountSession.
 * Input and mode changes go through refresh(), which derives button texts, visibility and enabled
 * state from the mode, the busy flags and the two fields, and ends in showMessage() for the
 * message line. submit() and startBrowser() set a busy flag, start a detached coroutine and clear
 * the flag when the answer comes. The screen can be destroyed during such a wait, so the
 * coroutines hold it by QPointer and test it afterwards. The flags are tested together through
 * isBusy(), so one request runs at a time.
 */
#include "OlvarApp/Account/AuthView.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/ForgotPasswordView.h"
#include "OlvarApp/Account/PasswordRules.h"
#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <stdexcept>

using namespace AccountForm;

namespace {

// The two browser sign-in buttons: a full-width capsule with a mark and a label, or a spinner.
class ProviderButton : public QAbstractButton
{
public:
    enum class Provider { Apple, Google };

    ProviderButton(Provider provider, QWidget *parent)
        : QAbstractButton(parent)
        , m_provider(provider)
        , m_spinner(new Spinner(OColors::ink, 18, this))
    {
        setText(provider == Provider::Apple ? QStringLiteral("Continue with Apple")
                                            : QStringLiteral("Continue with Google"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spinner->hide();
    }

    // While busy, paintEvent() leaves out the mark and label and the spinner stands in their
    // place. The tint is chosen per provider because the Apple capsule is black, where the ink the
    // spinner was built with could be lost; the Google capsule uses the theme's surface colour.
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_spinner->setTint(provider() == Provider::Apple ? QColor(Qt::white) : oColor(OColors::ink));
        m_spinner->setVisible(busy);
        update();
    }
    Provider provider() const { return m_provider; }

    // The width leaves 60 pixels beyond the label for the mark, the gap and the rounded ends. With
    // a Fixed vertical policy the height given here, one text line plus 24, is the height the
    // button gets.
    QSize sizeHint() const override
    {
        QFont font = OFont::callout();
        font.setWeight(QFont::DemiBold);
        return {QFontMetrics(font).horizontalAdvance(text()) + 60, QFontMetrics(font).height() + 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Centring the spinner at paint time keeps it in the middle after a resize without a
        // resize handler.
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool apple = m_provider == Provider::Apple;
        painter.setOpacity(isDown() ? 0.8 : 1.0);
        if (apple)
            Painting::capsule(painter, rect(), Qt::black);
        else
            Painting::capsule(painter, rect(), oColor(OColors::surface), oColor(OColors::hairline), 1);
        if (!m_busy) {
            QFont font = OFont::callout();
            font.setWeight(QFont::DemiBold);
            const QColor ink = apple ? QColor(Qt::white) : oColor(OColors::ink);
            const qreal mark = apple ? 16 : 18;
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
            // Mark, an 8-pixel gap and label are centred as one group. For a Google button 320
            // wide with a label of 140, total is 18 + 8 + 140 = 166, so the mark starts at 77 and
            // the text at 103.
            const qreal total = mark + 8 + textWidth;
            const qreal left = (width() - total) / 2;
            const QRectF markBox(left, (height() - mark) / 2, mark, mark);
            if (apple)
                Symbols::paint(painter, markBox, QStringLiteral("apple.logo"), ink);
            else
                paintGoogleMark(painter, markBox);
            painter.setFont(font);
            painter.setPen(ink);
            // The 2 extra pixels keep a fractional text width from clipping the last glyph.
            painter.drawText(QRectF(left + mark + 8, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                             text());
        }
        // The pressed look dims the capsule and its content; the focus ring is drawn at full
        // strength, so the opacity goes back first.
        painter.setOpacity(1);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
    }

private:
    // A four-colour "G": an open ring and its bar.
    static void paintGoogleMark(QPainter &painter, const QRectF &box)
    {
        // The pen is centred on the ring's path, so the ring is inset by half a stroke to stay
        // inside the box. A box of 18 gives a stroke of 3.6 and an inset of 1.8.
        const qreal stroke = box.width() * 0.2;
        const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        const struct
        {
            int start;
            int span;
            QColor color;
        } arcs[] = {{-40, 80, QColor(0x4285F4)},
                    {40, 90, QColor(0xEA4335)},
                    {130, 95, QColor(0xFBBC05)},
                    {225, 95, QColor(0x34A853)}};
        // Angles are in degrees, counter-clockwise from three o'clock, and drawArc() wants
        // sixteenths of a degree. Each arc begins where the one before it ended (-40 + 80 = 40, 40
        // + 90 = 130, 130 + 95 = 225), and flat caps keep neighbouring colours from overlapping at
        // the joints.
        for (const auto &arc : arcs) {
            QPen pen(arc.color, stroke);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawArc(ring, arc.start * 16, arc.span * 16);
        }
        // The bar runs from the centre to the right edge of the box, one stroke thick and centred
        // vertically, in the colour of the arc it meets.
        painter.fillRect(QRectF(box.center().x(), box.center().y() - stroke / 2, box.width() / 2, stroke),
                         QColor(0x4285F4));
    }

    Provider m_provider;
    Spinner *m_spinner;
    bool m_busy = false;
};

// "Continue with" buttons are never the same button twice; the cast is safe.
ProviderButton *provider(QAbstractButton *button)
{
    // The members are declared as QAbstractButton because this class is local here. static_cast
    // checks nothing at run time, so pass in m_apple or m_google and no other button.
    return static_cast<ProviderButton *>(button);
}

// A plain child widget does not paint its palette's Window colour unless autoFillBackground is
// set. The colour is resolved once, when the line is made.
QWidget *hairline(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, oColor(OColors::hairline));
    line->setPalette(p);
    return line;
}

// The notice of an involuntary sign-out, on a bordered surface.
class NoticeRow : public QWidget
{
public:
    NoticeRow(const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setPixmap(
            Symbols::pixmap(QStringLiteral("info.circle"), 15, oColor(OColors::inkTertiary), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignTop);
        layout->addWidget(icon, 0, Qt::AlignTop);
        layout->addWidget(label(text, OFont::footnote(), OColors::inkSecondary, this), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
};

} // namespace

// The session is kept as a plain pointer and not owned, so it has to outlive the view. build()
// must come before refresh(), which dereferences the widgets that build() creates.
AuthView::AuthView(AccountSession *session, HumanVerifierFactory verifiers, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_verifiers(std::move(verifiers))
{
    build();
    refresh();
    // Only a new message of a browser sign-in that failed after the browser came back shows.
    connect(session, &AccountSession::browserOAuthErrorChanged, this, [this](std::optional<QString> message) {
        if (message)
            setErrorText(*message);
    });
}

AuthView::~AuthView()
{
    // The password field is a child that the QWidget base destructor deletes later, so it still
    // exists here and can be wiped.
    wipe(m_password);
}

ForgotPasswordView *AuthView::forgotSheet() const
{
    return m_forgot;
}

void AuthView::build()
{
    // brandedColumn() also hands back the content widget through m_column. The widgets below take
    // it as their parent and switchMode() fades it as a whole, so this call has to come first.
    QVBoxLayout *column = brandedColumn(this, QStringLiteral("Olvar Planner"),
                                        QStringLiteral("Plan, script, and ship your content."), &m_column);

    auto *form = new QVBoxLayout;
    form->setSpacing(12);
    // The notice is read once, while the screen is built; a message that arrives later does not
    // appear on this instance.
    if (const std::optional<QString> notice = SignOutNotice::message()) {
        auto *row = new NoticeRow(*notice, m_column);
        row->setObjectName(QStringLiteral("signOutNotice"));
        form->addWidget(row);
        form->addSpacing(4);
    }
    QWidget *emailFrame = nullptr;
    QWidget *passwordFrame = nullptr;
    m_email = field(QStringLiteral("Email"), false, &emailFrame, m_column);
    m_email->setObjectName(QStringLiteral("email"));
    m_password = field(QStringLiteral("Password"), true, &passwordFrame, m_column);
    m_password->setObjectName(QStringLiteral("password"));
    form->addWidget(emailFrame);
    form->addWidget(passwordFrame);
    // From here on a text change runs refresh(), which uses the buttons and labels created further
    // down. Do not set the text of either field inside build(), as those pointers are still null
    // at this point.
    connect(m_email, &QLineEdit::textChanged, this, &AuthView::refresh);
    connect(m_password, &QLineEdit::textChanged, this, &AuthView::refresh);
    // Return in the e-mail field moves on to the password, and Return there submits. submit() does
    // its own checks, so pressing Return with incomplete input does nothing.
    connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, &AuthView::submit);

    m_forgotButton
        = plainButton(QStringLiteral("Forgot password?"), OFont::footnote(), OColors::inkSecondary, m_column);
    m_forgotButton->setObjectName(QStringLiteral("forgot"));
    form->addWidget(m_forgotButton, 0, Qt::AlignRight);
    connect(m_forgotButton, &QAbstractButton::clicked, this, &AuthView::openForgotPassword);

    m_error = label(QString(), OFont::footnote(), OColors::priorityHigh, m_column);
    m_error->setObjectName(QStringLiteral("error"));
    // A message may name a command or a folder to copy.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The line keeps its room while empty, so that a message coming or going moves no field.
    QSizePolicy keepRoom = m_error->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(keepRoom);
    // An empty label has no text line to give it height, so one line of its font is set as the
    // minimum.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).height());
    m_error->hide();
    form->addWidget(m_error);

    m_primary = new PrimaryButton(QStringLiteral("Log in"), m_column);
    m_primary->setObjectName(QStringLiteral("primary"));
    form->addSpacing(4);
    form->addWidget(m_primary);
    connect(m_primary, &QAbstractButton::clicked, this, &AuthView::submit);

    auto *divider = new QHBoxLayout;
    divider->setSpacing(8);
    divider->addWidget(hairline(m_column), 1);
    divider->addWidget(label(QStringLiteral("or"), OFont::footnote(), OColors::inkTertiary, m_column));
    divider->addWidget(hairline(m_column), 1);
    form->addSpacing(4);
    form->addLayout(divider);
    form->addSpacing(4);

    m_apple = new ProviderButton(ProviderButton::Provider::Apple, m_column);
    m_apple->setObjectName(QStringLiteral("apple"));
    m_google = new ProviderButton(ProviderButton::Provider::Google, m_column);
    m_google->setObjectName(QStringLiteral("google"));
    form->addWidget(m_apple);
    form->addWidget(m_google);
    connect(m_apple, &QAbstractButton::clicked, this, &AuthView::startAppleSignIn);
    connect(m_google, &QAbstractButton::clicked, this, &AuthView::startGoogleSignIn);
    column->addLayout(form);

    // The stretch takes the spare height and pushes the footer to the bottom; the fixed 24 pixels
    // keep a gap when there is no height to spare.
    column->addStretch(1);
    column->addSpacing(24);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addStretch();
    m_footerPrompt = label(QString(), OFont::callout(), OColors::inkSecondary, m_column);
    m_footerPrompt->setWordWrap(false);
    QFont strong = OFont::callout();
    strong.setWeight(QFont::DemiBold);
    m_footerButton = plainButton(QString(), strong, OColors::ink, m_column);
    m_footerButton->setObjectName(QStringLiteral("switchMode"));
    footer->addWidget(m_footerPrompt);
    footer->addWidget(m_footerButton);
    footer->addStretch();
    column->addLayout(footer);
    column->addSpacing(16);
    connect(m_footerButton, &QAbstractButton::clicked, this, &AuthView::switchMode);
}

bool AuthView::canSubmit() const
{
    const QString email = m_email->text();
    return email.contains(u'@') && email.contains(u'.')
        && PasswordRules::characterCount(m_password->text()) >= minimumPasswordLength;
}

// Safe to repeat at any time, since it sets everything from current state and keeps none of its
// own. Call it after changing m_mode or a busy flag, or the buttons will go on showing the old
// state. The primary button gets its own busy flag apart from the browser ones, while both
// provider buttons are disabled during any request.
void AuthView::refresh()
{
    const bool signUp = m_mode == Mode::SignUp;
    m_primary->setText(signUp ? QStringLiteral("Create account") : QStringLiteral("Log in"));
    m_primary->setState(canSubmit(), m_busy, m_googleBusy || m_appleBusy);
    m_forgotButton->setVisible(!signUp);
    m_footerPrompt->setText(signUp ? QStringLiteral("Already have an account?") : QStringLiteral("New to Olvar?"));
    m_footerButton->setText(signUp ? QStringLiteral("Log in") : QStringLiteral("Create account"));
    const bool anyBusy = isBusy();
    m_apple->setEnabled(!anyBusy);
    m_google->setEnabled(!anyBusy);
    provider(m_apple)->setBusy(m_appleBusy);
    provider(m_google)->setBusy(m_googleBusy);
    showMessage();
}

void AuthView::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    showMessage();
}

void AuthView::showMessage()
{
    // While creating an account, the rule a short password breaks says why the button waits.
    const QString password = m_password->text();
    // The hint appears once something has been typed, so an untouched form shows no complaint. In
    // sign-up mode "abc" brings up "Use at least 6 characters."
    std::optional<QString> hint;
    if (m_mode == Mode::SignUp && !password.isEmpty()
        && PasswordRules::characterCount(password) < minimumPasswordLength)
        hint
            = QStringLiteral("Use at least ") + QString::number(minimumPasswordLength) + QStringLiteral(" characters.");
    // A stored error takes precedence over the hint and stays through further typing, until
    // setErrorText() replaces or clears it.
    const std::optional<QString> shown = m_errorText ? m_errorText : hint;
    // With nothing to show, the label keeps its last text, so the words do not vanish before the
    // line has faded out.
    if (shown)
        m_error->setText(*shown);
    if (!m_errorText)
        tint(m_error, OColors::inkTertiary);
    else if (isNotice(*m_errorText))
        tint(m_error, OColors::inkSecondary);
    else
        tint(m_error, OColors::priorityHigh);
    fade(m_error, shown.has_value());
}

bool AuthView::isNotice(const QString &message)
{
    // An account waiting for its address to be confirmed is the next step, not a failure.
    return message.startsWith(confirmEmailMessage());
}

QString AuthView::confirmEmailMessage()
{
    return QStringLiteral("Please confirm your email, then log in.");
}

void AuthView::switchMode()
{
    // The mode has to change before the message is cleared: setErrorText() runs showMessage(),
    // which decides about the password hint from m_mode.
    m_mode = m_mode == Mode::SignIn ? Mode::SignUp : Mode::SignIn;
    setErrorText(std::nullopt);
    refresh();
    // The form fades across the change, in one 0.2-second ease.
    auto *effect = new QGraphicsOpacityEffect(m_column);
    // The effect starts at the animation's first value, so the new form is not painted at full
    // opacity before the first step.
    effect->setOpacity(0.35);
    // The column takes ownership of the effect and deletes the one it had, so switching again
    // during a fade leaves a single effect in place.
    m_column->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", m_column);
    animation->setObjectName(QStringLiteral("modeFade"));
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.35);
    animation->setEndValue(1.0);
    // Dropping the effect at the end returns the column to ordinary painting;
    // setGraphicsEffect(nullptr) also deletes the effect.
    connect(animation, &QPropertyAnimation::finished, m_column,
            [column = m_column] { column->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AuthView::submit()
{
    // The Return key reaches this without passing through the button's enabled state, so both
    // conditions are tested here again.
    if (!canSubmit() || isBusy())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // The flag is set before the coroutine starts, because a QCoro task runs at once up to its
    // first suspension and may even finish there. Set afterwards, it could stay on for good.
    m_busy = true;
    setErrorText(std::nullopt);
    refresh();
    // The lambda captures nothing and takes the view as a parameter, since parameters are copied
    // into the coroutine's frame while captures would die with this temporary lambda. The inner
    // request may capture, because it is a local of that frame and lives until the awaited call is
    // over.
    [](QPointer<AuthView> self) -> QCoro::Task<void> {
        // The fields stay editable during the verification: what counts is what they hold after it.
        const auto request = [self](QString token) -> QCoro::Task<void> {
            // The screen may have closed while the user was being verified. Throwing ends the
            // request before the session is called, and the test after verifiedRequest() then
            // drops the outcome.
            if (!self)
                throw std::runtime_error("the sign-in screen has closed");
            const QString email = self->m_email->text();
            const QString password = self->m_password->text();
            QCoro::Task<void> call = self->m_mode == Mode::SignUp ? self->m_session->signUp(email, password, token)
                                                                  : self->m_session->signIn(email, password, token);
            co_await std::move(call);
        };
        const std::optional<QString> failure = co_await verifiedRequest(self->m_verifiers, request);
        if (!self)
            co_return;
        if (failure) {
            // The raw error text is mapped to a sentence for the user first. The hint is added
            // only to the confirmation message, so other failures never mention where the link is.
            QString message = friendlyMessage(*failure, self->m_mode);
            if (message == confirmEmailMessage() && !self->m_mailHint.isEmpty())
                message += u'\n' + self->m_mailHint;
            self->setErrorText(message);
        }
        // This runs after success too, as the view does not know when it will be replaced. The
        // flag is cleared before refresh(), which reads it to enable the buttons again.
        self->m_busy = false;
        self->refresh();
        // Back to the password, so that the keyboard alone can correct it or try again.
        if (failure)
            self->m_password->setFocus();
    }(this);
}

void AuthView::startAppleSignIn()
{
    startBrowser(true);
}

void AuthView::startGoogleSignIn()
{
    startBrowser(false);
}

// Shared by both providers; the argument picks the busy flag, the session call and the error text.
// Unlike submit() it needs neither valid fields nor a verification.
void AuthView::startBrowser(bool apple)
{
    if (isBusy())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    (apple ? m_appleBusy : m_googleBusy) = true;
    setErrorText(std::nullopt);
    refresh();
    [](QPointer<AuthView> self, bool apple) -> QCoro::Task<void> {
        // The error leaves the handler as text, so success, cancellation and failure all pass
        // through the same cleanup below. Exceptions not derived from std::exception are not
        // caught here.
        std::optional<QString> failure;
        try {
            QCoro::Task<void> call = apple ? self->m_session->signInWithApple() : self->m_session->signInWithGoogle();
            co_await std::move(call);
        } catch (const std::exception &error) {
            failure = errorDescription(error);
        }
        if (!self)
            co_return;
        // A cancelled sign-in shows no message. No domain or code is available at this point, so
        // the description alone decides.
        if (failure && !isWebAuthCancellation(QString(), 0, *failure))
            self->setErrorText(apple ? QStringLiteral("Couldn't sign in with Apple. Please try again.")
                                     : QStringLiteral("Couldn't sign in with Google. Please try again."));
        (apple ? self->m_appleBusy : self->m_googleBusy) = false;
        self->refresh();
    }(this, apple);
}

void AuthView::openForgotPassword()
{
    // The sheet deletes itself on closing, which resets the QPointer. A second click while it is
    // open therefore does nothing, and a click after it has closed builds a new one from the
    // address now in the field. open() returns at once instead of blocking.
    if (m_forgot)
        return;
    m_forgot = new ForgotPasswordView(m_email->text(), m_session, m_verifiers, this);
    m_forgot->setAttribute(Qt::WA_DeleteOnClose);
    m_forgot->open();
}

// Matches keywords in the lowercased error, and the first match wins, so the order matters: a text
// with both "confirm" and "connection" yields the confirmation message. "Invalid login
// credentials" gives "Incorrect email or password." The mode only selects the fallback when
// nothing matches.
QString AuthView::friendlyMessage(const QString &errorDescription, Mode mode)
{
    const QString text = errorDescription.toLower();
    const auto has = [&](const char *word) { return text.contains(QLatin1String(word)); };
    if ((has("invalid") && has("credential")) || has("invalid login"))
        return QStringLiteral("Incorrect email or password.");
    if (has("already registered") || has("already been registered"))
        return QStringLiteral("That email already has an account. Try logging in.");
    if (has("confirm"))
        return confirmEmailMessage();
    if (has("network") || has("offline") || has("connection"))
        return QStringLiteral("No connection. Check your internet and try again.");
    if (has("as root"))
        return QStringLiteral("Olvar Planner can't check that you're human while it runs as root. Start it as your "
                              "own user.");
    return mode == Mode::SignUp ? QStringLiteral("Couldn't create your account. Please try again.")
                                : QStringLiteral("Couldn't log in. Please try again.");
}

// In the web authentication domain the code alone decides and the description is ignored. For any
// other domain the description is searched for "cancel", which covers both "canceled" and
// "cancelled" in any case.
bool AuthView::isWebAuthCancellation(const QString &domain, int code, const QString &description)
{
    if (domain == webAuthDomain)
        return code == 1;
    return description.toLower().contains(QLatin1String("cancel"));
}
