#pragma once

#include <QString>

namespace LocalBackend {

class PgConnection;

// Applies every *.sql file of a folder in lexical order of their names, each file as one
// transaction. The files are written to be re-run at every start; an advisory lock keeps two
// servers starting at once from interleaving.
void applySqlFolder(PgConnection &conn, const QString &folder);

} // namespace LocalBackend
