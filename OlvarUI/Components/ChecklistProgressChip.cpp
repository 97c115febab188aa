/*
 * Draws a checklist's count as a small capsule, either as a widget of its own or straight into a
 * painter another component supplies. The raw counts are kept as given and go through
 * ChecklistRules::progress whenever they are measured, drawn or spoken, so the three agree on the
 * same numbers. The widget's size hint and painting go through the static measure and paint, which
 * repeat the same paddings: a change to one has to be matched in the other.
 */
#include "OlvarUI/Components/ChecklistProgressChip.h"

#include "OlvarUI/Components/ChecklistProgressRing.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {
constexpr qreal ringSize = 10;
constexpr qreal spacing = 4;

QFont countFont()
{
    return OFont::caption();
}
} // namespace

ChecklistProgressChip::ChecklistProgressChip(qint64 done, qint64 total, QWidget *parent)
    : QWidget(parent)
    , m_done(done)
    , m_total(total)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleText(progress()));
}

ChecklistProgressChip::ChecklistProgressChip(const PlannerCard &card, QWidget *parent)
    : ChecklistProgressChip(card.checklistDone, card.checklistTotal, parent)
{ }

void ChecklistProgressChip::setCounts(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    // The accessible name is stored text, so it has to be set again whenever the counts change.
    setAccessibleName(accessibleText(progress()));
    updateGeometry();
    update();
}

AccessibleElement ChecklistProgressChip::accessibleSelf() const
{
    AccessibleElement self;
    self.role = QAccessible::StaticText;
    self.name = accessibleText(progress());
    return self;
}

ChecklistProgress ChecklistProgressChip::progress() const
{
    return ChecklistRules::progress(m_done, m_total);
}

QString ChecklistProgressChip::accessibleText(const ChecklistProgress &p)
{
    if (p.complete)
        return QStringLiteral("Checklist done, %1 items").arg(p.total);
    return QStringLiteral("Checklist %1 of %2 done").arg(p.done).arg(p.total);
}

namespace {
QString countText(const ChecklistProgress &p)
{
    return QStringLiteral("%1/%2").arg(p.done).arg(p.total);
}
} // namespace

QSize ChecklistProgressChip::measure(qint64 done, qint64 total)
{
    const QFontMetricsF metrics(countFont());
    // Padding, ring, gap, text, padding: a text 20 wide gives 8 + 10 + 4 + 20 + 8 = 50.
    const qreal w = 8 + ringSize + spacing + metrics.horizontalAdvance(countText(ChecklistRules::progress(done, total))) + 8;
    const qreal h = 5 + std::max(metrics.height(), ringSize) + 5;
    return {qCeil(w), qCeil(h)};
}

QSize ChecklistProgressChip::sizeHint() const
{
    return measure(m_done, m_total);
}

void ChecklistProgressChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_done, m_total);
}

void ChecklistProgressChip::paint(QPainter &painter, const QRectF &bounds, qint64 done, qint64 total)
{
    const ChecklistProgress p = ChecklistRules::progress(done, total);
    const QColor foreground = oColor(p.complete ? OColors::checklistDone : OColors::inkSecondary);
    QColor border = oColor(p.complete ? OColors::checklistDone : OColors::hairline);
    if (p.complete)
        border.setAlphaF(0.35f);
    Painting::capsule(painter, bounds, oColor(OColors::paper), border, 1);
    // Centred on the height: in bounds 24 high starting at 0 the ring runs from 7 to 17.
    const QRectF ring(bounds.left() + 8, bounds.center().y() - ringSize / 2, ringSize, ringSize);
    // The check mark is drawn 12 wide in place of the ring's 10, but the text is still placed from
    // the ring, so completing a checklist does not shift it.
    if (p.complete)
        Symbols::paint(painter, ring.adjusted(-1, -1, 1, 1), QStringLiteral("checkmark.circle.fill"), foreground);
    else
        ChecklistProgressRing::paint(painter, ring, p, p.fraction(), 1.8);
    // The text gets what measure set aside for it: in a chip 50 wide the ring ends at 18, the text
    // starts at 22 and has 50 - 18 - 4 - 8 = 20.
    Painting::text(painter,
                   QRectF(ring.right() + spacing, bounds.top(), bounds.right() - ring.right() - spacing - 8,
                          bounds.height()),
                   countText(p), countFont(), foreground);
}
