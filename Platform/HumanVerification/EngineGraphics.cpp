#include "Platform/HumanVerification/EngineGraphics.h"

#include <QCoreApplication>

namespace EngineGraphics {

void prepare()
{
    // The engine is loaded as a library once the application runs; it expects contexts it can
    // share to have been asked for before, and says so otherwise.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace EngineGraphics
