#include "win/GlobalMemory.h"

#include "win/HandleSet.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace {

struct GlobalBlock {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

win::detail::HandleSet<GlobalBlock>& blocks()
{
    static win::detail::HandleSet<GlobalBlock> set;
    return set;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T dwBytes)
{
    std::unique_ptr<GlobalBlock> block;
    try {
        block = std::make_unique<GlobalBlock>();
        // Room for one byte at least, so that a locked block of size 0 still has an address.
        block->bytes.reserve(std::max<SIZE_T>(dwBytes, 1));
        block->bytes.resize(dwBytes);
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    blocks().add(block.get());
    return block.release();
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalBlock* block = blocks().find(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalBlock* block = blocks().find(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks > 0)
        --block->locks;
    if (block->locks == 0)
        SetLastError(ERROR_SUCCESS);
    return block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    const GlobalBlock* block = blocks().find(hMem);
    if (!block)
        SetLastError(ERROR_INVALID_HANDLE);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    GlobalBlock* block = blocks().take(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    delete block;
    return nullptr;
}
