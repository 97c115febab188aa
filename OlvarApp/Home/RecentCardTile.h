#pragma once

#include "OlvarApp/Home/HomeTileButton.h"

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QDateTime>

#include <optional>

// One card of the home shelf of recently added cards: stage and age, the title on two reserved
// lines, the platform, the flag of a high or urgent card and the due day.
class RecentCardTile : public HomeTileButton
{
    Q_OBJECT

public:
    RecentCardTile(const PlannerCard &card, std::optional<PipelineStage> stage, const QDateTime &now,
                   QWidget *parent = nullptr);

    const PlannerCard &card() const { return m_card; }
    void setCard(const PlannerCard &card, std::optional<PipelineStage> stage, const QDateTime &now);

    QString stageText() const;
    QColor dotColor() const;
    QString titleText() const;
    QString ageText() const { return m_age; }
    std::optional<QString> dueText() const;
    bool showsFlag() const;

    static std::optional<QString> dueText(const std::optional<QString> &dueDate);

    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    PlannerCard m_card;
    std::optional<PipelineStage> m_stage;
    QString m_age;
};
