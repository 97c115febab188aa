/*
 * Paints one card in three rows: stage and age, title, then platform, flag and due day. setCard()
 * takes over everything the tile shows and asks for a repaint; the small text and colour getters
 * then choose what paintLabel() draws, with fallbacks for a missing stage, title or due day. Both
 * outer rows place their trailing text first and give the leading text what is left.
 */
#include "OlvarApp/Home/RecentCardTile.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/TaskRow.h"
#include "OlvarUI/Components/TextBlock.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal padding = 16;

const QFont &titleFont()
{
    static const QFont font = OFont::system(14, QFont::Medium);
    return font;
}

// Shared by sizeHint() and paintLabel(), so the space reserved and the space drawn in stay equal.
qreal twoLines()
{
    return QFontMetricsF(titleFont()).lineSpacing() * 2;
}

// A symbol before a caption, drawn from `x`; answers where it ends.
qreal symbolText(QPainter &painter, qreal x, const QRectF &row, const QString &symbol, const QString &text,
                 const QColor &colour)
{
    const qreal box = Symbols::boxSize(12);
    Symbols::paint(painter, QRectF(x, row.center().y() - box / 2, box, box), symbol, colour);
    x += box + 4;
    const qreal w = Painting::textSize(OFont::caption(), text).width();
    // The text stops at the end of the row: a width of 60 starting 40 before the end gets 40, and
    // past the end it gets 0.
    Painting::text(painter, QRectF(x, row.top(), std::min(w + 1, std::max<qreal>(0, row.right() - x)), row.height()),
                   text, OFont::caption(), colour);
    return x + w;
}

} // namespace

RecentCardTile::RecentCardTile(const PlannerCard &card, std::optional<PipelineStage> stage, const QDateTime &now,
                               QWidget *parent)
    : HomeTileButton(HomeHoverCard::Look{18, padding, false}, parent)
{
    // The height depends only on fonts and fixed gaps, not on the card, so setCard() can leave it
    // alone.
    setFixedHeight(sizeHint().height());
    setCard(card, std::move(stage), now);
}

void RecentCardTile::setCard(const PlannerCard &card, std::optional<PipelineStage> stage, const QDateTime &now)
{
    m_card = card;
    m_stage = std::move(stage);
    // The age is turned into text here and not while painting, so it moves on only when setCard()
    // is called with a later time.
    m_age = RelativeDate::sinceTimestamp(card.createdAt, now, QLocale().name());
    setAccessibleName(QStringLiteral("Open card ") + (card.title.isEmpty() ? QStringLiteral("Untitled") : card.title));
    update();
}

// The board's own stage wins; without one, the card's status supplies the name, and dotColor()
// falls back the same way so that name and dot agree.
QString RecentCardTile::stageText() const
{
    return m_stage ? m_stage->label : CardMeta::label(m_card.status);
}

QColor RecentCardTile::dotColor() const
{
    return m_stage ? m_stage->color : CardMeta::dotColor(m_card.status);
}

QString RecentCardTile::titleText() const
{
    return m_card.title.isEmpty() ? QStringLiteral("Untitled card") : m_card.title;
}

std::optional<QString> RecentCardTile::dueText() const
{
    return dueText(m_card.dueDate);
}

// A missing day and a text that cannot be read as a date both give nothing, and the bottom row
// then has no calendar symbol. Being static, it can be asked without a tile.
std::optional<QString> RecentCardTile::dueText(const std::optional<QString> &dueDate)
{
    if (!dueDate || !DateKey::date(*dueDate, DateKey::gregorianLocal()))
        return std::nullopt;
    return TaskRow::plannedDayText(*dueDate);
}

bool RecentCardTile::showsFlag() const
{
    return m_card.priority == CardPriority::High || m_card.priority == CardPriority::Urgent;
}

QSize RecentCardTile::sizeHint() const
{
    const qreal caption = QFontMetricsF(OFont::caption()).height();
    // Caption, 8, two title lines, 8 and caption, the same steps paintLabel() takes downwards,
    // plus the padding and outset on both sides.
    return {260, qCeil(caption + 8 + twoLines() + 8 + caption + 2 * padding + 2 * outset())};
}

void RecentCardTile::paintLabel(QPainter &painter, const QRectF &rect)
{
    const qreal caption = QFontMetricsF(OFont::caption()).height();
    // Top row: stage dot and name, the age at the trailing end.
    const QRectF top(rect.left(), rect.top(), rect.width(), caption);
    // Measured first, because the stage name may run only to 4 before the age.
    const qreal ageW = Painting::textSize(OFont::caption(), m_age).width();
    const QRectF ageRect(top.right() - ageW, top.top(), ageW + 1, caption);
    Painting::text(painter, ageRect, m_age, OFont::caption(), oColor(OColors::inkTertiary));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(top.left(), top.center().y() - 3.5, 7, 7));
    // The dot is 7 wide, which leaves 5 between it and the name.
    const qreal stageLeft = top.left() + 12;
    Painting::text(painter, QRectF(stageLeft, top.top(), std::max<qreal>(0, ageRect.left() - 4 - stageLeft), caption),
                   stageText(), OFont::caption(), oColor(OColors::inkSecondary));

    // The title, two lines always reserved so that tiles of one row line up.
    const QRectF title(rect.left(), top.bottom() + 8, rect.width(), twoLines());
    TextBlock::draw(painter, title, titleText(), titleFont(), oColor(OColors::ink), 2);

    // Bottom row: platform, flag, due day at the trailing end.
    const QRectF bottom(rect.left(), title.bottom() + 8, rect.width(), caption);
    qreal dueLeft = bottom.right();
    if (const auto due = dueText()) {
        const qreal box = Symbols::boxSize(12);
        // Adds up the same symbol, gap of 4 and text width that symbolText() steps through, so the
        // due day ends at the right edge.
        const qreal w = box + 4 + Painting::textSize(OFont::caption(), *due).width();
        dueLeft = bottom.right() - w;
        symbolText(painter, dueLeft, bottom, QStringLiteral("calendar"), *due, oColor(OColors::inkTertiary));
    }
    // Stops 8 before the due day, or 8 before the tile's edge when there is none.
    const QRectF platformRow(bottom.left(), bottom.top(), std::max<qreal>(0, dueLeft - 8 - bottom.left()), caption);
    qreal x = symbolText(painter, platformRow.left(), platformRow, CardMeta::symbol(m_card.platform),
                         CardMeta::label(m_card.platform), oColor(OColors::inkSecondary));
    // Goes 8 after the end of the platform text that symbolText() returned, so the flag follows
    // the length of the platform's name.
    if (showsFlag()) {
        const qreal box = Symbols::boxSize(10);
        Symbols::paint(painter, QRectF(x + 8, bottom.center().y() - box / 2, box, box), QStringLiteral("flag.fill"),
                       oColor(CardMeta::color(m_card.priority)));
    }
}
