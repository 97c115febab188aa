/*
 * Turns one chat message into a column of widgets and sends the user's actions on it back to the
 * store. The constructor copies what it needs from the store into m_shown, and build() lays the
 * parts out once from that copy; the bubble does not follow later changes, so a changed message
 * needs a new bubble. While building, the methods also record each part's text in m_parts, which
 * has to be kept in step with the widgets by hand. The menu and the edit sheet can outlast the
 * moment they were opened in, so they work on a copy of the message and a guarded store pointer.
 */
#include "OlvarApp/BoardChat/ChatBubble.h"

#include "OlvarApp/BoardChat/ChatMessageText.h"
#include "OlvarApp/BoardChat/ChatPaintedButton.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/ColorContrast.h"
#include "OlvarUI/Theme/EmojiFont.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Resolves the token when called, so a stored result would keep the old appearance's colour;
// callers keep the token and call again. The opacity replaces the token's own alpha and does not
// multiply it.
QColor shade(const ODynamicColor &token, qreal opacity)
{
    QColor color = oColor(token);
    color.setAlphaF(opacity);
    return color;
}

// Plain text in a token at an opacity, recoloured when the appearance changes.
QLabel *textLabel(const QString &text, const QFont &font, ODynamicColor token, qreal opacity, QWidget *parent)
{
    QLabel *label = plainLabel(text, font, parent);
    // The closure holds the token and not a colour, so each run resolves it afresh. With the label
    // as the connection's context, the closure is dropped when the label dies and never touches a
    // deleted widget.
    const auto recolour = [label, token, opacity] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, shade(token, opacity));
        label->setPalette(palette);
    };
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, label, recolour);
    recolour();
    return label;
}

// A pixmap cannot be recoloured through the palette as text can, so the symbol is rendered again
// on each change of appearance, at the label's pixel ratio at that time.
QLabel *symbolLabel(const QString &symbol, qreal size, ODynamicColor token, qreal opacity, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const auto redraw = [label, symbol, size, token, opacity] {
        label->setPixmap(Symbols::pixmap(symbol, size, shade(token, opacity), label->devicePixelRatioF()));
    };
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, label, redraw);
    redraw();
    return label;
}

// A symbol and a text side by side, as a label with an icon.
QWidget *symbolText(const QString &symbol, const QString &text, const QFont &font, ODynamicColor token, qreal opacity,
                    QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The symbol is as tall as the font's pixel size. QFont::pixelSize() gives -1 for a font set
    // in points, so fonts passed here must be sized in pixels.
    row->addWidget(symbolLabel(symbol, font.pixelSize(), token, opacity, holder));
    row->addWidget(textLabel(text, font, token, opacity, holder));
    // Takes up the spare width, so the symbol and the text stay together at the left when the
    // holder is stretched.
    row->addStretch(1);
    return holder;
}

// The bubble's shape: ink for the user's own messages, a bordered surface for others'. It wears
// the focus ring of the bubble it belongs to.
class BubbleSurface : public QWidget
{
public:
    // focusOwner is the bubble, which is also the surface's parent, so the bare pointer stays
    // valid as long as the surface lives. The surface never takes the focus itself; it has to be
    // told to repaint when the bubble's focus changes.
    BubbleSurface(bool mine, QWidget *focusOwner, QWidget *parent)
        : QWidget(parent)
        , m_mine(mine)
        , m_focusOwner(focusOwner)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel is left free on each side, so the antialiased edge and the border are not cut
        // off at the widget's rim.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_mine)
            Painting::roundedRect(painter, box, 18, oColor(ChatBubble::bubbleFill(true)));
        else
            Painting::roundedRect(painter, box, 18, oColor(ChatBubble::bubbleFill(false)), oColor(OColors::hairline), 1);
        // Painted after the fill, which would otherwise cover the part of the ring that overlaps
        // it.
        if (Painting::showsFocusRing(*m_focusOwner))
            Painting::focusRing(painter, box, 18);
    }

