// Priority queues: key order with equal keys first in first out, a fixed
// room that only SizePQ grows, allocation failures and leaks.
#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

// Checks the priority queue calls for ordering, capacity, failed allocation and handle lifetime.
// Small cases use hand-computed orders, while the randomized ones compare the queue with a stable
// sort or a multimap fed the same elements. Drain empties a queue and cross-checks MinPQ against
// ExtractPQ on the way. The fixture notes the live queue and kernel block counts in SetUp and
// compares them in TearDown, so a test has to delete each queue it creates.
class QueuesTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        blocksBefore_ = KernelLiveBlocks();
        queuesBefore_ = GdiLiveQueues();
    }
    void TearDown() override {
        // Both counts are compared before the base fixture's TearDown runs, so its cleanup cannot
        // affect them.
        EXPECT_EQ(GdiLiveQueues(), queuesBefore_) << "a queue was left alive";
        EXPECT_EQ(KernelLiveBlocks(), blocksBefore_) << "a queue's memory leaked";
        DriverTest::TearDown();
    }
    // Takes every element out, checking that MinPQ announces each one.
    static std::vector<int16_t> Drain(HPQ q) {
        std::vector<int16_t> tags;
        for (;;) {
            int16_t min = MinPQ(q);
            int16_t tag = ExtractPQ(q);
            EXPECT_EQ(tag, min);
            // The test comes after the comparison, so the empty queue's -1 is checked on MinPQ as
            // well. Since -1 ends the loop, it cannot serve as a tag in these tests.
            if (tag == -1) break;
            tags.push_back(tag);
        }
        return tags;
    }
    unsigned blocksBefore_ = 0;
    unsigned queuesBefore_ = 0;
};

// Tags in the order a stable sort by key gives: equal keys in insertion order.
std::vector<int16_t> Reference(const std::vector<std::pair<int16_t, int16_t>>& tagKey) {
    std::vector<std::pair<int16_t, int16_t>> sorted = tagKey;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<int16_t> tags;
    for (const auto& e : sorted) tags.push_back(e.first);
    return tags;
}

TEST_F(QueuesTest, ExtractsInKeyOrderAndEqualKeysFirstInFirstOut) {
    struct Case {
        const char* name;
        int lo, hi;  // keys drawn from [lo, hi]
        int count;
    };
    const Case cases[] = {
        {"whole signed range", -32768, 32767, 500},
        {"few keys, many ties", -2, 2, 300},
        {"all equal", 7, 7, 100},
        {"negative rows", -40, -1, 200},
    };
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The room equals the number of inserts, so the queue is filled to its last place.
        HPQ q = CreatePQ(static_cast<int16_t>(c.count));
        ASSERT_NE(q, 0);
        std::uniform_int_distribution<int> keys(c.lo, c.hi);
        std::vector<std::pair<int16_t, int16_t>> inserted;
        for (int i = 0; i < c.count; ++i) {
            auto key = static_cast<int16_t>(keys(random));
            auto tag = static_cast<int16_t>(i * 16);  // text-buffer offsets
            ASSERT_NE(InsertPQ(q, tag, key), -1);
            inserted.emplace_back(tag, key);
        }
        EXPECT_EQ(Drain(q), Reference(inserted));
        EXPECT_EQ(MinPQ(q), -1);
        EXPECT_EQ(ExtractPQ(q), -1);
        EXPECT_EQ(DeletePQ(q), 1);
    }
}

TEST_F(QueuesTest, InterleavedInsertsAndExtractsFollowAReference) {
    // A multimap keeps equal keys in insertion order, as the queue must.
    std::multimap<int16_t, int16_t> reference;
    HPQ q = CreatePQ(64);
    ASSERT_NE(q, 0);
    std::mt19937 random(777);
    std::uniform_int_distribution<int> keys(0, 9);
    std::uniform_int_distribution<int> action(0, 2);
    int16_t nextTag = 0;
    for (int step = 0; step < 5000; ++step) {
        // Two of the three action values ask for an insert, so the queue tends to fill. At 64
        // elements the step turns into an extract, because a further insert would be refused.
        if (action(random) != 0 && reference.size() < 64) {
            auto key = static_cast<int16_t>(keys(random));
            ASSERT_NE(InsertPQ(q, nextTag, key), -1);
            reference.emplace(key, nextTag);
            // The mask wraps 32767 to 0 and keeps tags from turning negative, where -1 would look
            // like an empty queue.
            nextTag = static_cast<int16_t>((nextTag + 1) & 0x7FFF);
        } else {
            int16_t expected = reference.empty() ? -1 : reference.begin()->second;
            ASSERT_EQ(MinPQ(q), expected) << "step " << step;
            ASSERT_EQ(ExtractPQ(q), expected) << "step " << step;
            if (!reference.empty()) reference.erase(reference.begin());
        }
    }
    EXPECT_EQ(DeletePQ(q), 1);
}

