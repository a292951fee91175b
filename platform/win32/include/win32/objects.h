// Object ids of WM_GETOBJECT that only this program's own windows answer, in its own process, on every
// platform. Windows' ids (OBJID_CLIENT, UiaRootObjectId and the others) are all 0 or below: these stay
// above them.
#pragma once

#include "win32/win32.h"

namespace win32 {

// The engine's view answers with the address of its semantics mirror (engine::SemanticsMirror), which
// it keeps until the window goes; 0 while it has no engine.
inline constexpr LONG kSemanticsMirrorObjectId = 0x51540001;

// Whether a WM_GETOBJECT's lparam asks for `id`: Windows hands the id over as a 32-bit value.
inline bool AsksForObject(LPARAM lparam, LONG id) { return static_cast<LONG>(static_cast<DWORD>(lparam)) == id; }

}  // namespace win32
