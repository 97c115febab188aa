/*
 * Runs the chat's input row: it keeps the draft, offers mentions while one is being typed, and
 * hands the finished text to the host's callback. Each change of the text, typed or set by code,
 * passes through draftChanged(), which brings the suggestion panel and the send button up to date.
 * The text itself holds no member ids, so picked mentions are kept beside it in m_captured and
 * matched with the text on sending. The field is emptied before the callback answers, and
 * deliver() puts the draft back if sending failed.
 */
#include "OlvarApp/BoardChat/ChatComposer.h"

#include "OlvarApp/BoardChat/ChatComposerField.h"
#include "OlvarApp/BoardChat/ChatOutlinedSurface.h"
#include "OlvarApp/BoardChat/ChatPaintedButton.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The composer's strip behind everything: the bar colour, a hairline above.
void paintBar(QWidget *widget)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), oColor(OColors::paper));
    painter.fillRect(QRect(0, 0, widget->width(), 1), oColor(OColors::hairline));
}

// The row is painted and has no child labels, so its accessible name has to carry both lines, as
// in "Everyone, Notify all members". Without a subtitle the row is lower and the title gets the
// full inner height.
ChatPaintedButton *suggestionRow(const QString &symbol, const QString &title, const QString &subtitle, QWidget *parent)
{
    const int height = subtitle.isEmpty() ? 38 : 52;
    auto *row = new ChatPaintedButton(
        subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle, QSize(200, height),
        [symbol, title, subtitle](QPainter &painter, const QRectF &box) {
            const QRectF inner = box.adjusted(12, 9, -12, -9);
            Symbols::paint(painter, QRectF(inner.left() + 2, inner.center().y() - 10, 20, 20), symbol,
                           oColor(OColors::inkSecondary));
            const QRectF text = inner.adjusted(32, 0, 0, 0);
            if (subtitle.isEmpty()) {
                Painting::text(painter, text, title, OFont::subheadline(), oColor(OColors::ink));
                return;
            }
            Painting::text(painter, QRectF(text.left(), text.top(), text.width(), 18), title, OFont::subheadline(),
                           oColor(OColors::ink));
            Painting::text(painter, QRectF(text.left(), text.top() + 19, text.width(), 16), subtitle, OFont::caption(),
                           oColor(OColors::inkTertiary));
        },
        parent);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFocusRadius(8);
    return row;
}

// Carries the column with the banner, the panel and the input row, so that they lie on top of the
// strip it paints.
class ChatComposerBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { paintBar(this); }
};

} // namespace

// The column, panel and field are created without a parent and are taken over by the bar in the
// body. The store may be null: the composer then still sends but suggests nobody.
ChatComposer::ChatComposer(ChatStore *store, const QString &placeholder, QWidget *leadingAccessory,
                           bool canSendWhenEmpty, OnSend onSend, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_onSend(std::move(onSend))
    , m_canSendWhenEmpty(canSendWhenEmpty)
    , m_column(new QVBoxLayout)
    , m_panel(new QScrollArea)
    , m_field(new ChatComposerField)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new ChatComposerBar(this);
    outer->addWidget(bar);
    bar->setLayout(m_column);
    m_column->setContentsMargins(16, 8, 16, 8);
    m_column->setSpacing(8);

    m_panel->setParent(bar);
    m_panel->setAccessibleName(QStringLiteral("Mention suggestions"));
    m_panel->setWidgetResizable(true);
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panel->setMaximumHeight(190);
    m_panel->setVisible(false);
    m_column->addWidget(m_panel);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (leadingAccessory) {
        // From here on the bar owns the accessory, and the caller must not delete it on its own.
        leadingAccessory->setParent(bar);
        row->addWidget(leadingAccessory, 0, Qt::AlignVCenter);
    }
    m_field->setFont(OFont::body());
    m_field->setAccessibleName(placeholder);
    m_field->setPlaceholder(placeholder);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    row->addWidget(new OFieldFrame(m_field, QMargins(12, 9, 12, 9), 20, bar), 1);

    OSymbolButton::Look look;
    look.symbol = QStringLiteral("arrow.up");
    look.symbolSize = 15;
    look.tint = OColors::onInk;
    look.frame = QSizeF(34, 34);
    look.plate = OColorRef(OColors::ink);
    look.plateRadius = 17;
    m_send = new OSymbolButton(look, bar);
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setToolTip(QStringLiteral("Send"));
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    m_column->addLayout(row);

    connect(m_field, &QTextEdit::textChanged, this, &ChatComposer::draftChanged);
    connect(m_field, &ChatComposerField::submitted, this, &ChatComposer::send);
    connect(m_send, &QAbstractButton::clicked, this, &ChatComposer::send);
    // Members may arrive while a mention is already being typed; this fills the panel without
    // waiting for another key.
    if (store)
        connect(store, &ChatStore::membersChanged, this, &ChatComposer::refreshSuggestions);
    // No text has changed yet, so the button's first state has to be set by hand.
    refreshSendButton();
}

