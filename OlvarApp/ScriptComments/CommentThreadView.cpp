/*
 * Builds the box for one comment thread: the quoted passage if there is one, the root comment, its
 * replies in the order given, and a bar of actions. The constructor does all the building from its
 * copy of the inputs, and commentRow() and actions() each return a finished widget for it to
 * indent and place. Nothing here updates a row afterwards, so a changed thread needs a new box.
 * Clicks change nothing in the box either; they go to the sheet with a copy of the comment, thread
 * or link they concern.
 */
#include "OlvarApp/ScriptComments/CommentThreadView.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include "OlvarCore/Script/ScriptCommentRules.h"
#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using InspectorStyle::label;
using InspectorStyle::weighted;

// Left inset shared by the replies and the action bar, which sets both in from the root comment.
constexpr int replyIndent = 28;

// The quoted passage with the orange bar over its leading edge.
class QuoteView : public ClampedLabel
{
public:
    QuoteView(const QString &text, QWidget *parent)
        : ClampedLabel(text, OFont::footnote(), OColors::inkSecondary, 4, parent)
    {
        setItalic(true);
        // Reserves the leading edge for the bar: it covers 0 to 2, so 6 pixels stay free before
        // the text at 8.
        setContentsMargins(8, 0, 0, 0);
        setObjectName(QStringLiteral("quotedText"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The text is painted first and the bar then goes over it, across the full height of the
        // label.
        ClampedLabel::paintEvent(event);
        QPainter painter(this);
        QColor bar = oColor(OColors::priorityMedium);
        bar.setAlphaF(0.7f);
        painter.fillRect(QRectF(0, 0, 2, height()), bar);
    }
};

} // namespace

CommentThreadView::CommentThreadView(Inputs inputs, CardScriptCommentsSheet *sheet, QWidget *parent)
    : RoundedBox(parent)
    , m_inputs(std::move(inputs))
    , m_sheet(sheet)
{
    // Reads m_inputs, not the parameter, which has been moved from by now.
    setObjectName(QStringLiteral("thread-") + m_inputs.thread.root.id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const ScriptComment &root = m_inputs.thread.root;
    // A quote that is present but empty counts as no quote, so no bare bar appears.
    if (root.quotedText && !root.quotedText->isEmpty())
        column->addWidget(new QuoteView(*root.quotedText, this));
    column->addWidget(commentRow(root));
    for (const ScriptComment &reply : m_inputs.thread.replies) {
        QWidget *row = commentRow(reply);
        // This margin belongs to the row widget and adds to its layout's own, which commentRow()
        // leaves at zero.
        row->setContentsMargins(replyIndent, 0, 0, 0);
        column->addWidget(row);
    }
    QWidget *bar = actions();
    bar->setContentsMargins(replyIndent, 0, 0, 0);
    column->addWidget(bar);
}

bool CommentThreadView::mayDelete(const ScriptComment &comment, bool canEdit, const std::optional<QString> &userID)
{
    // Someone who can edit may delete any comment; others only their own. Both ids must be present
    // to match, so a comment without an author id is never taken for that of a user without an id:
    // with canEdit false, two missing ids give false.
    return canEdit || (userID && comment.authorUserId && *userID == *comment.authorUserId);
}

QWidget *CommentThreadView::commentRow(const ScriptComment &comment)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("comment-") + comment.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const bool visitor = comment.isVisitor();
    InitialsAvatar::Look avatar;
    // Visitors get the colours the other way round, dark text on a light disc. Both arms are
    // wrapped in OColorRef to give the conditional one type.
    avatar.text = visitor ? OColorRef(OColors::ink) : OColorRef(OColors::onInk);
    avatar.disc = visitor ? OColorRef(OColors::hairline) : OColorRef(OColors::ink);
    auto *disc = new InitialsAvatar(comment.authorName, avatar, row);
    disc->setObjectName(QStringLiteral("avatar"));
    line->addWidget(disc, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel *name = label(comment.authorName, OFont::subheadline(), OColors::ink, row);
    name->setObjectName(QStringLiteral("authorName"));
    header->addWidget(name);
    if (visitor) {
        OChip::Look chip;
        chip.text = QStringLiteral("via link");
        chip.font = OFont::system(10, QFont::Medium);
        chip.paddingX = 6;
        chip.paddingY = 2;
        auto *via = new OChip(chip, row);
        via->setObjectName(QStringLiteral("viaLink"));
        header->addWidget(via);
    }
    // The age is worked out once, against the current UTC time, and this label does not advance
    // while the box stays open.
    QLabel *time = label(ScriptCommentRules::relativeTime(comment.createdAt, QDateTime::currentDateTimeUtc()),
                         OFont::caption(), OColors::inkTertiary, row);
    time->setObjectName(QStringLiteral("commentTime"));
    header->addWidget(time);
    header->addStretch(1);
    if (mayDelete(comment, m_inputs.canEdit, m_inputs.userID)) {
        OSymbolButton::Look look;
        look.symbol = QStringLiteral("trash");
        look.symbolSize = 13;
        look.tint = OColors::inkTertiary;
        look.frame = QSizeF(20, 20);
        auto *trash = new OSymbolButton(look, row);
        trash->setObjectName(QStringLiteral("deleteComment"));
        trash->setAccessibleName(QStringLiteral("Delete comment"));
        trash->setToolTip(QStringLiteral("Delete comment"));
        // The lambda holds its own copy of the comment and does not capture the view. With the
        // sheet as context object, the connection ends when either the button or the sheet is
        // destroyed.
        connect(trash, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, comment] { sheet->askToDelete(comment); });
        header->addWidget(trash);
    }
    text->addLayout(header);
    if (visitor) {
        // Without a usable mail link the address is not shown at all. The dereference below relies
        // on a URL coming back only when authorEmail is set.
        if (const std::optional<QUrl> mail = ScriptCommentsTexts::visitorMailURL(comment.authorEmail)) {
            TextSymbolButton::Look look;
            look.text = *comment.authorEmail;
            look.font = OFont::caption();
            look.color = OColors::inkSecondary;
            auto *email = new TextSymbolButton(look, row);
            email->setObjectName(QStringLiteral("visitorEmail"));
            connect(email, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, url = *mail] { sheet->openLink(url); });
            text->addWidget(email, 0, Qt::AlignLeft);
        }
    }
    QLabel *body = label(comment.body, OFont::callout(), OColors::ink, row);
    body->setObjectName(QStringLiteral("commentBody"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, because QLabel picks a focus policy itself when those
    // change. A click gives the text focus for keyboard selection, while Tab passes it by.
    body->setFocusPolicy(Qt::ClickFocus);
    // Ignoring the width hint keeps a long unbroken word from widening the row; the label takes
    // the width it is given and wraps to it.
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(body);
    line->addLayout(text, 1);
    return row;
}

QWidget *CommentThreadView::actions()
{
    const ScriptComment &root = m_inputs.thread.root;
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("threadActions"));
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const auto threadAction = [bar](const QString &text, const QString &symbol, const QString &name) {
        TextSymbolButton::Look look;
        look.text = text;
        look.symbol = symbol;
        look.font = OFont::caption();
        look.color = OColors::inkSecondary;
        auto *made = new TextSymbolButton(look, bar);
        made->setObjectName(name);
        return made;
    };
    // An open thread offers Reply to everyone and Resolve to those who can edit. A resolved one
    // drops Reply, offers Reopen to those who can edit and names the resolver if known. For a
    // viewer of a resolved thread with no such name the bar is empty, but it is still returned, as
    // the constructor uses it unchecked.
    if (!root.resolved) {
        auto *reply
            = threadAction(QStringLiteral("Reply"), QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("reply"));
        connect(reply, &QAbstractButton::clicked, m_sheet,
                [sheet = m_sheet, thread = m_inputs.thread] { sheet->replyTo(thread); });
        line->addWidget(reply);
    }
    if (m_inputs.canEdit) {
        auto *flip = root.resolved
            ? threadAction(QStringLiteral("Reopen"), QStringLiteral("arrow.uturn.backward"), QStringLiteral("reopen"))
            : threadAction(QStringLiteral("Resolve"), QStringLiteral("checkmark.circle"), QStringLiteral("resolve"));
        // Both labels lead to the same call. Capturing root by value copies the comment itself,
        // although root is a reference here.
        connect(flip, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, root] { sheet->toggleResolved(root); });
        line->addWidget(flip);
    }
    line->addStretch(1);
    if (root.resolved && root.resolvedByName) {
        QLabel *by = label(QStringLiteral("Resolved by ") + *root.resolvedByName, OFont::caption(), OColors::inkTertiary,
                           bar);
        by->setObjectName(QStringLiteral("resolvedBy"));
        line->addWidget(by);
    }
    return bar;
}
