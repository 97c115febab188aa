/*
 * Turns the command line and environment into a Config, or into a sentence saying what is wrong.
 * parse() takes the database from the environment, lets the arguments override it, and fills in
 * defaults that depend on other settings only after the last argument, so options may come in any
 * order. The web-API-only mode then branches off to its own checks. Numbers are range-checked as
 * they are read, and workersKeptFree() works out its figure on demand.
 */
#include "LocalBackend/Config.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>

namespace LocalBackend {

namespace {

// None means the word was not understood, which parse() reports. The match is exact, so "ON" and
// "yes" are refused.
std::optional<bool> onOff(const QString &value)
{
    if (value == QLatin1String("on") || value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("off") || value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// The web API alone keeps no secrets of its own and serves no files: the signing secret comes
// from a file, and the media folder is published by whatever stands in front of it.
std::optional<QString> checkWebApiOnly(Config &config)
{
    // This mode has no data folder to derive paths from, so the media and mail folders must be
    // named.
    if (config.jwtSecretFile.isEmpty())
        return QStringLiteral("--web-api-only needs --jwt-secret-file");
    if (config.mediaDir.isEmpty())
        return QStringLiteral("--web-api-only needs --media-dir");
    if (config.mailDir.isEmpty())
        return QStringLiteral("--web-api-only needs --mail-dir");
    // Removes every trailing slash, so that a path can be joined with exactly one. It happens
    // before siteUrl may copy the value below.
    while (config.publicUrl.endsWith(u'/'))
        config.publicUrl.chop(1);
    // Strict mode rejects a malformed address, where the default tolerant mode would try to
    // correct it.
    const QUrl publicUrl(config.publicUrl, QUrl::StrictMode);
    if (!publicUrl.isValid() || publicUrl.scheme() != QLatin1String("https") || publicUrl.host().isEmpty())
        return QStringLiteral("--web-api-only needs --public-url, the https address the media folder is served at");
    if (config.siteUrl.isEmpty())
        config.siteUrl = config.publicUrl;
    return std::nullopt;
}

} // namespace

QString Config::usage()
{
    // The defaults and option names are written out by hand here, so a change to parse() or to a
    // default needs the same change in this text.
    return QStringLiteral(
        "usage: olvar-local-backend --database <libpq connection string> --data-dir <folder>\n"
        "       [--database-file <file holding it, instead>]\n"
        "       [--port <n, 0 = any free port>] [--media-port <n, 0 = any free port>]\n"
        "       [--mail-dir <folder>] [--media-dir <folder>]\n"
        "       [--sql-dir <folder>] [--site-url <url>] [--info-file <path>] [--confirm-email "
        "on|off] [--captcha on|off]\n"
        "       [--hide <table, view or procedure>]\n"
        "       [--sign-in-failures <n, 0 = never ask for the human check; default 5>]\n"
        "       [--statement-timeout <seconds, 0 = none; default 10>] [--workers <n>]\n"
        "       [--max-answer-bytes <n, 0 = none; default 67108864>]\n"
        "       [--answer-memory <bytes, 0 = none; default 268435456>]\n"
        "       [--body-memory <bytes, 0 = none; default 268435456>]\n"
        "       [--requests-per-caller <n; default 4>] [--reserved-workers <n; default a quarter of "
        "--workers>]\n"
        "   or: olvar-local-backend --web-api-only --database-file <file holding the libpq "
        "connection string>\n"
        "       --jwt-secret-file <file> --media-dir <folder> --public-url <https url of the media folder>\n"
        "       --mail-dir <folder> [--site-url <url>] [--port <n>] [--workers <n>] [--statement-timeout <s>]\n"
        "environment: OLVAR_LOCAL_BACKEND_DATABASE (instead of --database or --database-file),\n"
        "             OLVAR_LOCAL_BACKEND_JWT_SECRET, OLVAR_LOCAL_BACKEND_PUBLISHABLE_KEY,\n"
        "             OLVAR_LOCAL_BACKEND_CAPTCHA_SECRET\n");
}

// How many workers are reserved, with at least one always left over. With 8 workers and no setting
// it is 2, and a setting of 10 is cut to 7. With 3 workers the quarter rounds down to 0. The clamp
// needs workers to be at least 1, which parse() enforces for --workers.
int Config::workersKeptFree() const
{
    return std::clamp(reservedWorkers.value_or(workers / 4), 0, workers - 1);
}

// Returns none on success and otherwise the message for the user. Settings are written as they are
// read, so after an error config may be half filled. When an option is repeated, the last value
// wins.
std::optional<QString> Config::parse(const QStringList &arguments, Config &config)
{
    // Built in; --sql-dir reads the files from a folder instead.
    config.sqlDir = QStringLiteral(":/sql");
    // Read before the arguments, so --database and --database-file both override it.
    config.databaseUrl = qgetenv("OLVAR_LOCAL_BACKEND_DATABASE");
    bool databaseOnCommandLine = false;
    // Starts at 1 because the first argument is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        // The one option without a value, so it is handled before the next argument is taken.
        if (name == QLatin1String("--web-api-only")) {
            config.webApiOnly = true;
            continue;
        }
        // Checked before the name is, so an unknown option at the very end is reported as missing
        // its value.
        if (i + 1 >= arguments.size())
            return QStringLiteral("missing value for %1").arg(name);
        // Steps past the value, which is taken whatever it looks like, even when it starts with
        // dashes.
        const QString value = arguments[++i];
        if (name == QLatin1String("--database")) {
            config.databaseUrl = value.toUtf8();
            // Stays set even if a later --database-file replaces the string, because the first one
            // was still visible on the command line.
            databaseOnCommandLine = true;
        } else if (name == QLatin1String("--database-file")) {
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read the --database-file");
            // Trimmed because a file usually ends in a line break. A blank file leaves the string
            // empty, which is reported below as a missing database.
            config.databaseUrl = file.readAll().trimmed();
        } else if (name == QLatin1String("--port") || name == QLatin1String("--media-port")) {
            bool ok = false;
            // An unsigned parse refuses negative numbers, and the limit of 65535 lets the value
            // fit quint16 unchanged. 0 passes and asks for any free port.
            const uint port = value.toUInt(&ok);
            if (!ok || port > 65535)
                return QStringLiteral("bad port");
            (name == QLatin1String("--port") ? config.port : config.mediaPort) = quint16(port);
        } else if (name == QLatin1String("--statement-timeout")) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            if (!ok || seconds < 0 || seconds > 86400)
                return QStringLiteral("--statement-timeout takes seconds between 0 and 86400");
            // Fractions of a second are kept to the millisecond: 1.5 becomes 1500. The upper limit
            // of 86400 gives 86400000, which fits an int.
            config.statementTimeoutMs = int(seconds * 1000);
        } else if (name == QLatin1String("--max-answer-bytes") || name == QLatin1String("--answer-memory")
                   || name == QLatin1String("--body-memory")) {
            // Three limits share this parse, and the name then picks the field, with
            // --max-answer-bytes as the last case. 0 is stored as it is and stands for no limit.
            bool ok = false;
            const qint64 bytes = value.toLongLong(&ok);
            if (!ok || bytes < 0)
                return QStringLiteral("%1 takes a number of bytes, 0 for no limit").arg(name);
            (name == QLatin1String("--answer-memory") ? config.answerMemoryBytes
             : name == QLatin1String("--body-memory") ? config.bodyMemoryBytes
                                                      : config.maxAnswerBytes)
                = bytes;
        } else if (name == QLatin1String("--requests-per-caller")) {
            bool ok = false;
            const int requests = value.toInt(&ok);
            if (!ok || requests < 1 || requests > 256)
                return QStringLiteral("--requests-per-caller takes a number between 1 and 256");
            config.requestsPerCaller = requests;
        } else if (name == QLatin1String("--sign-in-failures")) {
            bool ok = false;
            const int failures = value.toInt(&ok);
            if (!ok || failures < 0 || failures > 10000)
                return QStringLiteral("--sign-in-failures takes a number between 0 and 10000");
            config.signInFailuresAllowed = failures;
        } else if (name == QLatin1String("--reserved-workers")) {
            bool ok = false;
            const int reserved = value.toInt(&ok);
            if (!ok || reserved < 0 || reserved > 255)
                return QStringLiteral("--reserved-workers takes a number between 0 and 255");
            // Stored even when it is 0, which differs from leaving the option out: with 8 workers,
            // 0 reserves none while no setting reserves 2. It is not compared with --workers here,
            // since that may come later; workersKeptFree() limits it.
            config.reservedWorkers = reserved;
        } else if (name == QLatin1String("--workers")) {
            bool ok = false;
            const int workers = value.toInt(&ok);
            if (!ok || workers < 1 || workers > 256)
                return QStringLiteral("--workers takes a number between 1 and 256");
            config.workers = workers;
        } else if (name == QLatin1String("--data-dir")) {
            config.dataDir = value;
        } else if (name == QLatin1String("--mail-dir")) {
            config.mailDir = value;
        } else if (name == QLatin1String("--media-dir")) {
            config.mediaDir = value;
        } else if (name == QLatin1String("--sql-dir")) {
            config.sqlDir = value;
        } else if (name == QLatin1String("--info-file")) {
            config.infoFile = value;
        } else if (name == QLatin1String("--jwt-secret-file")) {
            config.jwtSecretFile = value;
        } else if (name == QLatin1String("--public-url")) {
            config.publicUrl = value;
        } else if (name == QLatin1String("--site-url")) {
            config.siteUrl = value;
        } else if (name == QLatin1String("--hide")) {
            // An empty value is refused here, so hiddenObject is never set to an empty name by
            // this option.
            if (value.isEmpty())
                return QStringLiteral("--hide takes a name");
            config.hiddenObject = value;
        } else if (name == QLatin1String("--confirm-email") || name == QLatin1String("--captcha")) {
            const auto flag = onOff(value);
            if (!flag)
                return QStringLiteral("%1 takes on or off").arg(name);
            (name == QLatin1String("--captcha") ? config.requireCaptcha : config.confirmEmail) = *flag;
        } else {
            // Unknown names stop the start, so a misspelt option is not silently ignored.
            return QStringLiteral("unknown setting %1").arg(name);
        }
    }
    // A deployment's connection string holds its password, and a command line is there for every
    // local user to read.
    if (config.webApiOnly && databaseOnCommandLine)
        return QStringLiteral(
            "--web-api-only reads the database from --database-file or "
            "OLVAR_LOCAL_BACKEND_DATABASE, not from the command line, which every local user can read");
    if (config.databaseUrl.isEmpty())
        return QStringLiteral("--database is required");
    // Leaves before the data folder check and the environment secrets below, which belong to the
    // full server only.
    if (config.webApiOnly)
        return checkWebApiOnly(config);
    if (config.dataDir.isEmpty())
        return QStringLiteral("--data-dir is required");
    // Derived only when not given: with a data folder "store", mail goes to "store/mail" and media
    // to "store/media".
    if (config.mailDir.isEmpty())
        config.mailDir = QDir(config.dataDir).filePath(QStringLiteral("mail"));
    if (config.mediaDir.isEmpty())
        config.mediaDir = QDir(config.dataDir).filePath(QStringLiteral("media"));
    // An unset variable and an empty one look the same here, and both leave the value config
    // already had.
    const QByteArray secret = qgetenv("OLVAR_LOCAL_BACKEND_JWT_SECRET");
    if (!secret.isEmpty())
        config.jwtSecret = secret;
    const QByteArray key = qgetenv("OLVAR_LOCAL_BACKEND_PUBLISHABLE_KEY");
    if (!key.isEmpty())
        config.publishableKey = QString::fromUtf8(key);
    return std::nullopt;
}

} // namespace LocalBackend
