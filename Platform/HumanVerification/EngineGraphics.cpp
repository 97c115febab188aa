#include "Platform/HumanVerification/EngineGraphics.h"

#include <QByteArray>

namespace EngineGraphics {

void prepare()
{
    // No OpenGL contexts shared with the engine (Qt::AA_ShareOpenGLContexts): on the software
    // scene graph the engine composes without OpenGL and never uses them, and asking for them makes
    // every start create an OpenGL context before its first window, loading the whole graphics
    // stack (and writing its shader cache) for a page that is seldom shown.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace EngineGraphics
