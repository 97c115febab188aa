#include "Platform/HumanVerification/EngineLogging.h"

#include <QList>
#include <QLoggingCategory>
#include <QStringList>

namespace EngineLogging {

namespace {

// The engine's notices that there is no graphics card to render with: it renders the hidden check
// in software all the same. Each line whole, so that nothing else naming OpenGL is lost.
const QStringList &engineGraphicsNotices()
{
    static const QStringList notices{
        // Printed when the engine's library is opened after the application object exists and the
        // shared context asked for could not be made.
        QStringLiteral("Qt WebEngine seems to be initialized from a plugin. Please set Qt::AA_ShareOpenGLContexts "
                       "using QCoreApplication::setAttribute and QSGRendererInterface::OpenGLRhi using "
                       "QQuickWindow::setGraphicsApi before constructing QGuiApplication."),
        QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."),
        QStringLiteral("No suitable graphics backend found"),
        // The shared context the engine wants, asked of a display without GLX or EGL.
        QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled"),
    };
    return notices;
}

QtMessageHandler engineLoggingNextHandler = nullptr;

void engineLoggingFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Some of the lines end in a line break of the engine's own.
    if (type == QtWarningMsg && engineGraphicsNotices().contains(message.trimmed()))
        return;
    if (engineLoggingNextHandler)
        engineLoggingNextHandler(type, context, message);
}

} // namespace

QByteArray quietFlags(const QByteArray &chromiumFlags)
{
    const QList<QByteArray> flags = chromiumFlags.split(' ');
    for (const QByteArray &flag : flags) {
        if (flag.startsWith("--log-level"))
            return chromiumFlags;
    }
    return chromiumFlags.trimmed().isEmpty() ? QByteArray("--log-level=3") : chromiumFlags + " --log-level=3";
}

QString filterRules()
{
    return QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false");
}

void quiet()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", quietFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // The engine's graphics report and the page's console; QT_LOGGING_RULES still overrides these.
    QLoggingCategory::setFilterRules(filterRules());
    // Its notices about the graphics card come uncategorised, beside every other warning: only
    // those very lines are held back. On top of whatever handles the log now, once.
    if (const QtMessageHandler previous = qInstallMessageHandler(engineLoggingFilter); previous != engineLoggingFilter)
        engineLoggingNextHandler = previous;
}

} // namespace EngineLogging
