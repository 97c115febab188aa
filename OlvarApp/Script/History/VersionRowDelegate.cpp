/*
 * Paints a version as a rounded card with two lines of text, centred together in its height.
 * `sizeHint` reserves the card and the gap below it, and `paint` takes that same gap off again, so
 * the two must agree. The title is measured and cut before the badge is drawn, because the badge
 * is placed from the end of the shown title.
 */
#include "OlvarApp/Script/History/VersionRowDelegate.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

namespace {

constexpr int rowHeight = 58;
constexpr int gap = 6; // between rows
constexpr int inset = 14; // text from the row's edges

QFont titleFont(bool named)
{
    QFont font = OFont::subheadline();
    font.setWeight(named ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace

QSize VersionRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight + gap};
}

void VersionRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // In a 64-pixel item the card comes out 57 high: 6 go to the gap, and half a pixel on each
    // edge lines a 1-pixel outline up with the pixels.
    const QRectF row = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - gap);
    const bool current = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Selected;
    Painting::roundedRect(*painter, row, 12, oColor(OColors::surface),
                          oColor(current ? OColors::inkTertiary : OColors::hairline), current ? 1.5 : 1);

    const bool named = index.data(NamedRole).toBool();
    const QString title = index.data(TitleRole).toString();
    const QFont font = titleFont(named);
    const QFontMetricsF titleMetrics(font);
    const QFont caption = OFont::caption();
    const QFontMetricsF captionMetrics(caption);
    // Centres both lines and the 3 pixels between them: heights of 18 and 15 in a 57-pixel card
    // leave 21, so the text starts 10.5 below the card's top.
    const qreal top = row.top() + (row.height() - titleMetrics.height() - 3 - captionMetrics.height()) / 2;
    qreal x = row.left() + inset;
    const qreal right = row.right() - inset;

    // The badge keeps its room; a long name is cut before it.
    const QString badge = QStringLiteral("Current");
    // Zero also means no badge in the steps below.
    const qreal badgeWidth = index.data(CurrentRole).toBool() ? captionMetrics.horizontalAdvance(badge) + 12 : 0;
    // With 300 pixels between the insets and a 60-pixel badge, the title gets 232; a row too
    // narrow for both gets 0, not a negative width.
    const qreal titleRoom = std::max<qreal>(0, right - x - (badgeWidth > 0 ? badgeWidth + 8 : 0));
    const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
    painter->setFont(font);
    painter->setPen(oColor(OColors::ink));
    const QRectF titleBox(x, top, titleMetrics.horizontalAdvance(shownTitle) + 1, titleMetrics.height());
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle);
    if (badgeWidth > 0) {
        const qreal badgeHeight = captionMetrics.height() + 4;
        const QRectF pill(titleBox.right() + 8, titleBox.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
        Painting::roundedRect(*painter, pill, badgeHeight / 2, oColor(OColors::ink));
        painter->setFont(caption);
        painter->setPen(oColor(OColors::onInk));
        painter->drawText(pill, Qt::AlignCenter, badge);
    }

    QStringList details;
    const QString date = index.data(DateRole).toString();
    // Without a date the word count starts at the left inset instead of following an empty slot.
    if (!date.isEmpty())
        details << date;
    details << index.data(WordsRole).toString();
    painter->setFont(caption);
    painter->setPen(oColor(OColors::inkTertiary));
    qreal detailX = x;
    const qreal detailTop = top + titleMetrics.height() + 3;
    for (const QString &detail : std::as_const(details)) {
        const QString shown = captionMetrics.elidedText(detail, Qt::ElideRight, std::max<qreal>(0, right - detailX));
        painter->drawText(QRectF(detailX, detailTop, right - detailX, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        detailX += captionMetrics.horizontalAdvance(shown) + 8;
    }
    painter->restore();
}
