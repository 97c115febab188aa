/*
 * Gives fixed answers and ignores its arguments, so calls have no effect.
 */
#include "OlvarCore/AppGroup/PendingCaptureQueue.h"

namespace PendingCaptureQueue {

bool enqueue(const PendingCapture &)
{
    return false;
}

QList<PendingCapture> all()
{
    return {};
}

void remove(const QString &) { }

} // namespace PendingCaptureQueue
