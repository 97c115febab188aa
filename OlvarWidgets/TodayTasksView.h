#pragma once

#include "OlvarWidgets/WidgetView.h"

// Today's tasks: the open count and the first task in the small family, a list with checkboxes
// in the medium and large families.
class TodayTasksView : public WidgetView
{
    Q_OBJECT

public:
    explicit TodayTasksView(WidgetFamily family, QWidget *parent = nullptr);

    // What one drawing shows, worked out from the entry alone.
    struct Content
    {
        bool usable = false; // the entry's snapshot describes the entry's day
        QList<WidgetSnapshot::Todo> rows;
        int moreOpen = 0; // open tasks of the list that did not get a row
        int openCount = 0;
        int doneCount = 0;
        int overdueCount = 0;
        QString firstOpenTitle;
        bool hasOpenTask = false;
    };
    static Content contentOf(const OlvarEntry &entry, WidgetFamily family);
    static int rowLimit(WidgetFamily family) { return family == WidgetFamily::Large ? 8 : 3; }
    // "2/5", or nothing when there is nothing to count.
    static QString progressText(const Content &content);
    // The text shown where a list or the open count would be.
    static QString emptyText(const Content &content, WidgetFamily family);

protected:
    void paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &hotspots) override;
    std::optional<QUrl> contentLink() const override;

private:
    qreal paintHeader(QPainter &painter, const QRectF &content, const Content &c);
    qreal overdueHeight(const Content &c) const;
    void paintOverdue(QPainter &painter, const QRectF &content, const Content &c, QList<Hotspot> &hotspots);
    void paintSmall(QPainter &painter, const QRectF &content, const Content &c, QList<Hotspot> &hotspots);
    void paintList(QPainter &painter, const QRectF &content, const Content &c, QList<Hotspot> &hotspots);
};
