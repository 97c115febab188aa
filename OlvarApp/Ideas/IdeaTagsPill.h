#pragma once

#include "OlvarCore/Model/PlannerTag.h"

#include <QToolButton>

// The inspector's tags pull-down, drawn as the other menu pills are and sized to its words: each
// shown tag as a dot in the tag's colour and its name, "+N" for the rest, then a chevron; "Add
// tags" beside the tag symbol while there are none.
class IdeaTagsPill : public QToolButton
{
    Q_OBJECT

public:
    explicit IdeaTagsPill(QWidget *parent = nullptr);

    void setTags(const QList<PlannerTag> &shown, qsizetype more);
    const QList<PlannerTag> &shownTags() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Run
    {
        QString text;
        QColor color;
    };
    QList<Run> runs() const;

    QList<PlannerTag> m_shown;
    qsizetype m_more = 0;
};
