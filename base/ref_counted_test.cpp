// Counted references, the implementation-object base and the id counter.
#include <gtest/gtest.h>

#include "base/cls_base.h"
#include "base/id_counter.h"
#include "base/ref_counted.h"

namespace {

struct Tracked : RefCountedObject {
    explicit Tracked(int& destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { ++destroyed_; }
    int& destroyed_;
};

TEST(RefCounted, LastReleaseDestroysOnce) {
    int destroyed = 0;
    auto* object = new Tracked(destroyed);
    EXPECT_EQ(object->refCount(), 0);
    object->incRefCount();
    {
        RefCountedPtr<Tracked> a(object);
        RefCountedPtr<Tracked> b = a;
        RefCountedPtr<Tracked> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(object->refCount(), 3);
    }
    EXPECT_EQ(destroyed, 0);
    object->decRefCount();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, ReleaseBelowOneDoesNothing) {
    int destroyed = 0;
    Tracked object(destroyed);  // never referenced: must not delete itself
    object.decRefCount();
    EXPECT_EQ(object.refCount(), 0);
    EXPECT_EQ(destroyed, 0);
}

TEST(ClsBaseDefaults, FreshObject) {
    RefCountedPtr<ClsBase> object(new ClsBase);
    EXPECT_TRUE(object->isValidClsBase());
    EXPECT_TRUE(object->lastMethodSuccess());
    EXPECT_EQ(object->heartbeatMs(), 0u);
    EXPECT_EQ(object->percentDoneScale(), 100u);
}

TEST(IdCounterTest, StartsAtOneAndSkipsZeroOnWrap) {
    od::IdCounter ids;
    EXPECT_EQ(ids.next(), 1u);
    EXPECT_EQ(ids.next(), 2u);
    ids.resetForTest(0xFFFFFFFFu);
    EXPECT_EQ(ids.next(), 0xFFFFFFFFu);
    EXPECT_EQ(ids.next(), 1u);
}

}  // namespace
