#pragma once

// A session object over the fixture's local backend, with its own in-memory session storage, and
// a process whose settings, caches and application-group folder live in a temporary folder.

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/InMemorySessionStorage.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/AwaitTask.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace AuthSessionHarness {

// Call first, before anything reads settings, caches or the application group.
inline void isolateProcess()
{
    static QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", QDir(root.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(root.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("OLVAR_GROUP_DIR", QDir(root.path()).filePath(QStringLiteral("group")).toUtf8());
}

inline SupabaseConfig fixtureConfig()
{
    const BackendFixture::Info info = BackendFixture::info();
    return SupabaseConfig{QUrl(info.url), info.key, QUrl(info.url)};
}

inline QString fixturePort()
{
    return QString::number(QUrl(BackendFixture::info().url).port());
}

struct Session
{
    std::shared_ptr<InMemorySessionStorage> storage;
    std::shared_ptr<OlvarSupabase> supabase;
    std::unique_ptr<AuthSession> session;

    explicit Session(std::shared_ptr<InMemorySessionStorage> sharedStorage = std::make_shared<InMemorySessionStorage>(),
                     SupabaseConfig config = fixtureConfig())
        : storage(std::move(sharedStorage))
        , supabase(std::make_shared<OlvarSupabase>(std::move(config), storage))
        , session(std::make_unique<AuthSession>(supabase))
    { }

    AuthSession *operator->() const { return session.get(); }
    AuthClient *auth() const { return supabase->client()->auth(); }
};

inline const QString password = QStringLiteral("correct horse");

// The first mail of a type sent to the address, as the sink wrote it.
inline QJsonObject mailTo(const QString &email, const QString &type)
{
    const QDir dir(BackendFixture::info().mailDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
        if (mail.value(QLatin1String("to")).toString() == email && mail.value(QLatin1String("type")).toString() == type)
            return mail;
    }
    return {};
}

// What the local provider's sign-in page sends back for an address (for a new one, through the
// confirmation it mails): the callback URL with its code, or nothing when the page refused.
inline QString providerCallback(const QUrl &authorizeURL, const QString &email)
{
    const QUrlQuery query(authorizeURL);
    QUrlQuery form;
    for (const char *field : {"provider", "redirect_to", "code_challenge", "code_challenge_method"})
        form.addQueryItem(QLatin1String(field), query.queryItemValue(QLatin1String(field), QUrl::FullyDecoded));
    form.addQueryItem(QStringLiteral("email"), email);
    // The local provider's own password for the identity; a new address takes it on first use.
    form.addQueryItem(QStringLiteral("secret"), QStringLiteral("local-provider-secret"));
    QUrl post = authorizeURL;
    post.setQuery(QString());
    const BackendFixture::Reply reply
        = BackendFixture::request("POST", post.toString(), form.toString(QUrl::FullyEncoded).toUtf8(),
                                  {{"Content-Type", "application/x-www-form-urlencoded"}});
    if (reply.status == 303)
        return QString::fromUtf8(reply.header("Location"));
    // A new address gets its account once confirmed: the mailed link finishes the sign-in.
    const QJsonObject mail = mailTo(email, QStringLiteral("signup"));
    if (reply.status != 200 || mail.isEmpty())
        return {};
    const BackendFixture::Reply confirmed = BackendFixture::request("GET", mail.value(QLatin1String("link")).toString());
    return confirmed.status == 303 ? QString::fromUtf8(confirmed.header("Location")) : QString();
}

} // namespace AuthSessionHarness
