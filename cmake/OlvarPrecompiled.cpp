// The unit that builds a test folder's precompiled headers; it has nothing of its own.
