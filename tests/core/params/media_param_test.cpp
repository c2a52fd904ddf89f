// Observers: attach order, the source rule, the three value idioms, attachment and
// destruction in either order, the owner callbacks, and the two ownership handles.
#include <gtest/gtest.h>

#include <memory>

#include "core/params/com_holder.h"
#include "core/params/media_controls.h"
#include "core/params/media_param.h"
#include "core/params/safe_ptr.h"
#include "core/util/kzi_string.h"
#include "platform/win/guid.h"
#include "tests/core/model_test_util.h"

namespace {

using Journal = std::vector<std::string>;

TEST(MediaParam, NotifiesInAttachOrderAndSkipsTheSource) {
    Journal j;
    // A parameter holds its own history as control 0, so three attached observers give a count of
    // 4.
    MediaParamT<int> p(1);
    JournalControl a(&j, "a"), b(&j, "b"), c(&j, "c");
    p.AddControl(&a);
    p.AddControl(&b);
    p.AddControl(&c);
    ASSERT_EQ(p.ControlCount(), 4u);
    EXPECT_EQ(p.ControlAt(0), &p.Undo());  // the history always comes first

    // Passing b as the source leaves it out of the round. The history is not the source here, so
    // it is told as well and takes 2 as its new baseline.
    EXPECT_TRUE(p.Set(2, &b));
    EXPECT_EQ(j, (Journal{"a", "c"}));
    EXPECT_EQ(p.Undo().Baseline(), 2);

    j.clear();
    // A null source matches no control, so b hears this round too.
    p.NotifyChanged(nullptr);
    EXPECT_EQ(j, (Journal{"a", "b", "c"}));

    // The history as source is skipped too, so its baseline is left alone.
    j.clear();
    // Ref() writes the value directly and tells nobody. The history would pick 9 up as its
    // baseline in the next round, but that round names the history as source, so the baseline
    // stays 2.
    p.Ref() = 9;
    p.NotifyChanged(&p.Undo());
    EXPECT_EQ(j, (Journal{"a", "b", "c"}));
    EXPECT_EQ(p.Undo().Baseline(), 2);
    // The observers are declared after p and so die before it. Detaching them here leaves p's
    // destructor nobody to tell.
    p.RemoveControl(&a);
    p.RemoveControl(&b);
    p.RemoveControl(&c);
}

TEST(MediaParam, SetAssignAndLoadIdioms) {
    Journal j;
    MediaParamT<unsigned int> p(5u);
    JournalControl o(&j, "o");
    p.AddControl(&o);

    EXPECT_FALSE(p.Set(5u));  // equal: nobody notified, baseline stays
    EXPECT_TRUE(j.empty());

    p.Assign(7u);  // value and baseline, nobody notified
    EXPECT_EQ(p.Get(), 7u);
    EXPECT_EQ(p.Undo().Baseline(), 7u);
    EXPECT_TRUE(j.empty());

    // Value and baseline now differ, 8 against 7, and stay apart until something moves the
    // baseline.
    p.Load(8u);  // in place: the baseline does not move
    EXPECT_EQ(p.Get(), 8u);
    EXPECT_EQ(p.Undo().Baseline(), 7u);
    EXPECT_TRUE(j.empty());

    MediaParamT<unsigned int> other(3u);
    // The 3 replaces both the loaded 8 and the old baseline 7, which brings value and baseline
    // together again.
    p = other;  // assigning a parameter is the assign idiom
    EXPECT_EQ(p.Get(), 3u);
    EXPECT_EQ(p.Undo().Baseline(), 3u);
    EXPECT_TRUE(j.empty());
    p.RemoveControl(&o);
}

TEST(MediaParam, ValueKindsCompareByTheirOwnEquality) {
    MediaParamT<kzi_string> name(kzi_string(u"abc"));
    EXPECT_FALSE(name.Set(kzi_string(u"abc")));
    EXPECT_TRUE(name.Set(kzi_string(u"abd")));
    MediaParamT<std::vector<DWORD>> list(std::vector<DWORD>{1, 2});
    EXPECT_FALSE(list.Set({1, 2}));
    // The new list differs from {1, 2} just in length, and the next one has equal length but
    // another middle element. Both must count as changes, so neither the size nor the first
    // element is enough to compare.
    EXPECT_TRUE(list.Set({1, 2, 0}));
    EXPECT_TRUE(list.Set({1, 3, 0}));
    MediaParamT<GUID> id(GUID{});
    GUID other{};
    // The difference sits in the last byte of the GUID, so a comparison that stops early would
    // call the two equal.
    other.Data4[7] = 1;
    EXPECT_TRUE(id.Set(other));
    EXPECT_FALSE(id.Set(other));
}

TEST(MediaParam, NaNAlwaysCountsAsAChange) {
    Journal j;
    MediaParamT<float> p(std::numeric_limits<float>::quiet_NaN());
    JournalControl o(&j, "o");
    p.AddControl(&o);
    // NaN is unequal to itself, so Set cannot recognise the value it already holds. Setting NaN
    // again therefore notifies again.
    EXPECT_TRUE(p.Set(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(j.size(), 1u);
    p.RemoveControl(&o);
}

TEST(MediaParam, CopyKeepsOnlyTheValueAndItsOwnHistory) {
    Journal j;
    MediaParamT<int> p(4);
    JournalControl a(&j, "a"), b(&j, "b"), c(&j, "c");
    p.AddControl(&a);
    p.AddControl(&b);
    p.AddControl(&c);
    MediaParamT<int> copy(p);
    EXPECT_EQ(copy.Get(), 4);
    ASSERT_EQ(copy.ControlCount(), 1u);
    // The address matters as well as the count: a copied control list would hold p's history at
    // position 0, and the copy would then report its changes to the wrong object.
    EXPECT_EQ(copy.ControlAt(0), &copy.Undo());
    p.RemoveControl(&a);
    p.RemoveControl(&b);
    p.RemoveControl(&c);
}

// Counts each call and ignores the source, so the update made by Attach and the ones made by Set
// add up in one number.
struct Counting : MediaControlT<MediaParamT<int>> {
    int calls = 0;
    void OnChanged(MediaControl*) override { ++calls; }
};

TEST(MediaControlT, AttachUpdatesAtOnceAndMovesBetweenParameters) {
    MediaParamT<int> first(0), second(0);
    Counting c;
    // Attach itself calls OnChanged once, without any change of value. The count of 2 below is the
    // parameter's history plus this control.
    c.Attach(&first);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(first.ControlCount(), 2u);

    // Attaching elsewhere first leaves the old parameter, whose count falls from 2 to 1, and then
    // updates from the new one, which brings calls to 2.
    c.Attach(&second);
    EXPECT_EQ(c.calls, 2);
    EXPECT_EQ(first.ControlCount(), 1u);
    EXPECT_EQ(second.ControlCount(), 2u);

    first.Set(1);
    EXPECT_EQ(c.calls, 2);
    second.Set(1);
    EXPECT_EQ(c.calls, 3);
}

TEST(MediaControlT, ParameterDestroyedFirstIsForgotten) {
    // On the heap, so that the control outlives the parameter and its own end can be triggered by
    // hand afterwards.
    auto c = std::make_unique<Counting>();
    {
        MediaParamT<int> p(0);
        c->Attach(&p);
    }
    // The dying parameter told the control, which cleared its pointer. Without that, the control's
    // destructor would try to detach from freed memory.
    EXPECT_EQ(c->Param(), nullptr);
    c.reset();  // touches no freed parameter (the sanitizer run checks)
}

TEST(MediaControlT, ObserverDestroyedFirstLeavesTheList) {
    MediaParamT<int> p(0);
    {
        Counting c;
        c.Attach(&p);
        EXPECT_EQ(p.ControlCount(), 2u);
    }
    EXPECT_EQ(p.ControlCount(), 1u);
    p.Set(3);  // would call a dead observer otherwise
}

TEST(MediaParam, DestructionTellsTheObserversStillAttached) {
    Journal j;
    // Declared outside the block, because p's destructor calls its observers and they must still
    // be alive then. They are told in attach order.
    JournalControl a(&j, "a"), b(&j, "b");
    {
        MediaParamT<int> p(0);
        p.AddControl(&a);
        p.AddControl(&b);
    }
    EXPECT_EQ(j, (Journal{"a:gone", "b:gone"}));
}

// Carries both callback shapes: Rebuild is a plain member function without arguments, while
// OnValue is static and receives the owner and the new value.
struct Owner {
    int rebuilds = 0;
    unsigned int lastValue = 0;
    void Rebuild() { ++rebuilds; }
    static void OnValue(Owner* o, unsigned int v) { o->lastValue = v; }
};

TEST(SmartCalbackCtrl, CalledOnChangesOnlyNotWhenInstalled) {
    Owner owner;
    MediaParamT<unsigned int> p(1u);
    {
        // The control is attached to p for the length of this block. Its destructor detaches it,
        // which is why the later Set(3u) leaves rebuilds at 1.
        SmartCalbackCtrl<Owner> cb(&owner, &Owner::Rebuild, &p);
        EXPECT_EQ(owner.rebuilds, 0);
        p.Set(2u);
        EXPECT_EQ(owner.rebuilds, 1);
    }
    p.Set(3u);
    EXPECT_EQ(owner.rebuilds, 1);
    EXPECT_EQ(p.ControlCount(), 1u);
}

TEST(MediaControlList, FunctionControlsRunOnAttachAndGoWithTheList) {
    MediaParamT<unsigned int> p(6u);
    Owner owner;
    {
        // The false keeps ownership here: owner lives on the stack, and a list that deleted its
        // target would free memory that did not come from new.
        MediaControlList<Owner> list(&owner, false);
        list.AddFunCtrl<unsigned int>(p, &Owner::OnValue);
        // The function has run once at attach and delivered the current value 6, unlike
        // SmartCalbackCtrl, which waits for the first change.
        EXPECT_EQ(owner.lastValue, 6u);
        p.Set(9u);
        EXPECT_EQ(owner.lastValue, 9u);
        EXPECT_EQ(p.ControlCount(), 2u);
    }
    EXPECT_EQ(p.ControlCount(), 1u);
    p.Set(1u);
    EXPECT_EQ(owner.lastValue, 9u);

    // An owned target goes with the list (the sanitizer run sees a leak otherwise).
    MediaControlList<Owner> owning(new Owner, true);
    // p still holds the 1 set just above, so the call made at attach hands over 1. The list is
    // declared after p and therefore goes first.
    owning.AddFunCtrl<unsigned int>(p, &Owner::OnValue);
    EXPECT_EQ(owning.Target()->lastValue, 1u);
}

TEST(KZI_MediaFloat, NudgeStepsByOneOrDoesNothing) {
    Journal j;
    KZI_MediaFloat f(2.0f);
    JournalControl o(&j, "o");
    f.AddControl(&o);
    // Direction 0 adds one, 1 subtracts one and 2 leaves the value alone: 2 to 3, back to 2, then
    // no change. That makes two notifications for three calls.
    f.Nudge(0, nullptr);
    EXPECT_EQ(f.Get(), 3.0f);
    f.Nudge(1, nullptr);
    EXPECT_EQ(f.Get(), 2.0f);
    f.Nudge(2, nullptr);
    EXPECT_EQ(f.Get(), 2.0f);
    EXPECT_EQ(j.size(), 2u);
    f.RemoveControl(&o);
}

// The counter lives outside the object, so deaths can still be read once the object is gone.
struct Tracked {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() { ++*deaths_; }
    int* deaths_;
};

TEST(QS_SafePtr, SharesAndDestroysOnTheLastRelease) {
    int deaths = 0;
    QS_SafePtr<Tracked> empty;
    EXPECT_EQ(empty.UseCount(), 1);  // an empty handle still owns a block
    empty.Release();
    EXPECT_EQ(empty.get(), nullptr);

    QS_SafePtr<Tracked> a(new Tracked(&deaths));
    {
        QS_SafePtr<Tracked> b(a);
        EXPECT_EQ(a.UseCount(), 2);
        // a gives up its share while b keeps the object alive, so nothing is destroyed yet.
        a.Release();
        EXPECT_EQ(deaths, 0);
        a = a;  // self-assignment of a released handle changes nothing
        EXPECT_EQ(a.get(), nullptr);
        QS_SafePtr<Tracked> c(new Tracked(&deaths));
        // The second object had c as its sole holder, so it dies here and deaths becomes 1. The
        // first object is now held by b and c.
        c = b;  // drops its own object, shares b's
        EXPECT_EQ(deaths, 1);
        // The count must still be 2 after this: a self-assignment that dropped its share without
        // taking it back would show up as 1.
        c = c;
        EXPECT_EQ(b.UseCount(), 2);
    }
    // b and c have left the block, and the last of them destroyed the first object. The released a
    // adds nothing.
    EXPECT_EQ(deaths, 2);
}

// Starts with one reference, as a newly created COM object does. Release just counts down and
// deletes nothing, so the count can be read even at 0.
struct FakeInterface {
    int refs = 1;
    void AddRef() { ++refs; }
    void Release() { --refs; }
};

TEST(ComHolder, CopyAddsAReferenceAndDestructionReleases) {
    FakeInterface obj;
    {
        // The holder takes over the existing reference without adding one: a single copy brings
        // the count to 2, not 3.
        ComHolder<FakeInterface> h(&obj);
        {
            ComHolder<FakeInterface> copy(h);
            EXPECT_EQ(obj.refs, 2);
            // Both holders already point at obj, so the reference added and the one given back
            // must cancel out.
            copy = h;
            EXPECT_EQ(obj.refs, 2);
        }
        EXPECT_EQ(obj.refs, 1);
    }
    EXPECT_EQ(obj.refs, 0);
}

}  // namespace