private:
    bool m_mine;
    QWidget *m_focusOwner;
};

// The emoji as drawn in a chip: the server keeps any length, the chip shows a few characters.
QString chipEmoji(const QString &emoji, const QFont &font)
{
    // The limit is 48 pixels in the given font, not a number of characters. The result is for
    // display; the store must be given the full emoji.
    return QFontMetrics(font).elidedText(emoji, Qt::ElideRight, 48);
}

} // namespace

// Fields the bubble will not draw are left at their empty values: no author for the user's own
// message, no title without a card, and a count of 0 without the reply button. Two snapshots
// therefore compare equal when only an undrawn value differs, for example when a reply arrives
// where no reply button is shown.
ChatBubble::Shown ChatBubble::shownFrom(const ChatStore &store, const PlannerBoardChatMessage &message,
                                        bool showReplyAffordance)
{
    Shown shown;
    shown.message = message;
    shown.mine = store.isMine(message);
    shown.author = shown.mine ? QString() : store.authorName(message);
    shown.cardTitle = message.relatedCardId ? store.cardTitle(*message.relatedCardId) : QString();
    shown.reactions = store.reactions(message.id);
    shown.replyCount = showReplyAffordance ? store.replyCount(message.id) : 0;
    return shown;
}

// The store must not be null here, since the snapshot is read through it at once. Afterwards it is
// held by a guarded pointer and may go away before the bubble does. build() comes last because it
// reads the members set above.
ChatBubble::ChatBubble(ChatStore *store, const PlannerBoardChatMessage &message, bool showReplyAffordance,
                       std::function<void(const QString &)> onOpenCard,
                       std::function<void(const PlannerBoardChatMessage &)> onReply, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_shown(shownFrom(*store, message, showReplyAffordance))
    , m_showReplyAffordance(showReplyAffordance)
    , m_onOpenCard(std::move(onOpenCard))
    , m_onReply(std::move(onReply))
{
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth(), and wrapped text would
    // get the height of its size hint whatever its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QString who = m_shown.mine ? QStringLiteral("You") : m_shown.author;
    // A message with no text still needs something to be read out. The user's own message with
    // just a card becomes "You: Attached card", while an approval request without text is named as
    // such even when it has a card.
    const QString what = message.bodyText.isEmpty() ? (message.isApproval() ? QStringLiteral("Approval request")
                                                                            : QStringLiteral("Attached card"))
                                                    : message.bodyText;
    setAccessibleName(who + QStringLiteral(": ") + what);
    setAccessibleDescription(QStringLiteral("Press the Menu key for reactions and actions"));
    build();
}

void ChatBubble::addPart(const QString &part)
{
    m_parts.append(part);
}

QStringList ChatBubble::drawnParts() const
{
    return m_parts;
}

// Stacks the parts from top to bottom: pinned mark, author, surface, reactions, reply button. It
// may run once per bubble, because a widget accepts one layout and m_parts is never cleared.
void ChatBubble::build()
{
    const PlannerBoardChatMessage &message = m_shown.message;
    const bool mine = m_shown.mine;
    const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;
    auto *column = new QVBoxLayout(this);
    // Half the space between rows above and below, and room on the far side.
    column->setContentsMargins(mine ? 60 : 0, 6, mine ? 0 : 60, 6);
    column->setSpacing(3);

    if (message.isPinned()) {
        auto *pinned = symbolText(QStringLiteral("pin.fill"), QStringLiteral("Pinned"), OFont::caption(),
                                  OColors::inkTertiary, 1, this);
        pinned->setContentsMargins(6, 0, 6, 0);
        column->addWidget(pinned, 0, side);
        addPart(QStringLiteral("Pinned"));
    }
    if (!mine) {
        auto *author = textLabel(m_shown.author, OFont::caption(), OColors::inkTertiary, 1, this);
        author->setContentsMargins(6, 0, 0, 0);
        column->addWidget(author, 0, side);
        addPart(QStringLiteral("author: ") + m_shown.author);
    }

    // The surface has a factor of 100 against 1 for the spacer, so it takes nearly the whole row
    // until its Maximum policy stops it at its size hint; the spacer gets the rest. A short
    // message thus stays narrow and a long one can use the full width. The spacer's place, before
    // or after, pushes the surface to its side.
    auto *surfaceRow = new QHBoxLayout;
    surfaceRow->setContentsMargins(0, 0, 0, 0);
    if (mine)
        surfaceRow->addStretch(1);
    surfaceRow->addWidget(buildSurface(), 100);
    if (!mine)
        surfaceRow->addStretch(1);
    column->addLayout(surfaceRow);

    if (!m_shown.reactions.isEmpty())
        column->addWidget(buildReactions(), 0, side);
    // Depends on the host's choice and not on the count, so a message without replies still offers
    // a button to start a thread.
    if (m_showReplyAffordance)
        column->addWidget(buildReplyButton(), 0, side);
}

// Builds the filled shape and stacks its contents: approval header, text, card, approval state,
// edited mark. Colours are chosen by `mine`, since the same part lies on ink in one case and on
// the light surface token in the other.
QWidget *ChatBubble::buildSurface()
{
    const PlannerBoardChatMessage &message = m_shown.message;
    const bool mine = m_shown.mine;
    auto *surface = new BubbleSurface(mine, this, this);
    // The focus handlers and the menu's positioning use m_surface without a null check, so it must
    // be set before the constructor ends.
    m_surface = surface;
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    surface->setSizePolicy(policy);
    auto *stack = new QVBoxLayout(surface);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(8);

    if (message.isApproval()) {
        stack->addWidget(symbolText(QStringLiteral("checkmark.seal"), QStringLiteral("Approval request"),
                                    OFont::caption(), mine ? OColors::onInk : OColors::inkSecondary, mine ? 0.8 : 1,
                                    surface));
        addPart(QStringLiteral("Approval request"));
    }
    if (!message.bodyText.isEmpty()) {
        stack->addWidget(new ChatMessageText(message.bodyText, mine ? OColors::onInk : OColors::ink, surface));
        addPart(QStringLiteral("text: ") + message.bodyText);
    }
    if (message.relatedCardId) {
        // The id and the title are copied out because the closures below outlive this call.
        const QString cardID = *message.relatedCardId;
        const QString title = m_shown.cardTitle;
        // The chip paints itself from tokens looked up on each paint, so a repaint after a change
        // of appearance picks up the new colours with no stored state to refresh.
        auto *chip = new ChatPaintedButton(
            QStringLiteral("Open card ") + title, QSize(220, 38),
            [title, mine](QPainter &painter, const QRectF &box) {
                const QColor ink = oColor(mine ? OColors::onInk : OColors::ink);
                if (mine)
                    Painting::roundedRect(painter, box, 12, shade(OColors::onInk, 0.14));
                else
                    Painting::roundedRect(painter, box, 12, oColor(OColors::paper), oColor(OColors::hairline), 1);
                // In a box 218 wide, inner is 202: the symbol takes 16 at the left and the chevron
                // 10 at the right. The title is inset by 24 and 18, which leaves it 160 with a gap
                // of 8 towards either symbol.
                const QRectF inner = box.adjusted(8, 0, -8, 0);
                Symbols::paint(painter, QRectF(inner.left(), inner.center().y() - 8, 16, 16), QStringLiteral("doc.text"),
                               ink);
                QColor faint = ink;
                faint.setAlphaF(0.6);
                Symbols::paint(painter, QRectF(inner.right() - 10, inner.center().y() - 5, 10, 10),
                               QStringLiteral("chevron.right"), faint);
                Painting::text(painter, inner.adjusted(24, 0, -18, 0), title, OFont::subheadline(), ink);
            },
            surface);
        chip->setMinimumHint(QSize(180, 38));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setFocusRadius(12);
        // The id is checked on the click, so a chip whose id fails the check is still drawn with
        // its title but opens nothing.
        connect(chip, &QAbstractButton::clicked, this, [this, cardID] {
            if (m_onOpenCard && ChatViewRules::isCardID(cardID))
                m_onOpenCard(cardID);
        });
        stack->addWidget(chip);
        addPart(QStringLiteral("card: ") + title);
    }
    if (message.isApproval()) {
        // Null means that the request has no state to show; nothing is added, and the stack gets
        // no empty row with its spacing.
        if (QWidget *state = buildApprovalState(surface))
            stack->addWidget(state);
    }
    if (message.isEdited()) {
        stack->addWidget(textLabel(QStringLiteral("edited"), OFont::caption(),
                                   mine ? OColors::onInk : OColors::inkSecondary, 0.6, surface));
        addPart(QStringLiteral("edited"));
    }
    return surface;
}

// Both the painting of the surface and the contrast of the approval colours take the fill from
// here. A fill changed elsewhere would leave the contrast measured against a colour that is not on
// screen.
ODynamicColor ChatBubble::bubbleFill(bool mine)
{
    return mine ? OColors::ink : OColors::surface;
}

ODynamicColor ChatBubble::resolvedApprovalColor(ChatApprovalStatus status, bool mine)
{
    // Any status but Rejected gets the low-priority colour, so a caller must not pass a request
    // that is still open.
    const ODynamicColor own = status == ChatApprovalStatus::Rejected ? OColors::priorityHigh : OColors::priorityLow;
    return ColorContrast::readableOn(own, bubbleFill(mine), mine ? OColors::onInk : OColors::ink);
}

// The four settled or passive cases return from within the switch; ReviewButtons breaks out of it
// and is built below. Each branch records its own part, and the result may be null, which the
// caller has to check.
QWidget *ChatBubble::buildApprovalState(QWidget *parent)
{
    const bool mine = m_shown.mine;
    switch (ChatViewRules::approvalShown(m_shown.message, mine)) {
    case ChatViewRules::ApprovalShown::Nothing:
        return nullptr;
    case ChatViewRules::ApprovalShown::Approved:
        addPart(QStringLiteral("Approved"));
        return symbolText(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Approved"), OFont::caption(),
                          resolvedApprovalColor(ChatApprovalStatus::Approved, mine), 1, parent);
    case ChatViewRules::ApprovalShown::Rejected:
        addPart(QStringLiteral("Rejected"));
        return symbolText(QStringLiteral("xmark.circle.fill"), QStringLiteral("Rejected"), OFont::caption(),
                          resolvedApprovalColor(ChatApprovalStatus::Rejected, mine), 1, parent);
    case ChatViewRules::ApprovalShown::AwaitingReview:
        addPart(QStringLiteral("Awaiting review"));
        // Drawn in onInk whatever `mine` is, so it suits the ink fill of the user's own bubble.
        return textLabel(QStringLiteral("Awaiting review"), OFont::caption(), OColors::onInk, 0.7, parent);
    case ChatViewRules::ApprovalShown::ReviewButtons:
        break;
    }
    addPart(QStringLiteral("Approve"));
    addPart(QStringLiteral("Reject"));
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QFont font = OFont::subheadline();
    const QSizeF approveText = Painting::textSize(font, QStringLiteral("Approve"));
    // The word, the check mark before it, the capsule's ends, and the pixel the box keeps inside
    // the button on either side for the focus ring.
    auto *approve = new ChatPaintedButton(
        QStringLiteral("Approve"),
        QSize(int(std::ceil(approveText.width())) + 18 + 28 + 2, int(approveText.height()) + 16),
        [font](QPainter &painter, const QRectF &box) {
            Painting::capsule(painter, box, oColor(OColors::ink));
            const QColor onInk = oColor(OColors::onInk);
            // For a word 52.3 wide the button is 53 + 18 + 28 + 2 = 101. The box inside is 99,
            // inner is 71 after the two ends of 14, and the text keeps 71 - 18 = 53, which just
            // holds the word. Change these insets together with the size above, or the word no
            // longer fits.
            const QRectF inner = box.adjusted(14, 0, -14, 0);
            Symbols::paint(painter, QRectF(inner.left(), inner.center().y() - 7, 14, 14), QStringLiteral("checkmark"),
                           onInk);
            Painting::text(painter, inner.adjusted(18, 0, 0, 0), QStringLiteral("Approve"), font, onInk);
        },
        holder);
    // There is no symbol to make room for, so the 30 added are the two ends of 14 and the pixel on
    // either side. The text is centred in the box and not placed after an inset.
    const QSizeF rejectText = Painting::textSize(font, QStringLiteral("Reject"));
    auto *reject = new ChatPaintedButton(
        QStringLiteral("Reject"), QSize(int(std::ceil(rejectText.width())) + 30, int(rejectText.height()) + 16),
        [font](QPainter &painter, const QRectF &box) {
            Painting::capsule(painter, box, oColor(OColors::surface), oColor(OColors::hairline), 1);
            Painting::text(painter, box, QStringLiteral("Reject"), font, oColor(OColors::ink), Qt::AlignCenter);
        },
        holder);
    // The closures carry their own copy, so the store is given the message as it was drawn. The
    // store is tested on the click, as the guarded pointer turns null when the store is destroyed.
    const PlannerBoardChatMessage message = m_shown.message;
    connect(approve, &QAbstractButton::clicked, this, [this, message] {
        if (m_store)
            m_store->resolveApproval(message, ChatApprovalStatus::Approved);
    });
    connect(reject, &QAbstractButton::clicked, this, [this, message] {
        if (m_store)
            m_store->resolveApproval(message, ChatApprovalStatus::Rejected);
    });
    row->addWidget(approve);
    row->addWidget(reject);
    row->addStretch(1);
    return holder;
}

// Makes one chip per reaction group, in the store's order. A chip both shows the count and toggles
// the user's own reaction; a group the user has joined is filled with ink.
QWidget *ChatBubble::buildReactions()
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    const QFont emojiFont = OFont::emoji(12);
    const QFont countFont = OFont::caption();
    const PlannerBoardChatMessage message = m_shown.message;
    for (const ChatReactionGroup &group : m_shown.reactions) {
        const QString emoji = chipEmoji(group.emoji, emojiFont);
        const QString count = QString::number(group.count);
        // Rounded up because the button's size is in whole pixels; cutting off a fraction could
        // leave the text too little room.
        const qreal emojiWidth = std::ceil(Painting::textSize(emojiFont, emoji).width());
        const qreal countWidth = std::ceil(Painting::textSize(countFont, count).width());
        const bool mineGroup = group.mine;
        auto *chip = new ChatPaintedButton(
            emoji + QLatin1Char(' ') + count + (mineGroup ? QStringLiteral(", yours") : QString()),
            QSize(int(emojiWidth + countWidth + 3 + 14 + 2), 24),
            [emoji, count, emojiFont, countFont, emojiWidth, mineGroup](QPainter &painter, const QRectF &box) {
                if (mineGroup)
                    Painting::capsule(painter, box, oColor(OColors::ink));
                else
                    Painting::capsule(painter, box, oColor(OColors::surface), oColor(OColors::hairline), 1);
                // With an emoji 16 wide and a count 7 wide the button is 16 + 7 + 3 + 14 + 2 = 42.
                // The box is 40 and inner 26; the emoji takes 16, the gap 3, and 7 remain for the
                // count.
                const QRectF inner = box.adjusted(7, 0, -7, 0);
                Painting::text(painter, QRectF(inner.left(), inner.top(), emojiWidth, inner.height()), emoji, emojiFont,
                               oColor(OColors::ink));
                Painting::text(painter, inner.adjusted(emojiWidth + 3, 0, 0, 0), count, countFont,
                               oColor(mineGroup ? OColors::onInk : OColors::inkSecondary));
            },
            holder);
        // The toggle needs the emoji as the server has it. The shortened form ends in an ellipsis
        // when it was cut, and would count as a different reaction.
        const QString fullEmoji = group.emoji;
        connect(chip, &QAbstractButton::clicked, this, [this, message, fullEmoji] {
            if (m_store)
                m_store->toggleReaction(message, fullEmoji);
        });
        row->addWidget(chip);
        addPart(QStringLiteral("reaction: ") + emoji + QLatin1Char(' ') + count + (mineGroup ? QStringLiteral(" mine") : QString()));
    }
    return holder;
}

