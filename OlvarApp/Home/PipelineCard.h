#pragma once

#include "OlvarApp/Home/HomeTileButton.h"
#include "OlvarApp/Home/PipelineSegments.h"

#include <optional>

// The active board's pipeline on the home page: a header with the board and the card count, a
// proportion bar of the stages that hold cards, and one column per stage with its count. One
// button into the Boards section.
class PipelineCard : public HomeTileButton
{
    Q_OBJECT

public:
    struct Content
    {
        std::optional<QString> boardTitle;
        qsizetype cardCount = 0;
        QList<std::pair<PipelineStage, qsizetype>> stages;

        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit PipelineCard(const Content &content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(const Content &content);
    QString countText() const;

    // Where the bar and the stage columns sit, in widget coordinates.
    QRectF barRect() const;
    QList<PipelineSegments::Segment> segments() const;
    QList<QRectF> columnRects() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;
    bool event(QEvent *event) override;

private:
    qreal headerHeight() const;
    qreal columnsHeight() const;

    Content m_content;
};
