#pragma once

#include <QUrl>

// Opens a widget's link in the application through the desktop's handler of the olvarplanner
// scheme. Only the three fixed links of the widgets are ever opened.
namespace WidgetLinkOpener {
bool isWidgetLink(const QUrl &url);
void open(const QUrl &url);
} // namespace WidgetLinkOpener
