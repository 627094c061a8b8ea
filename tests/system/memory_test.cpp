// Memory objects and the sub-allocation heap over them.
#include <gtest/gtest.h>

#include <cstring>

#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

// Exercises DosAllocMem and the DosSub calls that hand out blocks from inside a memory object. The
// fixture gives each of its tests a fresh 10200-byte object whose heap covers only the first 10100
// bytes, which leaves 100 bytes to grow into. Teardown detaches the heap before it frees the
// object. The last test uses no fixture, as it needs an object without a heap.
class SubHeapTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DosAllocMem(&object_, 10200, PAG_READ | PAG_WRITE), NO_ERROR);
        ASSERT_EQ(DosSubSetMem(object_, DOSSUB_INIT | DOSSUB_SPARSE_OBJ, 10100), NO_ERROR);
    }
    void TearDown() override {
        DosSubUnsetMem(object_);
        EXPECT_EQ(DosFreeMem(object_), NO_ERROR);
        // A fault still armed here would otherwise hit an allocation in a later test.
        pmtest::ClearFaults();
    }
    bool Inside(void* p, ULONG cb) const {
        auto* b = static_cast<char*>(object_);
        auto* q = static_cast<char*>(p);
        // The bound is the initial heap size, not the object's 10200, so a block reaching into the
        // spare bytes fails. It doesn't follow a DOSSUB_GROW.
        return q >= b && q + cb <= b + 10100;
    }
    PVOID object_ = nullptr;
};

TEST_F(SubHeapTest, BlocksStayInsideTheHeapAndApart) {
    PVOID a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(DosSubAllocMem(object_, &a, 10000), NO_ERROR);
    EXPECT_TRUE(Inside(a, 10000));
    // Overwriting the whole block would upset the calls below if the heap kept its records inside
    // it.
    std::memset(a, 0xAB, 10000);
    EXPECT_NE(DosSubAllocMem(object_, &b, 200), NO_ERROR);  // 100 bytes left
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(DosSubAllocMem(object_, &b, 90), NO_ERROR);
    EXPECT_TRUE(Inside(b, 90));
    EXPECT_GE(static_cast<char*>(b), static_cast<char*>(a) + 10000);

    ASSERT_EQ(DosSubFreeMem(object_, a, 10000), NO_ERROR);
    EXPECT_NE(DosSubFreeMem(object_, a, 10000), NO_ERROR) << "freed twice";
    ASSERT_EQ(DosSubAllocMem(object_, &c, 10000), NO_ERROR);
    // With b still held, only the gap left by a can take 10000 bytes.
    EXPECT_EQ(c, a);
    EXPECT_EQ(DosSubFreeMem(object_, c, 10000), NO_ERROR);
    EXPECT_EQ(DosSubFreeMem(object_, b, 90), NO_ERROR);
}

TEST_F(SubHeapTest, RequestsBeyondTheHeapGiveAnErrorAndNoBlock) {
    // One byte too many, the object's size instead of the heap's, and a value that wraps in 32
    // bits as soon as anything is added.
    const ULONG sizes[] = {10101, 10200, 0xFFFFFFFFu};
    for (ULONG cb : sizes) {
        // Starting from a non-null value proves that the failing call itself clears the pointer.
        PVOID p = reinterpret_cast<PVOID>(1);
        EXPECT_NE(DosSubAllocMem(object_, &p, cb), NO_ERROR) << cb;
        EXPECT_EQ(p, nullptr) << cb;
    }
    PVOID all = nullptr;
    // The full size is still available, so the refused requests took nothing.
    EXPECT_EQ(DosSubAllocMem(object_, &all, 10100), NO_ERROR);
}

TEST_F(SubHeapTest, GrowingTheHeapMakesRoom) {
    PVOID a = nullptr, b = nullptr;
    ASSERT_EQ(DosSubAllocMem(object_, &a, 10000), NO_ERROR);
    EXPECT_NE(DosSubAllocMem(object_, &b, 160), NO_ERROR);
    // Free space goes from 100 to 200 bytes, enough for the 160 refused before.
    EXPECT_EQ(DosSubSetMem(object_, DOSSUB_GROW, 10200), NO_ERROR);
    EXPECT_EQ(DosSubAllocMem(object_, &b, 160), NO_ERROR);
    EXPECT_NE(DosSubSetMem(object_, DOSSUB_GROW, 10300), NO_ERROR) << "larger than the object";
}

TEST_F(SubHeapTest, InjectedFaultsGiveNoMemory) {
    pmtest::InjectFault(pmtest::Fault::SubAllocMem);
    PVOID p = reinterpret_cast<PVOID>(1);
    EXPECT_NE(DosSubAllocMem(object_, &p, 100), NO_ERROR);
    EXPECT_EQ(p, nullptr);
    // The fault is used up by one call, so the same request now succeeds.
    EXPECT_EQ(DosSubAllocMem(object_, &p, 100), NO_ERROR);

    pmtest::InjectFault(pmtest::Fault::AllocMem);
    PVOID q = reinterpret_cast<PVOID>(1);
    EXPECT_NE(DosAllocMem(&q, 100, PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(q, nullptr);
}

TEST(MemoryTest, MisusedCallsAreRefused) {
    int local = 0;
    PVOID p = nullptr;
    EXPECT_NE(DosAllocMem(&p, 0, PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_NE(DosAllocMem(&p, 100, PAG_COMMIT), NO_ERROR) << "no access flag";
    EXPECT_NE(DosFreeMem(&local), NO_ERROR);
    EXPECT_NE(DosSubSetMem(&local, DOSSUB_INIT, 8), NO_ERROR);
    ASSERT_EQ(DosAllocMem(&p, 100, PAG_READ | PAG_WRITE), NO_ERROR);
    PVOID block = nullptr;
    EXPECT_NE(DosSubAllocMem(p, &block, 8), NO_ERROR) << "no heap yet";
    EXPECT_NE(DosSubSetMem(p, 0, 100), NO_ERROR) << "attaching to no heap";
    EXPECT_NE(DosSubUnsetMem(p), NO_ERROR);
    EXPECT_EQ(DosFlatToSel(p), p);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
}

}  // namespace