// The spoken name differs from the drawn text once there are replies, as the button then opens an
// existing thread. The width follows the same pattern as the other buttons: a text 40 wide gives
// 40 + 12 + 14 + 2 = 68, and painting takes off 2, 12 and 14 again to leave 40.
QWidget *ChatBubble::buildReplyButton()
{
    const QString text = ChatViewRules::replyText(m_shown.replyCount);
    const QFont font = OFont::caption();
    const qreal textWidth = std::ceil(Painting::textSize(font, text).width());
    auto *button = new ChatPaintedButton(
        m_shown.replyCount < 1 ? QStringLiteral("Reply") : QStringLiteral("Open thread, ") + text,
        QSize(int(textWidth) + 12 + 14 + 2, 22),
        [text, font](QPainter &painter, const QRectF &box) {
            const QColor tint = oColor(OColors::inkTertiary);
            const QRectF inner = box.adjusted(6, 0, -6, 0);
            Symbols::paint(painter, QRectF(inner.left(), inner.center().y() - 5, 10, 10),
                           QStringLiteral("arrowshape.turn.up.left"), tint);
            Painting::text(painter, inner.adjusted(14, 0, 0, 0), text, font, tint);
        },
        this);
    button->setFocusRadius(6);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_onReply)
            m_onReply(m_shown.message);
    });
    addPart(QStringLiteral("reply: ") + text);
    return button;
}

