/*
 * Builds a window-modal message box that sizes itself to its text, fields and buttons and reports
 * how it was answered. Changes to the message, buttons or fields go through arrange(), which
 * places the children by hand and fixes the window's size; adding a button or field first runs
 * chooseDefault(), which decides what Enter does. A click, Escape or the window's close button
 * ends in press(), which records one answer and finishes the dialog. A close() from code finishes
 * it without an answer. The static helpers open alerts without blocking and hand the result to
 * callbacks through finished.
 */
#include "OlvarUI/Components/OAlert.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtMath>

namespace {

constexpr int kAlertPadding = 24;
constexpr int kAlertTopPadding = 22;
constexpr int kAlertBottomPadding = 20;
// These bounds hold for the column between the side paddings, so the window is 48 pixels wider; a
// wide button can still push the column past the maximum.
constexpr int kAlertTextMinWidth = 300;
constexpr int kAlertTextMaxWidth = 420;
constexpr int kAlertButtonSpacing = 10;

// A capsule as wide as its whole label: filled with ink when it is the default, with the
// destructive colour when destructive, and a quiet outlined surface otherwise.
class OAlertButton : public QPushButton
{
public:
    OAlertButton(const QString &text, OAlert::Role role, QWidget *parent)
        : QPushButton(text, parent)
        , m_role(role)
    {
        // A user's name with "&" in it is no mnemonic: the label shows it as typed.
        setShortcut(QKeySequence());
        setFont(OFont::system(15, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        // A dialog's push buttons are auto-default otherwise, and the focused one would take Enter
        // from the button chooseDefault() picked.
        setAutoDefault(false);
    }

    OAlert::Role role() const { return m_role; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // A label 60 pixels wide gives 96; one of 40 gives 76 and is raised to the minimum of 84.
        const int width = qCeil(metrics.horizontalAdvance(text())) + 2 * 18;
        return {qMax(width, 84), qCeil(metrics.height()) + 16};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.75);
        QColor fill = oColor(OColors::surface);
        QColor border = oColor(OColors::hairline);
        QColor ink = oColor(OColors::ink);
        // The destructive look comes before the default one, and a filled capsule gets an invalid
        // border colour, which makes the border width 0 below.
        if (m_role == OAlert::Role::Destructive) {
            fill = oColor(OColors::priorityHigh);
            border = QColor();
            ink = oColor(OColors::onInk);
        } else if (isDefault()) {
            fill = oColor(OColors::ink);
            border = QColor();
            ink = oColor(OColors::onInk);
        }
        // This replaces the opacity of a pressed button, it does not multiply with it.
        if (!isEnabled())
            painter.setOpacity(0.45);
        Painting::capsule(painter, rect(), fill, border, border.isValid() ? 1 : 0);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        // The focus ring is drawn at full strength even when the capsule is faded.
        painter.setOpacity(1);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0);
    }

private:
    OAlert::Role m_role;
};

// The width the text takes if only its own line breaks count, before any word wrap; 0 for an empty
// text.
qreal alertWidestLine(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

OAlert::OAlert(const QString &title, const QString &message, QWidget *parent)
    : QDialog(parent)
    , m_title(plainLabel(title, OFont::headline(), this))
    , m_message(plainLabel(message, OFont::callout(), this))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAccessibleName(title);
    setAccessibleDescription(message);
    m_title->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("alertMessage"));
    SheetPresenter::attach(this);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { retint(); });
    retint();
    arrange();
}

QString OAlert::title() const
{
    return m_title->text();
}

QString OAlert::message() const
{
    return m_message->text();
}

void OAlert::setMessage(const QString &message)
{
    m_message->setText(message);
    setAccessibleDescription(message);
    arrange();
}

QPushButton *OAlert::addButton(const QString &text, Role role)
{
    auto *button = new OAlertButton(text, role, this);
    m_buttons.append(button);
    connect(button, &QPushButton::clicked, this, [this, button] { press(button); });
    chooseDefault();
    arrange();
    return button;
}

QLineEdit *OAlert::addField(const QString &placeholder)
{
    auto *field = new QLineEdit(this);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(OFont::callout());
    m_fields.append(field);
    chooseDefault();
    arrange();
    return field;
}

