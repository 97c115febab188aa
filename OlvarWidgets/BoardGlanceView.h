#pragma once

#include "OlvarWidgets/WidgetView.h"

// The current board's pipeline: the total in the small family, a column per stage in the medium.
class BoardGlanceView : public WidgetView
{
    Q_OBJECT

public:
    static constexpr int maxColumns = 5;
    static constexpr qreal labelMinimumScale = 0.7;

    explicit BoardGlanceView(WidgetFamily family, QWidget *parent = nullptr);

    // "Pipeline" only when the snapshot has no title; an empty title stays empty.
    static QString boardLine(const WidgetSnapshot &snapshot);
    static int pipelineTotal(const OlvarEntry &entry);

protected:
    void paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &hotspots) override;
    std::optional<QUrl> contentLink() const override { return WidgetLinks::firstCard(); }
};
