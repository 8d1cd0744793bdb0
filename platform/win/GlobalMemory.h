#pragma once

// KERNEL32's global memory blocks, as the clipboard takes and gives its data. A handle names its
// block until GlobalFree; the address GlobalLock gives stays valid while the block lives.

#include "win/WinTypes.h"

#include <cstddef>

using HGLOBAL = HANDLE;
using SIZE_T = std::size_t;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null, ERROR_NOT_ENOUGH_MEMORY, when there is no room. A new block holds zeros whatever the flags.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Null for a handle that names no block.
LPVOID GlobalLock(HGLOBAL hMem);
// FALSE once the block is no longer locked (ERROR_SUCCESS as the last error), as the system says.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Null when freed; the handle itself when it named no block.
HGLOBAL GlobalFree(HGLOBAL hMem);
