#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"

#include <QWidget>

class IdeaCard;

// A row of the inbox's list: the idea's card with the focus ring drawn around it and the room
// below it to the next row. The list hands a row that scrolls out to the next idea that scrolls
// in, and the row's card shows that idea in place.
class InboxListCell : public QWidget
{
    Q_OBJECT

public:
    explicit InboxListCell(QWidget *parent = nullptr);

    void setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags);
    IdeaCard *card() const { return m_card; }
    // Whether the row shows this idea with these tags as they are.
    bool shows(const PlannerIdea &idea, const QList<PlannerTag> &tags) const;

    // The row's likely height before it is made: a title line, the note's two lines, the tags,
    // the bottom line, the card's margins and the room below it.
    static qreal estimatedHeight(const PlannerIdea &idea);

signals:
    void favoriteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IdeaCard *m_card = nullptr;
    PlannerIdea m_idea;
    QList<PlannerTag> m_tags;
};