// Adds just the entries that the offer allows, so the menu can come out empty. Each action has the
// bubble as its context: if the bubble is deleted while a menu with another parent is still open,
// the entries do nothing.
QMenu *ChatBubble::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const PlannerBoardChatMessage message = m_shown.message;
    const ChatViewRules::MenuOffer offer = ChatViewRules::menuOffer(message, m_shown.mine);
    QPointer<ChatStore> store = m_store;
    if (offer.reactions) {
        // Big enough to tell apart and in colour, as the chips under the bubble show them.
        const QFont emojiFont = OFont::emoji(20);
        for (const QString &emoji : ChatViewRules::quickReactions()) {
            QAction *react = menu->addAction(emoji, this, [store, message, emoji] {
                if (store)
                    store->toggleReaction(message, emoji);
            });
            // Set on the single action, so the entries below the separator keep the menu's normal
            // font.
            react->setFont(emojiFont);
        }
        menu->addSeparator();
    }
    // The icons are coloured once for the current appearance. That is enough because showMenu()
    // makes a new menu each time.
    const QColor tint = oColor(OColors::ink);
    if (offer.pin) {
        const bool pinned = message.isPinned();
        menu->addAction(Symbols::icon(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), tint),
                        pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), this, [store, message] {
                            if (store)
                                store->togglePin(message);
                        });
    }
    if (offer.edit)
        menu->addAction(Symbols::icon(QStringLiteral("pencil"), tint), QStringLiteral("Edit"), this,
                        [this] { openEdit(); });
    if (offer.remove) {
        QAction *remove = menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)),
                                          QStringLiteral("Delete"), this, [store, message] {
                                              if (store)
                                                  store->remove(message);
                                          });
        remove->setProperty("destructive", true);
    }
    return menu;
}

