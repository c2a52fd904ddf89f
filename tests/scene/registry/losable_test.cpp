// Losable objects and two documents: each object stays with the document it registered
// with, whichever document is current when it goes, and a document that goes first
// leaves its objects nothing to reach.
#include <gtest/gtest.h>

#include <memory>

#include "scene/document/doc_res_manager.h"
#include "scene/registry/losable.h"

namespace {

class CountingLosable : public KZI_LosableObj {
public:
    void OnLostDevice() override { ++lost; }
    void OnResetDevice() override { ++reset; }
    ~CountingLosable() = default;
    int lost = 0, reset = 0;
};

// Restores the thread's current document at the end of a test.
class LosableTwoDocuments : public ::testing::Test {
protected:
    void TearDown() override { DocResManagerSlot::Set(previous_); }

private:
    KZI_DocResManager* previous_ = DocResManagerSlot::Get();
};

TEST_F(LosableTwoDocuments, AnObjectLeavesTheDocumentItJoinedWhicheverIsCurrent) {
    QS_DocResManager first, second;
    DocResManagerSlot::Set(&first);
    auto early = std::make_unique<CountingLosable>();
    DocResManagerSlot::Set(&second);
    auto late = std::make_unique<CountingLosable>();
    EXPECT_EQ(first.Losables().count(early->Key()), 1u);
    EXPECT_EQ(second.Losables().count(late->Key()), 1u);

    // Each destroyed while the other document is current.
    const FileLinkKey earlyKey = early->Key();
    early.reset();
    EXPECT_EQ(first.Losables().count(earlyKey), 0u);
    EXPECT_EQ(second.Losables().size(), 1u);
    DocResManagerSlot::Set(&first);
    const FileLinkKey lateKey = late->Key();
    late.reset();
    EXPECT_EQ(second.Losables().count(lateKey), 0u);
    EXPECT_TRUE(first.Losables().empty());

    // Neither document reaches an object that is gone.
    first.LoseDeviceObjects();
    second.ResetDeviceObjects();

    // With no document current an object still leaves its own.
    DocResManagerSlot::Set(&second);
    auto third = std::make_unique<CountingLosable>();
    DocResManagerSlot::Set(nullptr);
    third.reset();
    EXPECT_TRUE(second.Losables().empty());
}

TEST_F(LosableTwoDocuments, ADocumentThatGoesFirstLetsItsObjectsGo) {
    auto first = std::make_unique<QS_DocResManager>();
    QS_DocResManager second;
    DocResManagerSlot::Set(first.get());
    CountingLosable survivor;
    EXPECT_EQ(first->Losables().count(survivor.Key()), 1u);
    first.reset();   // told of the loss on its way out
    EXPECT_EQ(survivor.lost, 1);

    // Destroyed later, with another document current: it reaches neither.
    DocResManagerSlot::Set(&second);
    CountingLosable other;
    {
        CountingLosable copy(survivor);   // a copy joins the current document under a key of its own
        EXPECT_NE(copy.Key(), survivor.Key());
        EXPECT_EQ(second.Losables().size(), 2u);
    }
    EXPECT_EQ(second.Losables().size(), 1u);
    second.LoseDeviceObjects();
    EXPECT_EQ(survivor.lost, 1);
    EXPECT_EQ(other.lost, 1);
}

}  // namespace
