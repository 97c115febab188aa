/*
 * Asks for two deliberate confirmations, a ticked statement and a typed word, before it runs the
 * deletion it was given. The ticked state, the field's text, m_deleting and m_errorMessage make up
 * the sheet's state, and refresh() carries them over to the widgets after a change.
 * startDeletion() awaits the caller's action: a failure returns the sheet to its editable state
 * with a message, a success calls the close callback. The sheet does not hide itself; Cancel,
 * Escape and success all leave that to the callback.
 */
#include "OlvarApp/Account/DeleteAccountSheet.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarUI/Components/TextRuns.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace AccountForm;

namespace {

// Display text only, one row each in the constructor. Changing this list does not change what the
// deletion removes.
const QStringList erasedItems
    = {QStringLiteral("All to-dos and tasks"), QStringLiteral("All boards, cards, scripts and notes"),
       QStringLiteral("All saved ideas and captures"), QStringLiteral("Your account and sign-in")};

// A rounded surface with a hairline, or a tinted border around the confirmation field.
class Surface : public QWidget
{
public:
    using QWidget::QWidget;
    // Keeps the colour's address, not a copy, so the argument must outlive the widget; the OColors
    // constants used here do. Holding the dynamic colour lets each paint resolve it afresh.
    void setBorder(const ODynamicColor &color, qreal width)
    {
        m_border = &color;
        m_width = width;
        update();
    }
    const ODynamicColor *border() const { return m_border; }
    qreal borderWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(*m_border), m_width);
    }

private:
    const ODynamicColor *m_border = &OColors::hairline;
    qreal m_width = 1;
};

// The acknowledgement: a box symbol and the sentence, the whole width one button.
class AcknowledgeButton : public QAbstractButton
{
public:
    explicit AcknowledgeButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setText(QStringLiteral("I understand this is permanent and will delete my account and all of my data."));
    }
    // Tells the layout to ask heightForWidth(), so that the row grows when the sentence wraps.
    bool hasHeightForWidth() const override { return true; }
    // The 32 pixels are the strip left of the text that holds the 20-pixel box, and must match the
    // offset in paintEvent(). At width 400 the text wraps within 368; two lines totalling 36 give
    // 38, while one line of 18 gives the minimum of 22, enough for the box. The 1000 is just ample
    // height to lay the text out in.
    int heightForWidth(int width) const override
    {
        const QRect text = QFontMetrics(OFont::subheadline())
                               .boundingRect(QRect(0, 0, width - 32, 1000), Qt::TextWordWrap, this->text());
        return std::max(22, text.height() + 2);
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    // The button keeps no state of its own on a click. The sheet flips m_acknowledged and
    // refresh() passes it in here, so the two cannot drift apart.
    void setTicked(bool ticked)
    {
        m_ticked = ticked;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, QRectF(0, 0, 20, 20),
                       m_ticked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                       oColor(m_ticked ? OColors::priorityHigh : OColors::inkTertiary));
        painter.setFont(OFont::subheadline());
        painter.setPen(oColor(OColors::ink));
        painter.drawText(QRect(32, 1, width() - 32, height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(-2, -2, 2, 2), 6);
    }

private:
    bool m_ticked = false;
};

// The delete button: white label (and spinner) on the destructive tint, dimmed while not allowed.
class DestructiveButton : public QAbstractButton
{
public:
    explicit DestructiveButton(QWidget *parent)
        : QAbstractButton(parent)
        , m_spinner(new Spinner(OColors::onInk, 16, this))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spinner->setTint(Qt::white);
        m_spinner->hide();
    }
    // The two flags are separate because the button is disabled in both cases: refresh() passes
    // canDelete(), which is false during a deletion. The deleting flag adds the spinner and
    // changes the label.
    void setState(bool allowed, bool deleting)
    {
        m_allowed = allowed;
        m_deleting = deleting;
        setText(deleting ? QStringLiteral("Deleting\u2026") : QStringLiteral("Delete account"));
        setEnabled(allowed);
        m_spinner->setVisible(deleting);
        update();
    }
    QSize sizeHint() const override { return {300, QFontMetrics(OFont::headline()).height() + 26}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = oColor(OColors::priorityHigh);
        if (!m_allowed)
            fill.setAlphaF(0.4f);
        Painting::roundedRect(painter, rect(), 18, fill);
        const qreal textWidth = QFontMetricsF(OFont::headline()).horizontalAdvance(text());
        // Spinner, gap and label are centred together. At width 300 with a label of 100 and a
        // spinner of 16, total is 124 and left is 88, so the spinner sits at 88 and the text at 88
        // + 124 - 100 = 112. Without the spinner the text starts at 100.
        const qreal total = textWidth + (m_deleting ? m_spinner->width() + 8 : 0);
        const qreal left = (width() - total) / 2;
        if (m_deleting)
            m_spinner->move(int(left), (height() - m_spinner->height()) / 2);
        painter.setFont(OFont::headline());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + total - textWidth, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 18);
    }

