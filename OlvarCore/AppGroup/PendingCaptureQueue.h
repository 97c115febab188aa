#pragma once

#include "OlvarCore/AppGroup/PendingCapture.h"

#include <QList>
#include <QString>

// The queue of captures from other programs of the group. No program here captures ideas, so it
// keeps nothing: enqueuing is refused and the queue always reads empty.
namespace PendingCaptureQueue {

bool enqueue(const PendingCapture &capture);
QList<PendingCapture> all();
void remove(const QString &id);

} // namespace PendingCaptureQueue