void ChatComposer::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholder(placeholder);
    m_field->setAccessibleName(placeholder);
}

QString ChatComposer::placeholder() const
{
    return m_field->placeholderText();
}

// Takes ownership of the banner and shows it above the panel; null just removes the present one.
// The old banner goes by deleteLater(), so a button inside it can call this from its own click.
void ChatComposer::setBanner(QWidget *banner)
{
    if (m_banner == banner)
        return;
    if (m_banner)
        m_banner->deleteLater();
    m_banner = banner;
    if (banner) {
        banner->setParent(m_column->parentWidget());
        m_column->insertWidget(0, banner);
        // setParent() hides a widget, so it has to be shown again.
        banner->show();
    }
}

void ChatComposer::setApprovalMode(bool approvalMode)
{
    m_approvalMode = approvalMode;
    // Starts from the present look, so that the symbol changes and the size, tint and plate stay.
    OSymbolButton::Look look = m_send->look();
    look.symbol = approvalMode ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("arrow.up");
    m_send->setLook(look);
}

void ChatComposer::setCanSendWhenEmpty(bool canSendWhenEmpty)
{
    m_canSendWhenEmpty = canSendWhenEmpty;
    // The text has not changed, so nothing else would bring the button up to date.
    refreshSendButton();
}

QString ChatComposer::draft() const
{
    return m_field->text();
}

void ChatComposer::setDraft(const QString &draft)
{
    m_field->setPlainText(draft);
    // setPlainText() leaves the cursor at the start; the user should go on typing after the text.
    m_field->moveCursor(QTextCursor::End);
}

std::optional<QString> ChatComposer::mentionQuery() const
{
    return ChatViewRules::mentionQuery(draft());
}

bool ChatComposer::canSend() const
{
    return ChatViewRules::canSend(draft(), m_canSendWhenEmpty);
}

void ChatComposer::draftChanged()
{
    refreshSuggestions();
    refreshSendButton();
}

void ChatComposer::refreshSendButton()
{
    OButton::setEnabledFaded(m_send, canSend());
}

