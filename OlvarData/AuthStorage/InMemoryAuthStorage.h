#pragma once

#include "Platform/BackendClient/InMemorySessionStorage.h"

// A session that lives only as long as the process: for tests and tools that must not touch the
// user's keychain. The application itself never uses it.
using InMemoryAuthStorage = InMemorySessionStorage;