private:
    bool m_allowed = false;
    bool m_deleting = false;
    Spinner *m_spinner;
};

} // namespace

// The close callback may be empty and is tested before each call, but onDelete must be callable,
// as startDeletion() calls it untested. Without an e-mail address the explanation says "your
// account" instead.
DeleteAccountSheet::DeleteAccountSheet(std::optional<QString> email, DeleteAction onDelete, CloseAction onClose,
                                       QWidget *parent)
    : QDialog(parent)
    , m_onDelete(std::move(onDelete))
    , m_onClose(std::move(onClose))
{
    dressSheet(this, QStringLiteral("Delete account"), QSize(480, 560));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(8);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Delete account"));
    // The content follows the width of the scroll area, so the texts wrap; with the horizontal bar
    // off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    paper(content);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);

    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    auto *badge = new QLabel(content);
    badge->setFixedSize(54, 54);
    badge->setAlignment(Qt::AlignCenter);
    QColor wash = oColor(OColors::priorityHigh);
    wash.setAlphaF(0.12f);
    // A radius of 27 on a 54-pixel square makes a circle. HexArgb writes the alpha into the colour
    // name, which plain name() would leave out, giving a solid disc.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 27px;").arg(wash.name(QColor::HexArgb)));
    badge->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 22, oColor(OColors::priorityHigh),
                                     devicePixelRatioF()));
    header->addWidget(badge);
    header->addWidget(label(QStringLiteral("Delete account?"), OFont::title3(), OColors::ink, content));
    auto *explanation
        = new TextRuns({{QStringLiteral("This permanently deletes "), OColors::inkSecondary, false},
                        {email.value_or(QStringLiteral("your account")), OColors::ink, true},
                        {QStringLiteral(" and everything in it. It cannot be undone."), OColors::inkSecondary, false}},
                       OFont::callout(), content);
    explanation->setObjectName(QStringLiteral("explanation"));
    header->addWidget(explanation);
    layout->addLayout(header);

    auto *box = new Surface(content);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    QFont caption = OFont::caption();
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    boxLayout->addWidget(
        label(QStringLiteral("Permanently erased on every device"), caption, OColors::inkTertiary, box));
    for (const QString &item : erasedItems) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *mark = new QLabel(box);
        mark->setFixedWidth(16);
        mark->setAlignment(Qt::AlignCenter);
        mark->setPixmap(
            Symbols::pixmap(QStringLiteral("xmark"), 11, oColor(OColors::priorityHigh), devicePixelRatioF()));
        row->addWidget(mark);
        row->addWidget(label(item, OFont::subheadline(), OColors::ink, box), 1);
        boxLayout->addLayout(row);
    }
    layout->addWidget(box);

    auto *acknowledge = new AcknowledgeButton(content);
    acknowledge->setObjectName(QStringLiteral("acknowledge"));
    m_acknowledge = acknowledge;
    layout->addWidget(acknowledge);

    auto *confirmBlock = new QVBoxLayout;
    confirmBlock->setSpacing(8);
    confirmBlock->addWidget(new TextRuns({{QStringLiteral("Type "), OColors::inkSecondary, false},
                                          {QStringLiteral("DELETE"), OColors::ink, true},
                                          {QStringLiteral(" to confirm"), OColors::inkSecondary, false}},
                                         OFont::caption(), content));
    auto *fieldFrame = new Surface(content);
    fieldFrame->setObjectName(QStringLiteral("confirmFrame"));
    // Kept under a base type, since Surface is local to this code; refresh() casts it back. The
    // same goes for m_acknowledge and m_delete.
    m_fieldFrame = fieldFrame;
    auto *fieldLayout = new QHBoxLayout(fieldFrame);
    fieldLayout->setContentsMargins(12, 12, 12, 12);
    m_field = new QLineEdit(fieldFrame);
    m_field->setObjectName(QStringLiteral("confirmWord"));
    m_field->setPlaceholderText(QStringLiteral("DELETE"));
    m_field->setAccessibleName(QStringLiteral("Type DELETE to confirm"));
    m_field->setFrame(false);
    m_field->setFont(OFont::body());
    // Keeps an on-screen keyboard from completing or capitalising the input. Lower case is fine,
    // as wordMatches() ignores case.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QPalette fp = m_field->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    fp.setColor(QPalette::Text, oColor(OColors::ink));
    fp.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    m_field->setPalette(fp);
    fieldLayout->addWidget(m_field);
    confirmBlock->addWidget(fieldFrame);
    layout->addLayout(confirmBlock);

    m_errorRow = new QWidget(content);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    auto *warning = new QLabel(m_errorRow);
    warning->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                       oColor(OColors::priorityHigh), devicePixelRatioF()));
    errorLayout->addWidget(warning, 0, Qt::AlignTop);
    m_error = label(QString(), OFont::caption(), OColors::priorityHigh, m_errorRow);
    m_error->setObjectName(QStringLiteral("error"));
    errorLayout->addWidget(m_error, 1);
    m_errorRow->hide();
    layout->addWidget(m_errorRow);

    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    // The buttons are children of the sheet and not of the scrolled content, and go into the outer
    // layout.
    m_cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(96);
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->setSpacing(12);
    buttons->addWidget(m_cancel);
    // The deletion stays in sight below the scrolling text, whatever the text's height.
    auto *destroy = new DestructiveButton(this);
    destroy->setObjectName(QStringLiteral("delete"));
    m_delete = destroy;
    buttons->addWidget(destroy, 1);
    outer->addLayout(buttons);

    connect(acknowledge, &QAbstractButton::clicked, this, &DeleteAccountSheet::toggleAcknowledged);
    connect(m_field, &QLineEdit::textChanged, this, &DeleteAccountSheet::refresh);
    connect(destroy, &QAbstractButton::clicked, this, &DeleteAccountSheet::startDeletion);
    // No test for a running deletion is needed here, because refresh() disables this button for as
    // long as one runs.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // Last, because it reads the field and casts the widgets made above. It also gives the delete
    // button its first label and disables it.
    refresh();
}

