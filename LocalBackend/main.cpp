#include "LocalBackend/Catalogue.h"
#include "LocalBackend/Server.h"
#include "LocalBackend/WebApiServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>

namespace {

int runWebApiOnly(QCoreApplication &app, const LocalBackend::Config &config)
{
    LocalBackend::WebApiServer server(config);
    try {
        server.start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "olvar-local-backend: %s\n", error.what());
        return 1;
    }
    const QJsonObject ready{{QStringLiteral("webApiUrl"), server.url()},
                            {QStringLiteral("mediaUrl"), config.publicUrl},
                            {QStringLiteral("mediaDir"), config.mediaDir},
                            {QStringLiteral("mailDir"), config.mailDir}};
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Every read answer is one block of a few hundred KiB, from libpq and again in the reply. With
    // the default thresholds each such block is mapped or grows the heap and is handed back to the
    // system when freed, so every request paid for fresh, zeroed pages; keep them for the next one.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Everything the server writes (logs, keys, certificates, mail, uploads) is its user's alone.
    umask(077);
    QCoreApplication app(argc, argv);
    LocalBackend::Config config;
    if (const auto error = LocalBackend::Config::parse(app.arguments(), config)) {
        std::fprintf(stderr, "olvar-local-backend: %s\n%s", qPrintable(*error),
                     qPrintable(LocalBackend::Config::usage()));
        return 2;
    }
    if (config.webApiOnly)
        return runWebApiOnly(app, config);
    if (config.hiddenObject)
        LocalBackend::Catalogue::hide(*config.hiddenObject);
    LocalBackend::Server server(config);
    try {
        server.start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "olvar-local-backend: %s\n", error.what());
        return 1;
    }
    // One line for the scripts that start us; the key is publishable, the signing secret never leaves.
    const QJsonObject ready{{QStringLiteral("url"), server.url()},
                            {QStringLiteral("webApiUrl"), server.url()},
                            {QStringLiteral("mediaUrl"), server.mediaUrl()},
                            {QStringLiteral("mediaCaFile"), server.mediaAuthorityFile()},
                            {QStringLiteral("publishableKey"), server.publishableKey()},
                            {QStringLiteral("mailDir"), config.mailDir},
                            {QStringLiteral("mediaDir"), config.mediaDir},
                            {QStringLiteral("dataDir"), config.dataDir}};
    if (!config.infoFile.isEmpty()) {
        QJsonObject info = ready;
        info.remove(QStringLiteral("mediaDir"));
        info.insert(QStringLiteral("databaseUrl"), QString::fromUtf8(config.databaseUrl));
        QSaveFile file(config.infoFile);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "olvar-local-backend: cannot write the info file\n");
            return 1;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(info).toJson(QJsonDocument::Indented));
        file.commit();
    }
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}
