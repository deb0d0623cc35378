// Global memory: GlobalReAlloc moves every block it resizes, keeping its
// bytes, so that a pointer kept across the call is caught as stale.
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "tests/support/bytes.h"
#include "tests/support/test_support.h"

namespace {

// A moveable block holding bytes.
HGLOBAL BlockOf(const std::string& bytes, UINT flags = GMEM_MOVEABLE) {
    HGLOBAL block = GlobalAlloc(flags, static_cast<DWORD>(bytes.size()));
    if (block == 0) return 0;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The block's address and its first size bytes.
std::string Contents(HGLOBAL block, DWORD size, const void** address) {
    const void* at = GlobalLock(block);
    *address = at;
    std::string bytes(static_cast<const char*>(at), size);
    GlobalUnlock(block);
    return bytes;
}

TEST_F(DriverTest, GlobalReAllocAlwaysMovesTheBlockAndKeepsItsBytes) {
    struct Case {
        const char* what;
        DWORD from, to;
        UINT flags;
    };
    const Case cases[] = {
        {"grown", 100, 300, GMEM_MOVEABLE},
        {"grown with zeros", 100, 300, GMEM_MOVEABLE | GMEM_ZEROINIT},
        {"shrunk", 300, 100, GMEM_MOVEABLE},
        {"the same size", 256, 256, GMEM_MOVEABLE},
        {"from nothing", 0, 16, GMEM_MOVEABLE | GMEM_ZEROINIT},
        {"to nothing", 16, 0, GMEM_MOVEABLE},
    };
    const unsigned blocks = KernelLiveBlocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Pattern(c.from, 5);
        HGLOBAL block = BlockOf(before);
        ASSERT_NE(block, 0);
        // The old address stays taken while the new block is made, so an
        // address that repeats is a block that did not move.
        const void* old = nullptr;
        Contents(block, c.from, &old);
        ASSERT_EQ(GlobalReAlloc(block, c.to, c.flags), block);
        EXPECT_EQ(GlobalSize(block), c.to);
        const void* now = nullptr;
        const std::string after = Contents(block, c.to, &now);
        EXPECT_NE(now, old);
        const DWORD kept = c.from < c.to ? c.from : c.to;
        EXPECT_EQ(Hex(after.substr(0, kept)), Hex(before.substr(0, kept)));
        if (c.flags & GMEM_ZEROINIT) {
            EXPECT_EQ(after.substr(kept), std::string(c.to - kept, '\0'));
        }
        EXPECT_EQ(GlobalFree(block), 0);
    }
    EXPECT_EQ(KernelLiveBlocks(), blocks);
}

TEST_F(DriverTest, AGlobalReAllocThatFailsLeavesTheBlockWhereItWas) {
    const std::string bytes = Pattern(64, 2);
    HGLOBAL block = BlockOf(bytes);
    ASSERT_NE(block, 0);
    const void* old = nullptr;
    Contents(block, 64, &old);
    KernelFailAllocation(1);
    EXPECT_EQ(GlobalReAlloc(block, 128, GMEM_MOVEABLE), 0);
    EXPECT_EQ(GlobalSize(block), 64u);
    const void* now = nullptr;
    EXPECT_EQ(Contents(block, 64, &now), bytes);
    EXPECT_EQ(now, old);
    // Too large a size, or no block at all, is refused the same way.
    EXPECT_EQ(GlobalReAlloc(block, 16u * 1024 * 1024 + 1, GMEM_MOVEABLE), 0);
    EXPECT_EQ(GlobalSize(block), 64u);
    EXPECT_EQ(GlobalReAlloc(0, 16, GMEM_MOVEABLE), 0);
    EXPECT_EQ(GlobalFree(block), 0);
}

}  // namespace
