/*
 * Builds the widgets the account screens and sheets are made of, and runs their human-verified
 * requests. A full-window form starts from brandedColumn(); a sheet gets its window settings from
 * dressSheet(), its frame from sheetBody() and its pages from addPage(). These hand back open
 * layouts that the caller fills. PrimaryButton owns a Spinner and shows it while busy, and the
 * spinner's timer follows its visibility. Several pieces turn a theme colour into a fixed one when
 * they are built, so they keep it until they are set up again.
 */
#include "OlvarApp/Account/AccountForm.h"

#include "OlvarApp/Services/BrandMark.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedLayout>

namespace AccountForm {

// The palette stores the colour as it is now, so after a change of appearance this has to be
// called again.
void paper(QWidget *widget)
{
    // A child widget does not paint its palette's window colour unless this is on.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, oColor(OColors::paper));
    widget->setPalette(p);
}

void dressSheet(QDialog *sheet, const QString &title, QSize size)
{
    sheet->setWindowTitle(title);
    // Blocks the window the sheet belongs to, not the whole application. It has to be set before
    // the sheet is shown to take effect.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(size);
    paper(sheet);
    SheetPresenter::attach(sheet);
}

// The layout has a stretch above the brand but none at its end, so the caller adds one below the
// form if the column is to sit in the middle.
QVBoxLayout *brandedColumn(QWidget *screen, const QString &title, const QString &subtitle, QWidget **column)
{
    paper(screen);
    auto *outer = new QHBoxLayout(screen);
    outer->setContentsMargins(24, 0, 24, 0);
    auto *box = new QWidget(screen);
    box->setMaximumWidth(380);
    box->setMinimumWidth(320);
    outer->addStretch();
    // The box takes width first, up to its maximum, and the side stretches share the rest. In a
    // window 900 wide, 852 remain inside the margins: 380 for the box and 236 on each side.
    outer->addWidget(box, 1);
    outer->addStretch();
    // A caller with no use for the box itself may pass null.
    if (column)
        *column = box;

    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(24);
    layout->addStretch(1);
    auto *header = new QVBoxLayout;
    header->setSpacing(16);
    header->addWidget(new BrandMark(68, box), 0, Qt::AlignHCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    QLabel *titleLabel = label(title, OFont::largeTitle(), OColors::ink, box);
    titleLabel->setAlignment(Qt::AlignHCenter);
    QLabel *subtitleLabel = label(subtitle, OFont::callout(), OColors::inkSecondary, box);
    subtitleLabel->setAlignment(Qt::AlignHCenter);
    lines->addWidget(titleLabel);
    lines->addWidget(subtitleLabel);
    header->addLayout(lines);
    layout->addLayout(header);
    layout->addSpacing(32);
    return layout;
}

// The close button is not connected to anything here: the caller does that, and changes its text
// when the form gives way to the confirmation.
SheetBody sheetBody(QDialog *sheet, int spacing)
{
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(spacing);
    auto *pages = new QStackedLayout;
    layout->addLayout(pages);
    // Takes up the spare height, so the button row stays at the bottom whichever page is showing.
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), sheet);
    close->setObjectName(QStringLiteral("close"));
    close->setMinimumWidth(96);
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    return {pages, close};
}

// Pages are numbered in the order they are added. The first becomes the current one, and the
// caller switches to the others through body.pages.
QVBoxLayout *addPage(const SheetBody &body, QDialog *sheet)
{
    auto *page = new QWidget(sheet);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    body.pages->addWidget(page);
    return layout;
}

// Both arguments are taken by value, so they stay alive in the coroutine's frame while it is
// suspended, even after the caller's own copies are gone.
QCoro::Task<std::optional<QString>> verifiedRequest(HumanVerifierFactory verifiers,
                                                    std::function<QCoro::Task<void>(QString token)> request)
{
    std::optional<QString> failure;
    try {
        // One verifier per attempt, kept until its solve is over.
        std::unique_ptr<HumanVerifier> verifier = verifiers();
        // If the solve throws, the request is never made and the error is reported like one from
        // the request.
        const QString token = co_await verifier->solve(25);
        QCoro::Task<void> call = request(token);
        co_await std::move(call);
    } catch (const std::exception &error) {
        // Only standard exceptions become text; anything else passes through to whoever awaits the
        // task.
        failure = QString::fromUtf8(error.what());
    }
    co_return failure;
}

QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    QLabel *l = plainLabel(text, font, parent);
    // Long sentences break into lines instead of forcing the form wider.
    l->setWordWrap(true);
    tint(l, color);
    return l;
}

QLineEdit *field(const QString &placeholder, bool secure, QWidget **frame, QWidget *parent)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    // A placeholder goes when typing starts; the name stays for screen readers.
    edit->setAccessibleName(placeholder);
    // The line edit gives up its own frame, and below its background, so that the surface of the
    // OFieldFrame around it shows through.
    edit->setFrame(false);
    edit->setFont(OFont::body());
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (secure) {
        edit->setEchoMode(QLineEdit::Password);
        // No completion history and no input-method memory of what is typed.
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    } else {
        // A field that is not secure is treated as an e-mail address: no automatic capital and no
        // word suggestions.
        edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    }
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, oColor(OColors::ink));
    p.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    edit->setPalette(p);
    auto *framed = new OFieldFrame(edit, QMargins(14, 12, 14, 12), 12, parent);
    if (frame)
        *frame = framed;
    return edit;
}

void wipe(QLineEdit *field)
{
    // Null is accepted, so callers need not check for a field they never made.
    if (!field)
        return;
    field->clear();
    field->setModified(false);
}

// Only appearing is animated; hiding takes effect at once, so the layout closes the gap
// immediately.
void fade(QWidget *widget, bool visible)
{
    // Asks for the widget's state relative to its parent, because isVisible() is false for
    // everything in a window not yet shown. Returning early also keeps repeated calls from
    // restarting the fade.
    if (widget->isVisibleTo(widget->parentWidget()) == visible)
        return;
    if (!visible) {
        widget->hide();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    // Set at zero opacity before show(), so the row does not flash at full strength first.
    widget->setGraphicsEffect(effect);
    widget->show();
    auto *animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Taking the effect off also deletes it, and the widget paints directly again instead of
    // through an off-screen image.
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

Spinner::Spinner(const ODynamicColor &tint, int size, QWidget *parent)
    : QWidget(parent)
    , m_tint(oColor(tint))
{
    setFixedSize(size, size);
    // Clicks on the spinner go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setInterval(16);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms makes a full turn in 45 steps, about 0.7 seconds.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::setTint(QColor tint)
{
    m_tint = tint;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_tint, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The inset keeps the 2-wide pen, which straddles the line, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts angles in sixteenths of a degree, counterclockwise. The negative start therefore
    // turns the arc clockwise, and 270 * 16 leaves a quarter of the circle open.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    // The timer runs only while the spinner is visible, so a hidden one causes no repaints.
    m_turn.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_turn.stop();
    QWidget::hideEvent(event);
}

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_spinner(new Spinner(OColors::onInk, 18, this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
    // Starts not ready, so the button is dimmed and disabled until the form calls setState().
    setState(false, false);
}

// otherwiseBlocked disables the button without dimming it or showing the spinner, because
// drawnOpacity() looks only at m_ready.
void PrimaryButton::setState(bool ready, bool busy, bool otherwiseBlocked)
{
    m_ready = ready;
    m_busy = busy;
    setEnabled(ready && !busy && !otherwiseBlocked);
    // The spinner keeps a fixed colour, so it is read from the theme again at each change of
    // state.
    m_spinner->setTint(oColor(OColors::onInk));
    m_spinner->setVisible(busy);
    update();
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(OFont::headline());
    // Leaves 24 on each side of the label and 14 above and below it.
    return {metrics.horizontalAdvance(text()) + 48, metrics.height() + 28};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    // Centred at each paint, so it follows changes of the button's size.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Full strength when ready, 0.86 while pressed and 0.55 when not ready.
    painter.setOpacity(drawnOpacity() * (isDown() ? 0.86 : 1.0));
    Painting::capsule(painter, rect(), oColor(OColors::ink));
    if (!m_busy) {
        painter.setFont(OFont::headline());
        painter.setPen(oColor(OColors::onInk));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    // The focus ring is drawn at full strength, whatever the button's own opacity.
    painter.setOpacity(1);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
}

QAbstractButton *plainButton(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    // The colour is written into the style sheet as #rrggbb, without alpha, and stays until the
    // sheet is set again. Underlining marks keyboard focus, as there is no border to do it.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(oColor(color).name()));
    return button;
}

} // namespace AccountForm
