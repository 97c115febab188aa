#pragma once

#include "Platform/BackendClient/BackendError.h"

#include <QString>

#include <exception>

namespace PermissionRefusal {

// The backend refused for want of rights: by code, or by the words row-level security uses. Such a
// refusal is never a connection problem, and is never told as one.
inline bool is(const std::exception &error)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend
        && (backend->code() == QLatin1String("42501")
            || backend->message().contains(QLatin1String("row-level security"), Qt::CaseInsensitive));
}

// What a change refused this way says, wherever the app has no more telling sentence.
inline QString changeRefused()
{
    return QStringLiteral(u"You don’t have permission to change this.");
}

// What a new idea refused this way says, in place of a word about the connection.
inline QString ideaRefused()
{
    return QStringLiteral("Your role in this workspace doesn't let you add ideas.");
}

} // namespace PermissionRefusal
