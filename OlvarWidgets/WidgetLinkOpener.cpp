/*
 * Compares a link as a whole URL with the three fixed ones and drops any other without telling the
 * caller.
 */
#include "OlvarWidgets/WidgetLinkOpener.h"

#include "OlvarWidgets/WidgetKind.h"

#include <QDesktopServices>

namespace WidgetLinkOpener {

bool isWidgetLink(const QUrl &url)
{
    return url == WidgetLinks::tasks() || url == WidgetLinks::newTask() || url == WidgetLinks::firstCard();
}

void open(const QUrl &url)
{
    if (isWidgetLink(url))
        QDesktopServices::openUrl(url);
}

} // namespace WidgetLinkOpener
