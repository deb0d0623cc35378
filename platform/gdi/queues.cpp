// Priority queues of (tag, key) elements: a binary min-heap in a movable
// global block, so that allocation faults and leaks show in the KERNEL
// stand-in's counts.
//
// Elements with equal keys leave in the order they were inserted: each
// carries an insertion number that breaks ties. The text queue relies on
// it to keep the runs of one row in the order they were queued.
#include <map>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

struct Element {
    int16_t tag;
    int16_t key;
    uint32_t reserved;
    uint64_t order;  // insertion number; 64 bits never wrap in practice
};
static_assert(sizeof(Element) == 16);

// The block starts with this header; the heap's elements follow it.
struct Header {
    int16_t room;
    int16_t count;
    uint32_t reserved;
    uint64_t nextOrder;
};
static_assert(sizeof(Header) == 16);

constexpr int16_t kLargestRoom = 0x7FFF;

DWORD BlockBytes(int32_t room) {
    return static_cast<DWORD>(sizeof(Header) + static_cast<size_t>(room) * sizeof(Element));
}

struct Queues {
    std::map<HPQ, HGLOBAL> blocks;
    HPQ next = 1;
};

Queues& TheQueues() {
    static Queues queues;
    return queues;
}

HPQ FreeHandle() {
    Queues& q = TheQueues();
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        HPQ candidate = q.next;
        q.next = static_cast<HPQ>(q.next == 0xFFFF ? 1 : q.next + 1);
        if (candidate != 0 && !q.blocks.count(candidate)) return candidate;
    }
    return 0;
}

HGLOBAL BlockOf(HPQ queue) {
    auto it = TheQueues().blocks.find(queue);
    return it == TheQueues().blocks.end() ? 0 : it->second;
}

// The queue's block, locked for the life of the object.
class Locked {
public:
    explicit Locked(HPQ queue) : mem_(BlockOf(queue)) {
        if (mem_ != 0) base_ = static_cast<BYTE*>(GlobalLock(mem_));
    }
    ~Locked() {
        if (base_ != nullptr) GlobalUnlock(mem_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool ok() const { return base_ != nullptr; }
    Header& header() { return *reinterpret_cast<Header*>(base_); }
    Element* heap() { return reinterpret_cast<Element*>(base_ + sizeof(Header)); }

private:
    HGLOBAL mem_;
    BYTE* base_ = nullptr;
};

bool Before(const Element& a, const Element& b) {
    return a.key < b.key || (a.key == b.key && a.order < b.order);
}

void SiftUp(Element* heap, int i) {
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!Before(heap[i], heap[parent])) break;
        std::swap(heap[i], heap[parent]);
        i = parent;
    }
}

void SiftDown(Element* heap, int count, int i) {
    for (;;) {
        int smallest = i;
        int left = 2 * i + 1;
        int right = left + 1;
        if (left < count && Before(heap[left], heap[smallest])) smallest = left;
        if (right < count && Before(heap[right], heap[smallest])) smallest = right;
        if (smallest == i) return;
        std::swap(heap[i], heap[smallest]);
        i = smallest;
    }
}

}  // namespace

HPQ CreatePQ(int16_t size) {
    if (size <= 0) return 0;
    HPQ queue = FreeHandle();
    if (queue == 0) return 0;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BlockBytes(size));
    if (mem == 0) return 0;
    TheQueues().blocks[queue] = mem;
    Locked q(queue);
    if (!q.ok()) {
        TheQueues().blocks.erase(queue);
        GlobalFree(mem);
        return 0;
    }
    q.header().room = size;
    q.header().count = 0;
    q.header().nextOrder = 0;
    return queue;
}

// Returns the number of elements after the insertion, never -1.
int16_t InsertPQ(HPQ queue, int16_t tag, int16_t key) {
    Locked q(queue);
    if (!q.ok()) return -1;
    Header& h = q.header();
    if (h.count >= h.room) return -1;
    Element* heap = q.heap();
    heap[h.count] = Element{tag, key, 0, h.nextOrder++};
    SiftUp(heap, h.count);
    return ++h.count;
}

int16_t SizePQ(HPQ queue, int16_t grow) {
    HGLOBAL mem = BlockOf(queue);
    int16_t room;
    {
        Locked q(queue);
        if (!q.ok()) return -1;
        room = q.header().room;
    }
    if (grow <= 0) return room;
    int32_t wanted = int32_t{room} + grow;
    if (wanted > kLargestRoom) return -1;
    // A failed reallocation leaves the block, and so the queue, as it was.
    if (GlobalReAlloc(mem, BlockBytes(wanted), GMEM_MOVEABLE | GMEM_ZEROINIT) == 0) return -1;
    Locked q(queue);
    if (!q.ok()) return -1;
    q.header().room = static_cast<int16_t>(wanted);
    return q.header().room;
}

int16_t MinPQ(HPQ queue) {
    Locked q(queue);
    if (!q.ok() || q.header().count == 0) return -1;
    return q.heap()[0].tag;
}

int16_t ExtractPQ(HPQ queue) {
    Locked q(queue);
    if (!q.ok() || q.header().count == 0) return -1;
    Header& h = q.header();
    Element* heap = q.heap();
    int16_t tag = heap[0].tag;
    --h.count;
    if (h.count > 0) {
        heap[0] = heap[h.count];
        SiftDown(heap, h.count, 0);
    } else {
        h.nextOrder = 0;  // an empty queue starts its numbering again
    }
    return tag;
}

int16_t DeletePQ(HPQ queue) {
    HGLOBAL mem = BlockOf(queue);
    if (mem == 0) return -1;
    TheQueues().blocks.erase(queue);
    GlobalFree(mem);
    return 1;
}

unsigned GdiLiveQueues() { return static_cast<unsigned>(TheQueues().blocks.size()); }
