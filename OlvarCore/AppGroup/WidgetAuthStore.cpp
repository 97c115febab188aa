#include "OlvarCore/AppGroup/WidgetAuthStore.h"

#include "OlvarCore/AppGroup/SecretVault.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"

#include <QFile>

#include <exception>

namespace WidgetAuthStore {

void save(const SharedAuth &auth)
{
    try {
        const QByteArray bytes = Json::encode(auth);
        SystemKeychain keychain(SharedAppGroup::suite());
        SecretVault(keychain, SharedStore::authFallbackDirectory()).write(QLatin1StringView(key), bytes);
    } catch (const std::exception &) {
        // The widgets keep the copy they had; they sign in again through the application.
    }
}

std::optional<SharedAuth> load()
{
    SystemKeychain keychain(SharedAppGroup::suite());
    const std::optional<QByteArray> bytes
        = SecretVault(keychain, SharedStore::authFallbackDirectory()).read(QLatin1StringView(key));
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    try {
        return Json::decode<SharedAuth>(*bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void clear()
{
    SystemKeychain keychain(SharedAppGroup::suite());
    SecretVault(keychain, SharedStore::authFallbackDirectory()).remove(QLatin1StringView(key));
    QFile::remove(SharedAppGroup::directory() + QLatin1Char('/') + QLatin1String(key));
}

} // namespace WidgetAuthStore
