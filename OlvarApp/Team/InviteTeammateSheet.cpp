/*
 * Draws and runs a fixed-size dialog that takes an email address and a role, sends an invitation
 * through the team store, then shows the outcome in place of the form. The sheet's state is the
 * chosen role, a sending flag, an optional result, an optional error and the address as it was
 * sent. Event handlers change that state and then call refresh(), which derives the buttons, rows,
 * error line and shown page from it. After a successful send the result page is filled first, and
 * refresh() then turns to it. Colours of labels come from restyle(), which finds them by object
 * name, while the painted widgets look theirs up at each paint.
 */
#include "OlvarApp/Team/InviteTeammateSheet.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Team/TeamTexts.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using AccountForm::Spinner;

namespace {

// A stack measured by the page it shows: a stacked widget's height for a width is that of its
// tallest page, which would leave the short result page a scroll bar over nothing.
class InviteShownPageStack : public QStackedWidget
{
public:
    // Asks the current page alone. The base class answers while the stack has no page yet, as
    // between setWidget() and the first addWidget() in the sheet's constructor.
    int heightForWidth(int width) const override
    {
        const QWidget *page = currentWidget();
        return page ? page->heightForWidth(width) : QStackedWidget::heightForWidth(width);
    }
};

// Uppercases the word itself, so callers pass it in normal case.
QLabel *sectionLabel(const QString &word, QWidget *parent)
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QLabel *label = plainLabel(word.toUpper(), font, parent);
    // The label gets no colour here: restyle() finds it by this name and tints it. A label with
    // another name would miss the tint and the later appearance changes.
    label->setObjectName(QStringLiteral("tertiaryText"));
    return label;
}

// The disc at the top of the result, with its symbol.
class ResultDisc : public QWidget
{
public:
    ResultDisc(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        // A square widget, so that the ellipse drawn over its whole rect is a circle.
        setFixedSize(64, 64);
    }

protected:
    // Looks the colours up at each paint, so a repaint is enough to follow an appearance change.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = oColor(OColors::ink);
        fill.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        const qreal side = Symbols::boxSize(26);
        // The centre is taken from a QRectF, which gives (32, 32) for the 64 by 64 disc; the
        // integer QRect would give (31, 31) and put the symbol half a step or more off.
        // Subtracting half the side turns the centre into the box's top left corner.
        Symbols::paint(painter, QRectF(QRectF(rect()).center() - QPointF(side, side) / 2, QSizeF(side, side)),
                       m_symbol, oColor(OColors::ink));
    }

private:
    QString m_symbol;
};

// "Copy invite link", then "Link copied": a full-width outlined card.
class CopyLinkButton : public QAbstractButton
{
public:
    explicit CopyLinkButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Gives the button its first text and accessible name, which sizeHint() and the painting
        // rely on.
        setCopied(false);
    }
    // Keeps the flag, which picks the symbol, in step with the text and the accessible name. The
    // hinted width is constant, so the change of text asks for no new layout.
    void setCopied(bool copied)
    {
        m_copied = copied;
        setText(copied ? QStringLiteral("Link copied") : QStringLiteral("Copy invite link"));
        setAccessibleName(text());
        update();
    }
    QSize sizeHint() const override
    {
        // Adds 12 above and below the text: a text height of 17.2 gives 41.2, rounded up to 42. It
        // measures with the widget's font, while paintEvent() draws with a font of its own, so
        // whoever makes the button has to set that same font on it, as showResult() does.
        return {200, qCeil(Painting::textSize(font(), text()).height() + 24)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The inset is half the outline's width, so an outline centred on the edge stays inside
        // the widget instead of being clipped.
        Painting::roundedRect(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), 18, oColor(OColors::surface),
                              oColor(OColors::hairline), 1);
        const QFont label = OFont::system(14, QFont::DemiBold);
        const qreal side = Symbols::boxSize(14);
        // Symbol, gap of 8 and text are centred as one group. With a side of 18 and a text 90 wide
        // the group is 116; in a button 400 wide it starts at 200 - 58 = 142, and the text at 142
        // + 18 + 8 = 168 with its full 90.
        const qreal width = side + 8 + Painting::textSize(label, text()).width();
        const qreal left = box.center().x() - width / 2;
        Symbols::paint(painter, QRectF(left, box.center().y() - side / 2, side, side),
                       m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), oColor(OColors::ink));
        Painting::text(painter, QRectF(left + side + 8, box.top(), width - side - 8, box.height()), text(), label,
                       oColor(OColors::ink));
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, box, 18);
    }

