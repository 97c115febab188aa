#pragma once

#include "OlvarCore/Script/ScriptComment.h"

#include <QList>

// A top-level comment and its replies, one level deep. Built in memory only, never coded.
struct ScriptCommentThread
{
    ScriptComment root;
    QList<ScriptComment> replies;

    const QString &id() const { return root.id; }

    friend bool operator==(const ScriptCommentThread &, const ScriptCommentThread &) = default;
};

size_t qHash(const ScriptCommentThread &thread, size_t seed = 0);
