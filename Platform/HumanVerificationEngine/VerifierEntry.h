#pragma once

#include "Platform/HumanVerification/HumanVerifier.h"
#include "Platform/HumanVerification/TurnstilePage.h"

// The one symbol the program looks up after opening the engine's library: a new verifier for
// `page`, owned by the caller.
extern "C" Q_DECL_EXPORT HumanVerifier *olvarMakeHumanVerifier(const TurnstilePage *page);

// Its name and type, for the program's side.
inline constexpr char olvarMakeHumanVerifierName[] = "olvarMakeHumanVerifier";
using OlvarMakeHumanVerifier = HumanVerifier *(*)(const TurnstilePage *);
