#pragma once

// A signed-in user of the local backend whose stores reach it through a relay that the test can
// hold up or cut: the connection of a user on the move.

#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"

#include "OlvarData/PendingOps/PendingOps.h"

#include <QUrl>

#include <chrono>
#include <memory>

struct RelayedBackend
{
    SignedInBackend backend;
    FlakyLink link{quint16(QUrl(BackendFixture::info().url).port())};
    // The user's handle through the relay.
    std::shared_ptr<OlvarSupabase> handle;

    // `timeout`: how long the user's requests wait for an answer before they are given up.
    explicit RelayedBackend(const QString &tag, std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : backend(tag)
        , handle(backend.through(link.url(), timeout))
    { }
};

// A relayed user whose offline queue is bound, as after a sign-in: the user whose changes the
// queue keeps and drains.
struct QueuedRelay : RelayedBackend
{
    explicit QueuedRelay(const QString &tag, std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : RelayedBackend(tag, timeout)
    {
        PendingOps::shared().bind(handle, backend.user.id);
    }
};
