#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarWidgets/ApplicationAppearance.h"
#include "OlvarWidgets/WidgetHost.h"
#include "OlvarWidgets/WidgetManager.h"

#include "Platform/SingleInstance/SingleInstance.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"
#include "OlvarUI/Theme/Theme.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Olvar"));
    QApplication::setApplicationName(QStringLiteral("olvar-planner-widgets"));
    QApplication::setDesktopFileName(QStringLiteral("olvar-planner-widgets"));
    // Owner-only, as every other file the application keeps.
    PrivateFile::narrow(QSettings().fileName());
    // The widgets live in the tray or on the desktop, not in a window whose closing ends them.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start brings the manager forward in the running program.
    SingleInstance instance(QStringLiteral("olvar-planner-widgets.socket"));
    if (!instance.claim({QStringLiteral("show-manager")}))
        return 0;

    Theme::install(app);
    ApplicationAppearance appearance;
    Accessibility::install();
    WidgetHost host;
    WidgetManager manager(host);
    QObject::connect(&instance, &SingleInstance::linkReceived, &manager, [&manager] {
        manager.show();
        manager.raise();
        manager.activateWindow();
    });
    host.start();
    manager.restore();
    return app.exec();
}