private:
    bool m_copied = false;
};

// A filled button is ink with light-on-ink text; an unfilled one has ink text and no capsule
// behind it.
OCapsuleButton *barButton(const QString &text, bool filled, QWidget *parent)
{
    OCapsuleButton::Look look;
    look.font = OFont::system(14, QFont::DemiBold);
    look.foreground = filled ? OColors::onInk : OColors::ink;
    // The optional is spelled out because a colour and std::nullopt have no common type for the
    // conditional operator.
    look.fill = filled ? std::optional<OColorRef>(OColors::ink) : std::nullopt;
    look.paddingX = 14;
    look.paddingY = 6;
    look.disabledOpacity = 0.4;
    auto *button = new OCapsuleButton(text, look, parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// One role as a radio-like row. The row doesn't decide whether it is selected: a click is only
// reported, the sheet changes its role, and refresh() passes the selection back through
// setSelected().
RoleOptionRow::RoleOptionRow(TeamRole role, QWidget *parent)
    : QAbstractButton(parent)
    , m_role(role)
    , m_press(new HomePressableStyle(this))
{
    setText(label(role));
    setAccessibleName(label(role));
    setAccessibleDescription(blurb(role));
    // A checkable button would toggle a second state of its own on each click, beside the
    // selection the sheet hands in.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void RoleOptionRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Uses the fonts, the gap of 1 and the margins of 12 that paintEvent() uses, so the two must
// change together. With a title 18 high and a blurb 15 high the lines take 34, and the row 34 + 24
// = 58, unless the symbol is taller than the lines.
QSize RoleOptionRow::sizeHint() const
{
    const qreal lines = Painting::textSize(OFont::subheadline(), text()).height() + 1
        + Painting::textSize(OFont::caption(), blurb(m_role)).height();
    return {300, qCeil(std::max(lines, Symbols::boxSize(18)) + 24)};
}

void RoleOptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of 1.5, the widest border, so the box keeps its place when selection changes
    // the border's width.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Comes before the first drawing call, so that whatever it sets on the painter holds for the
    // whole row.
    m_press->apply(painter, QRectF(rect()));
    QColor fill = oColor(OColors::surface);
    // Selection wins over hovering: a selected row keeps the plain fill and the ink border under
    // the pointer. The hover fill replaces the surface colour rather than lying over it, so the
    // background shows through its 3 percent ink.
    if (m_hovering && !m_selected) {
        fill = oColor(OColors::ink);
        fill.setAlphaF(0.03f);
    }
    QColor border = oColor(OColors::hairline);
    qreal borderWidth = 1;
    if (m_selected) {
        border = oColor(OColors::ink);
        borderWidth = 1.5;
    } else if (m_hovering) {
        border = oColor(OColors::inkTertiary);
        border.setAlphaF(0.55f);
    }
    Painting::roundedRect(painter, box, 12, fill, border, borderWidth);
    const QRectF content = QRectF(rect()).adjusted(12, 12, -12, -12);
    const qreal side = Symbols::boxSize(18);
    Symbols::paint(painter, QRectF(content.left(), content.center().y() - side / 2, side, side),
                   m_selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                   oColor(m_selected ? OColors::ink : OColors::inkTertiary));
    const qreal left = content.left() + side + 12;
    const qreal titleHeight = Painting::textSize(OFont::subheadline(), text()).height();
    const qreal blurbHeight = Painting::textSize(OFont::caption(), blurb(m_role)).height();
    // Centres title and blurb as one block. In a row 58 high the content's centre is 29; with
    // heights of 18 and 15 the block is 34, so the title starts at 29 - 17 = 12, the blurb at 12 +
    // 18 + 1 = 31, and it ends at 46, just 12 above the bottom.
    const qreal top = content.center().y() - (titleHeight + 1 + blurbHeight) / 2;
    Painting::text(painter, QRectF(left, top, content.right() - left, titleHeight), text(), OFont::subheadline(),
                   oColor(OColors::ink));
    Painting::text(painter, QRectF(left, top + titleHeight + 1, content.right() - left, blurbHeight), blurb(m_role),
                   OFont::caption(), oColor(OColors::inkSecondary));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box, 12);
}

// Hovering is kept in a flag of the row's own, which paintEvent() reads for fill and border;
// leaveEvent() clears it.
void RoleOptionRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RoleOptionRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Builds the bar, then a scroll area holding a stack of two pages, and ends with the first
// restyle() and refresh(). Both of those use the member widgets without null checks, so they have
// to come after the last one is made.
InviteTeammateSheet::InviteTeammateSheet(TeamStore *store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("Invite teammate"));
    setAccessibleName(QStringLiteral("Invite teammate"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(480, 460);
    setAutoFillBackground(true);
    SheetPresenter::attach(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 10);
    m_close = barButton(QStringLiteral("Cancel"), false, this);
    // The one button serves as "Cancel" and later as "Done", and both end in reject(). The
    // dialog's result code therefore doesn't tell whether an invitation went out.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_close);
    bar->addStretch(1);
    auto *title = plainLabel(QStringLiteral("Invite teammate"), OFont::headline(), this);
    title->setObjectName(QStringLiteral("inkText"));
    bar->addWidget(title);
    bar->addStretch(1);
    m_send = barButton(QStringLiteral("Send"), true, this);
    // Fixes the width while the text is still "Send": refresh() empties the text during sending,
    // and the button would otherwise shrink around the spinner.
    m_send->setMinimumWidth(m_send->sizeHint().width());
    auto *sendSpinner = new Spinner(OColors::onInk, 16, m_send);
    // refresh() looks the spinner up by this name. It starts hidden, so a mismatch would leave it
    // hidden without any error.
    sendSpinner->setObjectName(QStringLiteral("sendSpinner"));
    sendSpinner->hide();
    connect(m_send, &QAbstractButton::clicked, this, &InviteTeammateSheet::send);
    bar->addWidget(m_send);
    outer->addLayout(bar);
    outer->addWidget(new Hairline(this));

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Invite teammate"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thumb only when the page is taller than the sheet: the result page never is.
    QuietScrollBar::install(scroll);
    // Made without a parent because the scroll area takes ownership in setWidget().
    m_pages = new InviteShownPageStack;
    scroll->setWidget(m_pages);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto *form = new QWidget(m_pages);
    auto *formStack = new QVBoxLayout(form);
    formStack->setContentsMargins(16, 16, 16, 16);
    formStack->setSpacing(24);
    auto *addressGroup = new QVBoxLayout;
    addressGroup->setSpacing(8);
    addressGroup->addWidget(sectionLabel(QStringLiteral("Email"), form));
    m_address = new QLineEdit(form);
    m_address->setPlaceholderText(QStringLiteral("name@example.com"));
    m_address->setAccessibleName(QStringLiteral("Email"));
    m_address->setFrame(false);
    m_address->setFont(OFont::body());
    m_address->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Hints for input methods and on-screen keyboards; they reject no text, so refresh() and
    // send() check the address themselves.
    m_address->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // refresh() touches widgets that are made further down, so no text may be set on the field
    // before the constructor has finished them.
    connect(m_address, &QLineEdit::textChanged, this, &InviteTeammateSheet::refresh);
    connect(m_address, &QLineEdit::returnPressed, this, &InviteTeammateSheet::send);
    addressGroup->addWidget(new OFieldFrame(m_address, QMargins(16, 15, 16, 15), 12, form));
    formStack->addLayout(addressGroup);

    auto *roleGroup = new QVBoxLayout;
    roleGroup->setSpacing(8);
    roleGroup->addWidget(sectionLabel(QStringLiteral("Role"), form));
    for (const TeamRole role : assignableTeamRoles()) {
        auto *row = new RoleOptionRow(role, form);
        // The role is captured by value, since the loop variable is gone when the click comes.
        // refresh() then updates all the rows, which clears the former choice.
        connect(row, &QAbstractButton::clicked, this, [this, role] {
            m_role = role;
            refresh();
        });
        m_roles.append(row);
        roleGroup->addWidget(row);
    }
    formStack->addLayout(roleGroup);

    m_errorLine = new QWidget(form);
    auto *errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), OFont::caption(),
                                    OColors::priorityHigh, m_errorLine);
    warning->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps the symbol beside the first line when a long error wraps.
    errorRow->addWidget(warning, 0, Qt::AlignTop);
    m_errorText = plainLabel(QString(), OFont::caption(), m_errorLine);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    formStack->addWidget(m_errorLine);

    auto *note = plainLabel(QStringLiteral("They'll get an email invite to join this workspace. Once they accept, "
                                           "they'll see the Planner based on their role."),
                            OFont::caption(), form);
    note->setObjectName(QStringLiteral("tertiaryText"));
    note->setWordWrap(true);
    formStack->addWidget(note);
    formStack->addStretch(1);
    // The form has to be added first: refresh() picks the pages by index, 0 for the form and 1 for
    // the result.
    m_pages->addWidget(form);

    // Stays empty until showResult() fills it.
    m_resultPage = new QWidget(m_pages);
    m_pages->addWidget(m_resultPage);

    connect(&Theme::instance(), &Theme::appearanceChanged, this, &InviteTeammateSheet::restyle);
    restyle();
    refresh();
    m_address->setFocus();
}

