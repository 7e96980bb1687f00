#pragma once
// The older engine behind the legacy import: its engine instance, its command entry and its piece model
// reached through the interfaces the import walks (piece/LegacyImport.h).

#include "piece/LegacyImport.h"

// The hooks that make the import read legacy pieces through the older engine.
LegacyEngineHooks legacyEngineAdapterHooks();
// Installs them (setLegacyEngineHooks); the composition runtime does so at start-up.
void installLegacyEngineHooks();
