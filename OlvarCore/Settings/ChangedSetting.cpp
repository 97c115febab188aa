#include "OlvarCore/Settings/ChangedSetting.h"

namespace ChangedSetting {
namespace {

// A value read back from the file is a string where it was written as a boolean or a number.
bool holdsSameText(const QVariant &stored, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QString:
        return stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
    default:
        return false;
    }
}

} // namespace

bool write(QSettings &settings, const QString &key, const QVariant &value)
{
    const QVariant stored = settings.value(key);
    if (stored.isValid() && (stored == value || holdsSameText(stored, value)))
        return false;
    settings.setValue(key, value);
    return true;
}

} // namespace ChangedSetting
