#pragma once

// A signed-in user of the local backend whose stores reach it through a relay that the test can
// hold up or cut: the connection of a user on the move.

#include "tests/OlvarDataBackend/FlakyLink.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"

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
