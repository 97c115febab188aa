/*
 * Returns the installation's token from the settings, or makes, stores and returns a new one when
 * the stored text does not have the expected shape.
 */
#include "OlvarData/PushTokens/InstallToken.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

namespace InstallToken {

QString current(QSettings &settings)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    const QString stored = settings.value(QLatin1String(settingsKey)).toString();
    if (shape.match(stored).hasMatch())
        return stored;
    // 32 random bytes, filled as eight 32-bit numbers, give 64 hexadecimal digits.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString token = QString::fromLatin1(bytes.toHex());
    settings.setValue(QLatin1String(settingsKey), token);
    // Written out now rather than at some later time, so that the next start finds the same token.
    settings.sync();
    return token;
}

} // namespace InstallToken
