#pragma once

#include <QString>

// The application group that the planner and its widgets share.
namespace SharedAppGroup {

// The name of the shared defaults suite.
QString suite();

// The folder both programs reach: $OLVAR_GROUP_DIR when set, else the suite's folder in the user's
// data location ($XDG_DATA_HOME). Not created here.
QString directory();

// Creates the folder and any missing parents, each owner-only (0700); an existing folder is left
// as it is. False when it cannot be made.
bool ensureDirectory(const QString &path);

} // namespace SharedAppGroup
