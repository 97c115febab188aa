#pragma once

#include <QString>

// Proof key for the code exchange: the verifier stays on this device, the challenge goes with
// the request that later yields a code.
namespace Pkce {

// 64 characters of the URL-safe alphabet, from the system's random source.
QString makeVerifier();
// The S256 challenge of a verifier: base64url(SHA-256(verifier)) without padding.
QString challenge(const QString &verifier);

} // namespace Pkce
