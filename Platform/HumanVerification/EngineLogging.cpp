#include "Platform/HumanVerification/EngineLogging.h"

#include <QList>
#include <QLoggingCategory>

namespace EngineLogging {

QByteArray quietFlags(const QByteArray &chromiumFlags)
{
    const QList<QByteArray> flags = chromiumFlags.split(' ');
    for (const QByteArray &flag : flags) {
        if (flag.startsWith("--log-level"))
            return chromiumFlags;
    }
    return chromiumFlags.trimmed().isEmpty() ? QByteArray("--log-level=3") : chromiumFlags + " --log-level=3";
}

void quiet()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", quietFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // The engine's graphics report and the page's console; QT_LOGGING_RULES still overrides these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false"));
}

} // namespace EngineLogging