TEST_F(QueuesTest, FullQueueRefusesUntilSizePQGrowsIt) {
    HPQ q = CreatePQ(4);
    ASSERT_NE(q, 0);
    // Tags 0 to 3 get keys 10, 9, 8 and 7, so the element inserted last, tag 3, is the minimum.
    for (int16_t i = 0; i < 4; ++i) ASSERT_NE(InsertPQ(q, i, static_cast<int16_t>(10 - i)), -1);
    EXPECT_EQ(InsertPQ(q, 99, -5), -1);
    EXPECT_EQ(MinPQ(q), 3) << "the refused element went in";

    EXPECT_EQ(SizePQ(q, 0), 4);  // no growth asked: the room
    EXPECT_EQ(SizePQ(q, -3), 4);
    EXPECT_EQ(SizePQ(q, 32), 36);
    // The elements survive the block's move; the room is there now.
    EXPECT_NE(InsertPQ(q, 99, -5), -1);
    // Five of the 36 places are taken, and i from 5 to 35 fills the remaining 31.
    for (int16_t i = 5; i < 36; ++i) ASSERT_NE(InsertPQ(q, static_cast<int16_t>(100 + i), 50), -1);
    EXPECT_EQ(InsertPQ(q, 1000, 0), -1);

    // Key order is -5 for tag 99, then 7, 8, 9 and 10 for tags 3 down to 0. The tags that share
    // key 50 follow in insertion order.
    std::vector<int16_t> expected = {99, 3, 2, 1, 0};
    for (int16_t i = 5; i < 36; ++i) expected.push_back(static_cast<int16_t>(100 + i));
    EXPECT_EQ(Drain(q), expected);
    EXPECT_EQ(DeletePQ(q), 1);
}

TEST_F(QueuesTest, AllocationFailuresLeaveQueuesAsTheyWere) {
    // Creation fails cleanly.
    KernelFailAllocation(1);
    EXPECT_EQ(CreatePQ(32), 0);
    EXPECT_EQ(GdiLiveQueues(), queuesBefore_);
    EXPECT_EQ(KernelLiveBlocks(), blocksBefore_);
    KernelResetMemoryFaults();
    EXPECT_EQ(CreatePQ(0), 0);
    EXPECT_EQ(CreatePQ(-1), 0);

    // Growth fails: the queue keeps its elements and its room.
    HPQ q = CreatePQ(2);
    ASSERT_NE(q, 0);
    ASSERT_NE(InsertPQ(q, 20, 2), -1);
    ASSERT_NE(InsertPQ(q, 10, 1), -1);
    KernelFailAllocation(1);
    EXPECT_EQ(SizePQ(q, 32), -1);
    EXPECT_EQ(InsertPQ(q, 30, 0), -1);
    EXPECT_EQ(SizePQ(q, 0), 2);
    KernelResetMemoryFaults();
    EXPECT_EQ(SizePQ(q, 32), 34);
    EXPECT_NE(InsertPQ(q, 30, 0), -1);
    // The keys are 0, 1 and 2 for tags 30, 10 and 20.
    EXPECT_EQ(Drain(q), (std::vector<int16_t>{30, 10, 20}));
    EXPECT_EQ(DeletePQ(q), 1);

    // The room is a 16-bit count.
    HPQ big = CreatePQ(0x7FFF);
    ASSERT_NE(big, 0);
    // 0x7FFF is the largest signed 16-bit value, so growing by even one place has to be refused
    // and leave the room unchanged.
    EXPECT_EQ(SizePQ(big, 1), -1);
    EXPECT_EQ(SizePQ(big, 0), 0x7FFF);
    EXPECT_EQ(DeletePQ(big), 1);
}

TEST_F(QueuesTest, HandlesAreDistinctAndDeadOnesAreRefused) {
    HPQ a = CreatePQ(8);
    HPQ b = CreatePQ(8);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(GdiLiveQueues(), queuesBefore_ + 2);
    ASSERT_NE(InsertPQ(a, 1, 5), -1);
    ASSERT_NE(InsertPQ(b, 2, 3), -1);
    EXPECT_EQ(MinPQ(a), 1);
    EXPECT_EQ(MinPQ(b), 2);

    EXPECT_EQ(DeletePQ(a), 1);
    EXPECT_EQ(GdiLiveQueues(), queuesBefore_ + 1);
    // A handle deleted a moment ago and the null handle must be refused alike by all five calls,
    // while queue b keeps its element.
    for (HPQ dead : {a, HPQ{0}}) {
        SCOPED_TRACE(dead);
        EXPECT_EQ(InsertPQ(dead, 1, 1), -1);
        EXPECT_EQ(SizePQ(dead, 32), -1);
        EXPECT_EQ(MinPQ(dead), -1);
        EXPECT_EQ(ExtractPQ(dead), -1);
        EXPECT_EQ(DeletePQ(dead), -1);
    }
    EXPECT_EQ(ExtractPQ(b), 2);
    EXPECT_EQ(DeletePQ(b), 1);
}

}  // namespace
