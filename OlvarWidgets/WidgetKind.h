#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

// The sizes a widget comes in, as the desktop widget hosts name them.
enum class WidgetFamily { Small, Medium, Large };

QSize widgetSize(WidgetFamily family);
QString familyName(WidgetFamily family);

// The three widgets the program offers, in the order it lists them everywhere.
enum class WidgetKind { TodayTasks, BoardGlance, QuickAdd };

struct WidgetDescription
{
    WidgetKind kind;
    QString id; // "OlvarTodayTasks", …: the key of the widget's settings
    QString displayName;
    QString description;
    QList<WidgetFamily> families;
};

const QList<WidgetDescription> &widgetBundle();
const WidgetDescription &describe(WidgetKind kind);

// The only addresses a widget opens.
namespace WidgetLinks {
QUrl tasks(); // "olvarplanner://tasks"
QUrl newTask(); // "olvarplanner://tasks/new"
QUrl firstCard(); // "olvarplanner://boards/card-first"
} // namespace WidgetLinks
