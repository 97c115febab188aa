/*
 * Puts the version and build number on the application object and reads them back from there.
 */
#include "OlvarApp/Shell/AppIdentity.h"

#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"

#include <QCoreApplication>

namespace AppIdentity {

void stamp(QCoreApplication &app)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(OLVAR_APP_VERSION));
    app.setProperty(AppUpdateGateChecker::buildNumberProperty, QStringLiteral(OLVAR_APP_BUILD));
}

SignOutNotice::AppVersion current()
{
    const QString version = QCoreApplication::applicationVersion();
    // qApp is null while no application object exists; the build is then reported as nothing, like
    // a property that was not set.
    const QVariant build = qApp ? qApp->property(AppUpdateGateChecker::buildNumberProperty) : QVariant();
    return {version.isEmpty() ? std::nullopt : std::optional(version),
            build.isValid() ? std::optional(build.toString()) : std::nullopt};
}

} // namespace AppIdentity
