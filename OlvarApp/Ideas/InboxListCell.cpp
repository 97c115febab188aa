#include "OlvarApp/Ideas/InboxListCell.h"

#include "OlvarApp/Ideas/IdeaCard.h"

#include "OlvarUI/Components/Painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Room for the focus ring around the card; below it, the gap to the next row as well (the list
// itself leaves one pixel between rows).
constexpr int inboxListRingRoom = 2;
constexpr int inboxListRowGap = 13;

} // namespace

InboxListCell::InboxListCell(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inboxListRingRoom, inboxListRingRoom, inboxListRingRoom, inboxListRowGap);
}

void InboxListCell::setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags)
{
    m_idea = idea;
    m_tags = tags;
    if (m_card) {
        m_card->setIdea(idea, tags);
        return;
    }
    m_card = new IdeaCard(idea, tags, this);
    connect(m_card, &IdeaCard::favoriteRequested, this, &InboxListCell::favoriteRequested);
    layout()->addWidget(m_card);
    // A card added to a row on screen would stay hidden until the event loop came back, and the
    // row would be measured without it in the meantime.
    m_card->show();
    updateGeometry();
}

bool InboxListCell::shows(const PlannerIdea &idea, const QList<PlannerTag> &tags) const
{
    return m_card && m_idea == idea && m_tags == tags;
}

qreal InboxListCell::estimatedHeight(const PlannerIdea &idea)
{
    qreal height = inboxListRingRoom + inboxListRowGap + 24 + 22 + 8 + 20;
    if (!idea.note.isEmpty())
        height += 8 + 32;
    if (!idea.tagIds.isEmpty())
        height += 8 + 22;
    return height;
}

void InboxListCell::paintEvent(QPaintEvent *)
{
    // Keyboard focus only: a row clicked with the mouse is opened, not marked.
    if (!m_card || !Painting::showsFocusRing(*this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Painting::focusRing(p, QRectF(m_card->geometry()).adjusted(-1, -1, 1, 1), 19);
}
