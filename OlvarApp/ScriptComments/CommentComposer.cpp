/*
 * Builds the bar in which a comment is written and keeps its controls in step with the draft. Each
 * text change in the field runs follow(), which works out the button and the counter from the
 * current text, and is then announced with draftChanged. Clicks on the two buttons only leave as
 * signals: nothing here posts the draft, clears it or ends a reply, so the owner does that and
 * reports back through setDraft(), setReplyTarget() and setBusy().
 */
#include "OlvarApp/ScriptComments/CommentComposer.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CommentComposer::CommentComposer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("commentComposer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("replyBanner"));
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    m_replyLabel = InspectorStyle::label(QString(), OFont::caption(), OColors::inkSecondary, m_banner);
    banner->addWidget(m_replyLabel);
    TextSymbolButton::Look cancel;
    cancel.symbol = QStringLiteral("xmark.circle.fill");
    cancel.symbolSize = 14;
    cancel.color = OColors::inkTertiary;
    m_cancelReply = new TextSymbolButton(cancel, m_banner);
    m_cancelReply->setObjectName(QStringLiteral("cancelReply"));
    m_cancelReply->setAccessibleName(QStringLiteral("Cancel reply"));
    m_cancelReply->setToolTip(QStringLiteral("Cancel reply"));
    connect(m_cancelReply, &QAbstractButton::clicked, this, &CommentComposer::cancelReplyRequested);
    banner->addWidget(m_cancelReply);
    banner->addStretch(1);
    m_banner->hide();
    column->addWidget(m_banner);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new GrowingTextEdit(1, 5, false, this);
    m_field->setObjectName(QStringLiteral("commentField"));
    m_field->setAccessibleName(QStringLiteral("Comment"));
    InspectorStyle::dress(m_field, OFont::callout(), OColors::ink);
    auto *frame = new OFieldFrame(m_field, QMargins(12, 9, 12, 9), 12, this);
    // Bottom alignment here and on the send button keeps the button level with the field's lower
    // edge as the field grows.
    row->addWidget(frame, 1, Qt::AlignBottom);

    OSymbolButton::Look send;
    send.symbol = QStringLiteral("arrow.up");
    send.symbolSize = 16;
    send.tint = OColors::onInk;
    send.frame = QSizeF(36, 36);
    send.plate = OColors::ink;
    // Half of the 36 frame, which makes the plate a circle.
    send.plateRadius = 18;
    m_send = new OSymbolButton(send, this);
    m_send->setObjectName(QStringLiteral("sendComment"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setToolTip(QStringLiteral("Send"));
    m_sendFade = new QGraphicsOpacityEffect(m_send);
    // The button takes ownership of the effect, so m_sendFade is valid only as long as m_send is.
    m_send->setGraphicsEffect(m_sendFade);
    connect(m_send, &QAbstractButton::clicked, this, &CommentComposer::sendRequested);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);

    m_counter = InspectorStyle::label(QString(), OFont::caption(), OColors::inkTertiary, this);
    m_counter->setObjectName(QStringLiteral("commentCounter"));
    m_counter->hide();
    column->addWidget(m_counter);

    // follow() runs before the signal, so a listener to draftChanged already finds the button and
    // counter matching the new text.
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        follow();
        emit draftChanged();
    });
    // These come last because they touch the banner, field, button, fade and counter created
    // above.
    setReplyTarget(std::nullopt);
    follow();
}

QString CommentComposer::draft() const
{
    return m_field->text();
}

void CommentComposer::setDraft(const QString &text)
{
    // The button and counter are not refreshed here; that happens through the field's textChanged
    // signal.
    m_field->setTextIfChanged(text);
}

void CommentComposer::setReplyTarget(const std::optional<QString> &authorName)
{
    // Presence decides, not content: an empty author name still shows the banner. The draft stays
    // as it is when the target changes.
    m_banner->setVisible(authorName.has_value());
    m_replyLabel->setText(authorName ? QStringLiteral("Replying to ") + *authorName : QString());
    const QString placeholder
        = authorName ? QStringLiteral("Write a reply") : QStringLiteral("Add a comment for the team");
    m_field->setPlaceholder(placeholder);
}

void CommentComposer::setBusy(bool busy)
{
    // A plain flag, not a count: one setBusy(false) ends the busy state however many calls set it.
    m_busy = busy;
    follow();
}

qreal CommentComposer::sendOpacity() const
{
    return m_sendFade->opacity();
}

void CommentComposer::follow()
{
    const QString text = m_field->text();
    const bool postable = ScriptCommentsTexts::isPostable(text);
    m_send->setEnabled(postable && !m_busy);
    // The fade ignores m_busy. A postable draft during a send leaves the button disabled at
    // opacity 1.0, while an unpostable one gives 0.4, busy or not.
    m_sendFade->setOpacity(postable ? 1.0 : 0.4);
    const std::optional<QString> counter = ScriptCommentsTexts::composerCounter(text);
    m_counter->setVisible(counter.has_value());
    if (counter) {
        m_counter->setText(*counter);
        // The colour is set again on each pass, so the counter loses its over-limit colour once
        // the text is cut back.
        InspectorStyle::dress(m_counter, m_counter->font(),
                              ScriptCommentsTexts::isOverLimit(text) ? OColorRef(OColors::priorityHigh)
                                                                     : OColorRef(OColors::inkTertiary));
    }
}
