#include "OlvarApp/Ideas/InboxListCell.h"

#include "OlvarApp/Ideas/IdeaCard.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>
#include <QVBoxLayout>

InboxListCell::InboxListCell(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
}

void InboxListCell::setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags)
{
    auto *card = new IdeaCard(idea, tags, this);
    connect(card, &IdeaCard::favoriteRequested, this, &InboxListCell::favoriteRequested);
    if (m_card) {
        // The layout hands back the old card's item, which is ours to free.
        delete layout()->replaceWidget(m_card, card);
        delete m_card;
    } else {
        layout()->addWidget(card);
    }
    m_card = card;
    updateGeometry();
}

qreal InboxListCell::estimatedHeight(const PlannerIdea &idea)
{
    qreal height = 4 + 24 + 22 + 8 + 20;
    if (!idea.note.isEmpty())
        height += 8 + 32;
    if (!idea.tagIds.isEmpty())
        height += 8 + 22;
    return height;
}

void InboxListCell::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(oColor(OColors::priorityLow), 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 19, 19);
}