// popup() returns at once, so the menu must live on the heap and delete itself when it closes. As
// a child of the bubble it also goes when the bubble does.
void ChatBubble::showMenu(const QPoint &globalPos)
{
    QMenu *menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // An empty menu is never shown and so never closes, which means it would not delete itself and
    // would pile up under the bubble with each try.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

void ChatBubble::contextMenuEvent(QContextMenuEvent *event)
{
    // An event from the keyboard has no pointer position that means anything to the user, so the
    // menu opens at the middle of the surface.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
        ? event->globalPos()
        : m_surface->mapToGlobal(m_surface->rect().center());
    showMenu(at);
}

void ChatBubble::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Shift; with Ctrl held as well the key goes on to the base
    // class, which lets the parent have it.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        showMenu(m_surface->mapToGlobal(m_surface->rect().center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatBubble::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring is painted by the surface from the bubble's focus, and the surface gets no focus
    // event of its own. Without this call, here and on losing the focus, the ring could appear or
    // vanish late.
    m_surface->update();
}

void ChatBubble::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_surface->update();
}

// Opens at most one sheet per bubble: a second call returns the one still there. The sheet deletes
// itself on closing, which resets the guarded pointer and lets the next call build a new one.
QDialog *ChatBubble::openEdit()
{
    if (m_editSheet)
        return m_editSheet;
    m_editingText = m_shown.message.bodyText;
    // The sheet belongs to the window: a bubble drawn again while the user types keeps it open.
    auto *sheet = new QDialog(window());
    sheet->setWindowTitle(QStringLiteral("Edit message"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumWidth(380);
    SheetPresenter::attach(sheet);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("Edit message"), OFont::headline(), OColors::ink, 1, sheet));
    auto *field = new GrowingTextEdit(1, 6, false, sheet);
    field->setObjectName(QStringLiteral("editField"));
    field->setPlaceholder(QStringLiteral("Message"));
    field->setAccessibleName(QStringLiteral("Message"));
    field->setFont(OFont::body());
    field->setPlainText(m_editingText);
    column->addWidget(new OFieldFrame(field, QMargins(12, 8, 12, 8), 10, sheet));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), sheet);
    auto *save = new OButton(OButton::Style::Primary, QStringLiteral("Save"), sheet);
    save->setObjectName(QStringLiteral("saveEdit"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Writes to a member of the bubble, so the bubble is the context: if it is replaced while the
    // sheet stays open, this connection ends and typing goes on undisturbed.
    connect(field, &QTextEdit::textChanged, this, [this, field] { m_editingText = field->text(); });
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // Saving must work after the bubble is gone, so the closure takes copies and has the sheet as
    // its context. Nothing in it may refer to `this`.
    const PlannerBoardChatMessage message = m_shown.message;
    QPointer<ChatStore> store = m_store;
    connect(save, &QAbstractButton::clicked, sheet, [store, sheet, field, message] {
        if (store)
            store->edit(message, field->text());
        // Comes after the text has been read, since accepting closes the sheet and so leads to the
        // deletion of the field. The sheet does not wait for the store's answer.
        sheet->accept();
    });
    m_editSheet = sheet;
    // open() does not block, so the caller gets the sheet while the user is still editing.
    sheet->open();
    field->setFocus();
    return sheet;
}

// The header promises a height for any width, so a real one is needed in both cases. A box layout
// without wrapping content answers -1 when asked for a height by width, hence the use of the size
// hint there.
int ChatBubble::heightForWidth(int width) const
{
    if (!layout())
        return QWidget::heightForWidth(width);
    // Without wrapping text the height does not depend on the width.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}