// Works out the list for the mention being typed and rebuilds the rows if it differs. With no
// mention or no store the list stays empty, which hides the panel.
void ChatComposer::refreshSuggestions()
{
    const std::optional<QString> query = mentionQuery();
    QList<ChatMention> suggestions;
    QList<WorkspaceMember> members;
    if (query && m_store) {
        if (ChatViewRules::offersEveryone(*query))
            suggestions.append(ChatMention::everyone());
        members = m_store->mentionSuggestions(*query);
        for (const WorkspaceMember &member : std::as_const(members))
            suggestions.append(ChatMention::user(member.id, member.name));
    }
    // Most keys change nothing here, for example in plain text with the panel hidden, and the rows
    // are then left as they are.
    if (suggestions == m_suggestions && m_panel->isVisible() == !suggestions.isEmpty())
        return;
    // Must be stored before the rows are made: each row keeps just its index into this list, which
    // stays right because list and rows are replaced together.
    m_suggestions = suggestions;
    auto *rows = new ChatOutlinedSurface(18);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_suggestions.size(); ++i) {
        const ChatMention &mention = m_suggestions.at(i);
        const bool everyone = mention.kind() == ChatMention::Kind::Everyone;
        ChatPaintedButton *row = everyone
            ? suggestionRow(QStringLiteral("person.3.fill"), QStringLiteral("Everyone"), QStringLiteral("Notify all members"),
                            rows)
            : suggestionRow(QStringLiteral("person.crop.circle.fill"), mention.label(), QString(), rows);
        const int index = int(i);
        connect(row, &QAbstractButton::clicked, this, [this, index] { chooseSuggestion(index); });
        column->addWidget(row);
    }
    // The scroll area takes ownership of the new rows and deletes the former ones, so no pointer
    // to a row may be kept.
    m_panel->setWidget(rows);
    m_panel->viewport()->setAutoFillBackground(false);
    // "Everyone" and three members need 52 + 3 * 38 + 2 = 168 and fit; with five members it would
    // be 244, so the panel stops at 190 and scrolls.
    m_panel->setFixedHeight(std::min(190, rows->sizeHint().height()));
    m_panel->setVisible(!m_suggestions.isEmpty());
}

QStringList ChatComposer::suggestionTitles() const
{
    QStringList titles;
    // Asks whether the panel would be visible once the composer is, so the answer is right even
    // before the window is shown; isVisible() would be false then.
    if (!m_panel->isVisibleTo(const_cast<ChatComposer *>(this)))
        return titles;
    for (const ChatMention &mention : m_suggestions)
        titles.append(mention.kind() == ChatMention::Kind::Everyone ? QStringLiteral("Everyone") : mention.label());
    return titles;
}

bool ChatComposer::showsSuggestions() const
{
    return m_panel->isVisibleTo(const_cast<ChatComposer *>(this));
}

void ChatComposer::chooseSuggestion(int index)
{
    if (index < 0 || index >= m_suggestions.size())
        return;
    insertMention(m_suggestions.at(index));
    // The click may have moved the focus to the row; the user should be able to type on at once.
    m_field->setFocus();
}

// Does nothing if the draft has no "@" left to complete. A member picked twice is captured once.
void ChatComposer::insertMention(const ChatMention &mention)
{
    const QString current = draft();
    if (!current.contains(QLatin1Char('@')))
        return;
    if (!m_captured.contains(mention))
        m_captured.append(mention);
    setDraft(ChatViewRules::insertingMention(current, mention));
}

void ChatComposer::send()
{
    // Text and mentions are taken before the field and m_captured are cleared. canSend() is
    // checked again because the field's submit signal does not pass through the button and its
    // disabled state.
    const QString text = draft();
    const QList<ChatMention> mentions = ChatViewRules::mentionsStillIn(m_captured, text);
    if (!ChatViewRules::canSend(text, m_canSendWhenEmpty))
        return;
    m_field->clear();
    m_captured.clear();
    if (m_onSend)
        deliver(QPointer<ChatComposer>(this), m_onSend, text, mentions);
}

// The arguments are taken by value so that they live in the coroutine while it waits, the callback
// included; references could dangle by then. The composer may be deleted meanwhile, so it is
// tested again after the wait.
QCoro::Task<void> ChatComposer::deliver(QPointer<ChatComposer> self, OnSend onSend, QString text,
                                        QList<ChatMention> mentions)
{
    const bool sent = co_await onSend(text, mentions);
    // A failed text returns only to an empty field, so that it never overwrites what the user has
    // begun to write since.
    if (sent || !self || !self->draft().isEmpty())
        co_return;
    // Restored along with the text; otherwise a second try would send the names without their
    // mentions.
    self->m_captured = mentions;
    self->setDraft(text);
}
