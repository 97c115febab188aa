#include "Platform/HumanVerificationEngine/VerifierEntry.h"

#include "Platform/HumanVerificationEngine/TurnstileSolver.h"

HumanVerifier *olvarMakeHumanVerifier(const TurnstilePage *page)
{
    return new TurnstileSolver(*page);
}
