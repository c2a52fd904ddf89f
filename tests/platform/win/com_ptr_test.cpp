/*
 * Checks the reference counting of ComPtr with an object that counts its own deaths, through
 * copies, moves, Detach and reassignment.
 */
#include <gtest/gtest.h>

#include "platform/win/com.h"

namespace {

class Counted : public RefCounted<IUnknown> {
public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(ComPtr, HoldsOneReferenceAndReleasesOnce) {
    int deaths = 0;
    {
        // Attach takes over the reference the new object starts with, so the copy below makes two,
        // not three.
        auto a = ComPtr<Counted>::Attach(new Counted(&deaths));
        ComPtr<Counted> b = a;   // adds one
        EXPECT_EQ(a->RefCount(), 2u);
        b = b;                   // self-assignment changes nothing
        EXPECT_EQ(a->RefCount(), 2u);
        ComPtr<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->RefCount(), 2u);
        c = nullptr;
        EXPECT_EQ(a->RefCount(), 1u);
        // Detach hands the last reference to raw without releasing it.
        Counted* raw = a.Detach();
        EXPECT_EQ(raw->Release(), 0u);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(ComPtr, AssigningAddsTheNewReferenceBeforeReleasingTheOld) {
    int deaths = 0;
    auto a = ComPtr<Counted>::Attach(new Counted(&deaths));
    ComPtr<Counted> b(a.Get());
    a = ComPtr<Counted>::Attach(new Counted(&deaths));
    EXPECT_EQ(deaths, 0);
    // Drops the last reference to the first object, which b had kept alive.
    b = a;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(a->RefCount(), 2u);
}

}  // namespace
