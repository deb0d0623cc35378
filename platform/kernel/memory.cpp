// Global memory with 16-bit handles, lock counts and injected failures.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/kernel/kernel.h"

namespace {

// Blocks larger than this are refused, as the platform could never hand
// them out; it also keeps a size computed from bad input from exhausting
// the host.
constexpr DWORD kLargestBlock = 16u * 1024 * 1024;

struct Block {
    std::unique_ptr<BYTE[]> bytes;
    DWORD size = 0;
    unsigned locks = 0;
};

struct Heap {
    std::map<HGLOBAL, Block> blocks;
    HGLOBAL next = 1;
    unsigned calls = 0;
    unsigned failAt = 0;
    bool failAfter = false;
};

Heap& TheHeap() {
    static Heap heap;
    return heap;
}

// Counts an allocation call and tells whether an injected fault takes it.
bool InjectedFailure() {
    Heap& h = TheHeap();
    ++h.calls;
    if (h.failAt == 0) return false;
    return h.calls == h.failAt || (h.failAfter && h.calls > h.failAt);
}

std::unique_ptr<BYTE[]> NewBytes(DWORD size) {
    // One spare byte so that a zero-sized block still has an address.
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size + 1]);
}

HGLOBAL FreeHandle() {
    Heap& h = TheHeap();
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        HGLOBAL candidate = h.next;
        h.next = static_cast<HGLOBAL>(h.next == 0xFFFF ? 1 : h.next + 1);
        if (candidate != 0 && !h.blocks.count(candidate)) return candidate;
    }
    return 0;
}

Block* Find(HGLOBAL mem) {
    auto it = TheHeap().blocks.find(mem);
    return it == TheHeap().blocks.end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (InjectedFailure() || bytes > kLargestBlock) return 0;
    HGLOBAL handle = FreeHandle();
    if (handle == 0) return 0;
    Block block;
    block.bytes = NewBytes(bytes);
    if (!block.bytes) return 0;
    block.size = bytes;
    if (flags & GMEM_ZEROINIT) std::memset(block.bytes.get(), 0, bytes + 1);
    TheHeap().blocks[handle] = std::move(block);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags) {
    Block* block = Find(mem);
    if (block == nullptr || InjectedFailure() || bytes > kLargestBlock) return 0;
    std::unique_ptr<BYTE[]> moved = NewBytes(bytes);
    if (!moved) return 0;
    DWORD keep = bytes < block->size ? bytes : block->size;
    std::memcpy(moved.get(), block->bytes.get(), keep);
    if (flags & GMEM_ZEROINIT) std::memset(moved.get() + keep, 0, bytes + 1 - keep);
    block->bytes = std::move(moved);
    block->size = bytes;
    return mem;
}

void* GlobalLock(HGLOBAL mem) {
    Block* block = Find(mem);
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Block* block = Find(mem);
    if (block == nullptr || block->locks == 0) return FALSE;
    return --block->locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (TheHeap().blocks.erase(mem) == 0) return mem;
    return 0;
}

DWORD GlobalSize(HGLOBAL mem) {
    Block* block = Find(mem);
    return block == nullptr ? 0 : block->size;
}

void KernelFailAllocation(unsigned n, bool everyAfter) {
    Heap& h = TheHeap();
    h.calls = 0;
    h.failAt = n;
    h.failAfter = everyAfter;
}

void KernelResetMemoryFaults() { KernelFailAllocation(0, false); }

unsigned KernelLiveBlocks() { return static_cast<unsigned>(TheHeap().blocks.size()); }

unsigned KernelAllocationCalls() { return TheHeap().calls; }
