#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// Writes to the settings file only what differs from what it holds. Any write makes QSettings
// replace the whole file and wait for the disk, even when the value is the one just read; values
// written again at every start put that wait on the way to the first frame.
namespace ChangedSetting {

// Stores the value unless the key holds it already. True when something was written.
bool write(QSettings &settings, const QString &key, const QVariant &value);

} // namespace ChangedSetting