OAlert::Role OAlert::role(const QAbstractButton *button) const
{
    // Buttons enter m_buttons only through addButton(), which makes each an OAlertButton, so the
    // cast holds. The argument is only compared, and an unknown or null one counts as Cancel.
    for (QPushButton *candidate : m_buttons)
        if (candidate == button)
            return static_cast<OAlertButton *>(candidate)->role();
    return Role::Cancel;
}

// The first button added with that role wins; null when there is none.
QPushButton *OAlert::button(Role role) const
{
    for (QPushButton *candidate : m_buttons)
        if (static_cast<OAlertButton *>(candidate)->role() == role)
            return candidate;
    return nullptr;
}

void OAlert::reject()
{
    // Finishing already under way from press() must not be answered a second time.
    if (m_clicked)
        return;
    // Escape and the window's close button count as a click on cancel, so buttonClicked goes out
    // for them too. With cancel absent or disabled, or on a close() from code, the dialog is
    // rejected with no button recorded.
    if (QPushButton *cancel = button(Role::Cancel); cancel && cancel->isEnabled() && !m_dismissing) {
        press(cancel);
        return;
    }
    QDialog::reject();
}

void OAlert::press(QPushButton *button)
{
    if (m_clicked)
        return;
    // Recorded before the signal and done(), so that their receivers can ask which button it was
    // and a nested press() or reject() returns at once.
    m_clicked = button;
    emit buttonClicked(button);
    done(role(button) == Role::Cancel ? QDialog::Rejected : QDialog::Accepted);
}

void OAlert::setDefaultButton(QPushButton *button)
{
    // Membership is checked first because role() answers Cancel for a stranger. A destructive,
    // foreign or null button clears the preference, and the choice falls back to the roles.
    m_preferredDefault = m_buttons.contains(button) && role(button) != Role::Destructive ? button : nullptr;
    chooseDefault();
}

// Enter answers the default button; without one, the cancel button, unless a field takes the
// typing (Enter there must not throw the typed word away).
void OAlert::chooseDefault()
{
    QPushButton *chosen = m_preferredDefault ? m_preferredDefault : button(Role::Default);
    if (!chosen && m_fields.isEmpty())
        chosen = button(Role::Cancel);
    for (QPushButton *candidate : m_buttons)
        candidate->setDefault(candidate == chosen);
}

QPushButton *OAlert::defaultButton() const
{
    for (QPushButton *candidate : m_buttons)
        if (candidate->isDefault())
            return candidate;
    return button(Role::Cancel);
}

void OAlert::retint()
{
    tint(m_title, OColors::ink);
    tint(m_message, OColors::inkSecondary);
    update();
}

void OAlert::arrange()
{
    const qreal wanted = qMax(alertWidestLine(m_title->font(), title()), alertWidestLine(m_message->font(), message()));
    // The extra pixel keeps rounding from wrapping the longest line: 350.2 becomes 352, while 120
    // is raised to 300 and 900 is cut to 420 and wraps.
    int width = qBound(kAlertTextMinWidth, qCeil(wanted) + 1, kAlertTextMaxWidth);

    // Cancel buttons come first, then the others in the order they were added, so callers may add
    // them in any order.
    QList<QPushButton *> order;
    for (QPushButton *button : m_buttons)
        if (role(button) == Role::Cancel)
            order.append(button);
    for (QPushButton *button : m_buttons)
        if (role(button) != Role::Cancel)
            order.append(button);
    int rowWidth = 0;
    int widest = 0;
    for (QPushButton *button : order) {
        // The gap is added from the second button on: widths 84 and 120 make 84 + 10 + 120 = 214.
        rowWidth += button->sizeHint().width() + (rowWidth ? kAlertButtonSpacing : 0);
        widest = qMax(widest, button->sizeHint().width());
    }
    // A row up to 420 wide widens the column instead of stacking: text at 300 with a row of 400
    // gives 400. A row of 450 stacks, and the column then grows only if a single button is wider
    // than it.
    const bool stacked = rowWidth > qMax(width, kAlertTextMaxWidth);
    width = qMax(width, stacked ? widest : rowWidth);

    int y = kAlertTopPadding;
    const int titleHeight = m_title->heightForWidth(width);
    m_title->setGeometry(kAlertPadding, y, width, titleHeight);
    y += titleHeight;
    // An empty message is hidden and takes neither height nor the gap above it.
    m_message->setVisible(!message().isEmpty());
    if (!message().isEmpty()) {
        y += 8;
        const int messageHeight = m_message->heightForWidth(width);
        m_message->setGeometry(kAlertPadding, y, width, messageHeight);
        y += messageHeight;
    }
    for (QLineEdit *field : std::as_const(m_fields)) {
        y += 14;
        const int height = field->sizeHint().height();
        field->setGeometry(kAlertPadding, y, width, height);
        y += height;
    }
    if (!order.isEmpty())
        y += 20;
    if (stacked) {
        // The action on top, the way out last.
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            const int height = (*it)->sizeHint().height();
            (*it)->setGeometry(kAlertPadding, y, width, height);
            y += height + kAlertButtonSpacing;
        }
        // Takes back the gap added after the last button.
        y -= kAlertButtonSpacing;
    } else {
        // The row ends at the column's right edge: width 300 and a row of 214 start at 24 + 300 -
        // 214 = 110, with cancel leftmost.
        int x = kAlertPadding + width - rowWidth;
        int rowHeight = 0;
        for (QPushButton *button : order) {
            const QSize size = button->sizeHint();
            button->setGeometry(x, y, size.width(), size.height());
            x += size.width() + kAlertButtonSpacing;
            rowHeight = qMax(rowHeight, size.height());
        }
        y += rowHeight;
    }
    setFixedSize(width + 2 * kAlertPadding, y + kAlertBottomPadding);
}

