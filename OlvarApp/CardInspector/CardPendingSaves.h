#pragma once

#include "OlvarData/CardDraft/CardDraftEditor.h"

// The card drafts' way into the application's pending-save registry.
PendingSaveHooks cardPendingSaveHooks();
