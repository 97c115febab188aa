#pragma once

// Loads the TLS backend on a worker thread while the first window is being built. The first
// connection (the realtime socket as the session comes up) would otherwise load it, OpenSSL and
// all, on the thread that paints the window. Certificates are checked exactly as before: this
// only loads the backend and its default configuration earlier and elsewhere.
namespace TlsWarmUp {
void startBeside();
}
