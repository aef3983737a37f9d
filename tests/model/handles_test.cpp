/*
 * Objects derived from THandleObject are named by handles, and the shared registry turns a handle
 * back into a pointer or into nullptr. These tests follow a handle from the first request, which
 * registers the object, through copying and assignment to destruction, after which it must resolve
 * to nothing.
 */
#include "model/handles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace model;

namespace {

struct Item : THandleObject {
    int value = 0;
};
struct Other : THandleObject {};

TEST(Handles, ResolveLiveObjectsAndNothingForStaleOrZero)
{
    auto a = std::make_unique<Item>();
    Item b;
    EXPECT_NE(a->Handle(), kNoHandle);
    EXPECT_NE(a->Handle(), b.Handle());
    EXPECT_EQ(Handles().Resolve(a->Handle()), a.get());
    EXPECT_EQ(Handles().ResolveAs<Item>(b.Handle()), &b);
    EXPECT_EQ(Handles().ResolveAs<Other>(b.Handle()), nullptr);
    EXPECT_EQ(Handles().Resolve(kNoHandle), nullptr);

    // The handle is saved first, because the object cannot be asked once it is destroyed.
    const THandle stale = a->Handle();
    a.reset();
    EXPECT_EQ(Handles().Resolve(stale), nullptr);
    // A later object never takes over a freed handle.
    Item c;
    EXPECT_NE(c.Handle(), stale);
    EXPECT_EQ(Handles().Resolve(stale), nullptr);
}

TEST(Handles, AnObjectEntersTheRegistryOnlyOnceItsHandleIsAskedFor)
{
    // The registry is shared by the whole process, so the test compares with the count at its
    // start instead of assuming zero.
    const int before = Handles().Count();
    {
        std::vector<Item> many(1000);
        EXPECT_EQ(Handles().Count(), before) << "no reference named them";
        const THandle asked = many[7].Handle();
        EXPECT_EQ(many[7].Handle(), asked);
        EXPECT_EQ(Handles().Count(), before + 1);
        EXPECT_EQ(Handles().Resolve(asked), &many[7]);
    }
    EXPECT_EQ(Handles().Count(), before);
}

TEST(Handles, CopyGetsItsOwnHandleAndAssignmentKeepsIt)
{
    Item a;
    a.value = 5;
    Item copy(a);
    EXPECT_NE(copy.Handle(), a.Handle());
    EXPECT_EQ(Handles().Resolve(copy.Handle()), &copy);
    const THandle kept = a.Handle();
    a = copy;
    EXPECT_EQ(a.Handle(), kept);
    EXPECT_EQ(Handles().Resolve(kept), &a);
}

} // namespace
