// Global memory blocks: zeroed, sized, locked and freed by handle; a handle that names no block
// (never given, or freed) is refused rather than followed.

#include "win/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, BlocksAreZeroedSizedLockedAndFreedByHandle)
{
    for (SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{4096}}) {
        const HGLOBAL block = GlobalAlloc(GHND, size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(GlobalSize(block), size);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr) << size;
        for (SIZE_T i = 0; i < size; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
        if (size)
            std::memset(bytes, 'x', size);
        // Locked twice, unlocked twice: the second says it is no longer locked.
        EXPECT_EQ(GlobalLock(block), bytes);
        EXPECT_TRUE(GlobalUnlock(block));
        EXPECT_FALSE(GlobalUnlock(block));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(GlobalFree(block), nullptr);
        // Gone: the handle names nothing any more.
        EXPECT_EQ(GlobalLock(block), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalSize(block), 0u);
        EXPECT_EQ(GlobalFree(block), block);
    }
    int notABlock = 0;
    EXPECT_EQ(GlobalLock(&notABlock), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(-1)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

} // namespace