bool DeleteAccountSheet::wordMatches(const QString &typed)
{
    // Surrounding spaces and case do not count: " delete " matches, "DELETE ME" does not.
    return typed.trimmed().toUpper() == QLatin1String("DELETE");
}

bool DeleteAccountSheet::canDelete() const
{
    return m_acknowledged && wordMatches(m_field->text()) && !m_deleting;
}

void DeleteAccountSheet::toggleAcknowledged()
{
    m_acknowledged = !m_acknowledged;
    refresh();
}

void DeleteAccountSheet::refresh()
{
    // The casts are unchecked and rely on the constructor having stored exactly these classes in
    // the three members.
    static_cast<AcknowledgeButton *>(m_acknowledge)->setTicked(m_acknowledged);
    const bool matched = wordMatches(m_field->text());
    // The border reacts to the word alone, so it can turn red while the delete button still waits
    // for the tick.
    static_cast<Surface *>(m_fieldFrame)
        ->setBorder(matched ? OColors::priorityHigh : OColors::hairline, matched ? 1.5 : 1);
    static_cast<DestructiveButton *>(m_delete)->setState(canDelete(), m_deleting);
    m_cancel->setEnabled(!m_deleting);
    // An absent message hides the whole row, so the old text can stay in the label unseen.
    if (m_errorMessage)
        m_error->setText(*m_errorMessage);
    m_errorRow->setVisible(m_errorMessage.has_value());
}

void DeleteAccountSheet::startDeletion()
{
    // The negation of canDelete(), repeated here so that a call from elsewhere than the button
    // cannot skip the confirmations or start a second deletion.
    if (!m_acknowledged || !wordMatches(m_field->text()) || m_deleting)
        return;
    m_field->clearFocus();
    // Set before the coroutine starts, since a QCoro task runs at once until it first suspends.
    // From here on canDelete(), reject() and closeEvent() refuse.
    m_deleting = true;
    m_errorMessage.reset();
    refresh();
    // The sheet and the action are parameters, so both are copied into the coroutine's frame. The
    // action thus outlives the sheet if that is destroyed during the wait, and the QPointer shows
    // that it happened.
    [](QPointer<DeleteAccountSheet> self, DeleteAction onDelete) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await onDelete();
        if (!self)
            co_return;
        if (failure) {
            // The tick and the typed word are left as they are, so the user can try again straight
            // away.
            self->m_errorMessage = failure;
            self->m_deleting = false;
            self->refresh();
            co_return;
        }
        // The deleting look stays until the caller has removed the sheet.
        if (self->m_onClose)
            self->m_onClose();
    }(this, m_onDelete);
}

// QDialog::reject() is deliberately not called: the dialog stays visible until the callback
// removes it. With an empty callback Escape has no effect.
void DeleteAccountSheet::reject()
{
    if (m_deleting)
        return;
    if (m_onClose)
        m_onClose();
}

// When no deletion runs, QDialog's handler calls reject() for a visible dialog, so the window's
// close button reaches the close callback too. If the dialog is still visible after that, QDialog
// ignores the event and the window stays.
void DeleteAccountSheet::closeEvent(QCloseEvent *event)
{
    if (m_deleting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