// Empty until there is a result. The wording is worked out from the address that was sent, not
// from the field's present text.
QString InviteTeammateSheet::resultTitle() const
{
    return m_result ? TeamTexts::inviteOutcome(m_result->emailSent, m_sentAddress).title : QString();
}

// Goes through the same outcome text as resultTitle(), so the two agree with each other and with
// the page.
QString InviteTeammateSheet::resultSubtitle() const
{
    return m_result ? TeamTexts::inviteOutcome(m_result->emailSent, m_sentAddress).subtitle : QString();
}

// Brings the widgets in line with the state and changes none of that state, so it can be called at
// any time and repeatedly. It must follow every change of the role, the sending flag, the error or
// the result, as nothing else updates the sheet.
void InviteTeammateSheet::refresh()
{
    const bool ready = TeamTexts::isPlausibleAddress(m_address->text());
    m_send->setVisible(!m_result);
    m_send->setEnabled(ready && !m_sending);
    // Empties the text so that the spinner stands alone; the accessible name set in barButton() is
    // left as it is.
    m_send->setText(m_sending ? QString() : QStringLiteral("Send"));
    if (auto *spinner = m_send->findChild<Spinner *>(QStringLiteral("sendSpinner"))) {
        // The spinner is in no layout, so it is centred by hand each time: in a button of 70 by
        // 30, a spinner of 16 by 16 goes to (27, 7).
        spinner->move((m_send->width() - spinner->width()) / 2, (m_send->height() - spinner->height()) / 2);
        spinner->setVisible(m_sending);
    }
    m_close->setText(m_result ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    // The accessible name was set explicitly when the button was made, so it has to be changed
    // along with the text.
    m_close->setAccessibleName(m_close->text());
    m_close->updateGeometry();
    for (RoleOptionRow *row : std::as_const(m_roles))
        row->setSelected(row->role() == m_role);
    m_errorLine->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    // The result alone decides the page; a failed send leaves the form up with its error line.
    m_pages->setCurrentIndex(m_result ? 1 : 0);
    // The scroll follows the page shown, not the taller of the two.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == m_pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_pages->adjustSize();
}

// Reached from both the button and the Return key. It records the sending state and shows it
// before the store is asked, then leaves the rest to a coroutine that may outlive the sheet.
void InviteTeammateSheet::send()
{
    // Return in the field bypasses the disabled button, so the conditions are checked again here;
    // this also stops a second send while one is running.
    if (m_sending || m_result || !TeamTexts::isPlausibleAddress(m_address->text()))
        return;
    m_sending = true;
    m_error.reset();
    m_address->clearFocus();
    // The field isn't locked during the wait, so the address is kept as sent for the result's
    // wording.
    m_sentAddress = m_address->text();
    refresh();
    // Everything is passed as a parameter because parameters are copied into the coroutine's
    // frame, whereas captures would die with the temporary lambda at the end of this statement.
    // The QPointers turn null if the sheet or the store is destroyed during the wait.
    [](QPointer<InviteTeammateSheet> self, QPointer<TeamStore> store, QString email,
       TeamRole role) -> QCoro::Task<void> {
        std::optional<InviteResult> result;
        // With no store the result stays empty and the code below treats it as a failed send.
        if (store)
            result = co_await store->invite(email, role);
        // The store finishes the invitation and its reload even after the sheet has closed.
        if (!self)
            co_return;
        if (result) {
            // Must be set before showResult(), which reads it without a check.
            self->m_result = result;
            self->showResult();
        } else {
            // The store is tested again because it may have gone during the wait; without it, or
            // without a sentence from it, the fixed text is shown.
            const std::optional<QString> sentence = store ? store->lastError() : std::nullopt;
            self->m_error = sentence.value_or(QStringLiteral("Couldn't send the invite."));
        }
        // Cleared after success and failure alike, and before refresh(), so that a failed send can
        // be tried again.
        self->m_sending = false;
        self->refresh();
    }(this, m_store, m_sentAddress, m_role);
}

// Fills the result page from the result and the sent address. The result must hold a value; the
// caller turns to the page afterwards through refresh().
void InviteTeammateSheet::showResult()
{
    qDeleteAll(m_resultPage->children());
    m_copy = nullptr;
    m_another = nullptr;
    const TeamTexts::InviteOutcomeText text = TeamTexts::inviteOutcome(m_result->emailSent, m_sentAddress);
    auto *stack = new QVBoxLayout(m_resultPage);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    stack->addWidget(new ResultDisc(text.symbol, m_resultPage), 0, Qt::AlignHCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    QLabel *title = plainLabel(text.title, OFont::title3(), m_resultPage);
    title->setObjectName(QStringLiteral("inkText"));
    title->setAlignment(Qt::AlignHCenter);
    lines->addWidget(title);
    QLabel *subtitle = plainLabel(text.subtitle, OFont::callout(), m_resultPage);
    subtitle->setObjectName(QStringLiteral("secondaryText"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    lines->addWidget(subtitle);
    stack->addLayout(lines);
    // Without a link there is no copy button, and m_copy stays null.
    if (m_result->inviteLink) {
        auto *copy = new CopyLinkButton(m_resultPage);
        // The button's sizeHint() measures with this font, so it has to match the one its
        // paintEvent() draws with.
        copy->setFont(OFont::system(14, QFont::DemiBold));
        connect(copy, &QAbstractButton::clicked, this, &InviteTeammateSheet::copyLink);
        m_copy = copy;
        stack->addWidget(copy);
    }
    OCapsuleButton::Look plain;
    plain.font = OFont::subheadline();
    plain.foreground = OColors::inkSecondary;
    plain.fill = std::nullopt;
    auto *another = new OCapsuleButton(QStringLiteral("Invite another"), plain, m_resultPage);
    another->setAccessibleName(QStringLiteral("Invite another"));
    connect(another, &QAbstractButton::clicked, this, &InviteTeammateSheet::inviteAnother);
    m_another = another;
    stack->addWidget(another, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // The labels made above had no colour yet: the earlier restyle() calls ran before they
    // existed.
    restyle();
}

// Does nothing without a result or without a link in it.
void InviteTeammateSheet::copyLink()
{
    if (!m_result || !m_result->inviteLink)
        return;
    // Only the link, as plain text; it is never opened from here.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*m_result->inviteLink);
    m_copied = true;
    // The cast reaches setCopied(), which belongs to a class local to this file; a null m_copy
    // simply gives null.
    if (auto *copy = dynamic_cast<CopyLinkButton *>(m_copy))
        copy->setCopied(true);
}

// Returns to an empty form with the default role. The result page's widgets are left alone, which
// matters because this runs inside the click of one of them.
void InviteTeammateSheet::inviteAnother()
{
    // Clearing a filled field calls refresh() at once through textChanged, while the result is
    // still set; the refresh() further down is the one that brings the form back.
    m_address->clear();
    m_role = TeamRole::Editor;
    m_result.reset();
    m_error.reset();
    m_copied = false;
    m_sentAddress.clear();
    refresh();
    // Comes after refresh(), when the form is the shown page again.
    m_address->setFocus();
}

// Runs at construction, on each appearance change and after the result page is filled. The role
// rows and the copy button need nothing here, as they read their colours while painting.
void InviteTeammateSheet::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    setPalette(palette);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("inkText")))
        tint(label, OColors::ink);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("secondaryText")))
        tint(label, OColors::inkSecondary);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("tertiaryText")))
        tint(label, OColors::inkTertiary);
    tint(m_errorText, OColors::priorityHigh);
    tint(m_address, OColors::ink);
    // Copied after the tint, so that the palette set back below keeps what tint() put there and
    // changes only the placeholder's colour.
    QPalette field = m_address->palette();
    field.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    m_address->setPalette(field);
}