void OAlert::showEvent(QShowEvent *event)
{
    // An alert shown again can be answered again; a leftover answer would make press() and
    // reject() return early.
    m_clicked = nullptr;
    arrange();
    QDialog::showEvent(event);
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::OtherFocusReason);
    else if (QPushButton *preferred = defaultButton())
        preferred->setFocus(Qt::OtherFocusReason);
}

void OAlert::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), oColor(OColors::surfaceRaised));
}

void OAlert::closeEvent(QCloseEvent *event)
{
    // A spontaneous close comes from the window system, so it is the user's and presses cancel.
    // QDialog::closeEvent() calls reject(), which reads this flag, hence it is set around that
    // call only.
    m_dismissing = !event->spontaneous();
    QDialog::closeEvent(event);
    m_dismissing = false;
}

void OAlert::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        arrange();
}

OAlert *OAlert::notice(QWidget *parent, const QString &title, const QString &message, std::function<void()> closed)
{
    auto *alert = new OAlert(title, message, parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // As the cancel button and the only one, OK answers both Escape and Enter.
    alert->addButton(QStringLiteral("OK"), Role::Cancel);
    if (closed)
        connect(alert, &QDialog::finished, alert, [closed = std::move(closed)] { closed(); });
    // open() returns at once, and the alert deletes itself after closing, so the returned pointer
    // must not be kept beyond that.
    alert->open();
    return alert;
}

OAlert *OAlert::confirm(QWidget *parent, const QString &title, const QString &message, const QString &action,
                        Role actionRole, std::function<void()> confirmed, const QString &cancel)
{
    auto *alert = new OAlert(title, message, parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *actionButton = alert->addButton(action, actionRole);
    alert->addButton(cancel, Role::Cancel);
    // Runs the action only for its own button: cancel, Escape and a close() from code all reach
    // finished with another button or none. With a destructive action, Enter goes to cancel.
    connect(alert, &QDialog::finished, alert, [alert, actionButton, confirmed = std::move(confirmed)] {
        if (confirmed && alert->clickedButton() == actionButton)
            confirmed();
    });
    alert->open();
    return alert;
}

void OAlert::showError(QPointer<OAlert> &shown, const std::optional<QString> &error, const QString &title,
                       QObject *context, std::function<void()> closed, QWidget *parent)
{
    if (!error) {
        // Closing from here also emits finished, so the closed callback runs when the error is
        // withdrawn, not only when the user dismisses it.
        if (shown && shown->isVisible())
            shown->close();
        return;
    }
    // One closed a moment ago waits for its deletion: a new error gets a new alert.
    if (shown && shown->isVisible()) {
        // Only the message changes; the alert keeps the title and callback it was opened with.
        shown->setMessage(*error);
        return;
    }
    shown = new OAlert(title, *error, parent);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->addButton(QStringLiteral("OK"), Role::Cancel);
    // With a context given, the callback is dropped if that object dies before the alert closes.
    if (closed)
        connect(shown, &QDialog::finished, context ? context : shown.data(),
                [closed = std::move(closed)] { closed(); });
    shown->open();
}
