#pragma once

// A backend that lacks one table or procedure, as an older deployment does: a server of the
// test's own over the fixture's database, started with that object hidden, and a user signed in
// on it. Cards are made through the fixture's server, where nothing is hidden.

#include "SignedInBackend.h"
#include "tests/BackendClient/e2e/PrivateServer.h"

#include <memory>

struct HiddenObjectBackend
{
    Harness::PrivateServer server;
    SignedInBackend full;
    std::shared_ptr<OlvarSupabase> lacking;

    // Without an object nothing is hidden: a server of the test's own that it may stop and resume.
    HiddenObjectBackend(const QString &tag, const QString &object)
        : server(object.isEmpty() ? QStringList() : QStringList{QStringLiteral("--hide"), object})
        , full(tag)
    {
        if (!server.start())
            qFatal("the server without %s did not start", qPrintable(object));
        lacking = std::make_shared<OlvarSupabase>(SupabaseConfig{server.url, server.publishableKey, server.url},
                                                  std::make_shared<InMemoryAuthStorage>());
        await(lacking->client()->auth()->signInWithPassword(full.user.email, QStringLiteral("correct horse")));
    }
};
