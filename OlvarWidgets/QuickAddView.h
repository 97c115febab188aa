#pragma once

#include "OlvarWidgets/WidgetView.h"

// One large link to the application's new-task form, with how many of today's tasks are open.
class QuickAddView : public WidgetView
{
    Q_OBJECT

public:
    explicit QuickAddView(QWidget *parent = nullptr);

    // "N open today" for today's entry with open tasks, else "Nothing today yet".
    static QString statusLine(const OlvarEntry &entry);

protected:
    void paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &hotspots) override;
    std::optional<QUrl> contentLink() const override { return WidgetLinks::newTask(); }
};
