#include "LocalBackend/SqlMigrator.h"

#include "LocalBackend/PgConnection.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace LocalBackend {

namespace {
const QByteArray lockKey = "7345012"; // any number of our own, shared by every server on the cluster
}

void applySqlFolder(PgConnection &conn, const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw std::runtime_error(("no SQL folder at " + folder).toStdString());
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    // "Already exists, skipping" and the like on every start say nothing to whoever reads the log.
    conn.exec("SET client_min_messages = warning");
    conn.exec("SELECT pg_advisory_lock(" + lockKey + ")");
    try {
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(("cannot read " + name).toStdString());
            try {
                conn.execScript(file.readAll());
            } catch (const PgError &error) {
                throw std::runtime_error(
                    QStringLiteral("%1: %2 (%3)").arg(name, error.message, error.sqlState).toStdString());
            }
        }
    } catch (...) {
        conn.exec("SELECT pg_advisory_unlock(" + lockKey + ")");
        throw;
    }
    conn.exec("SELECT pg_advisory_unlock(" + lockKey + ")");
}

} // namespace LocalBackend
