// Undo histories: the worked sequence, the bound of 20, the redo tail, and what
// happens without a manager.
#include <gtest/gtest.h>

#include <cmath>

#include "core/params/media_param.h"
#include "core/params/safe_ptr.h"
#include "tests/core/model_test_util.h"

namespace {

// A host that records a step for every change it is handed.
struct RecordingManager : UndoManager {
    int calls = 0;
    void OnUndoableChange(UndoCtrl* control, MediaControl*) override {
        ++calls;
        // The step stores the baseline from before the change, so the manager has to be called
        // while the history still holds the old value. Setting B over A must record A.
        control->RecordUndoStep();
    }
};

// Does nothing when told and is not attached anywhere. It merely serves as a non-null source,
// which is what marks a change as an edit to record.
struct EditorSource : MediaControl {
    void OnChanged(MediaControl*) override {}
};

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override { SetUndoManager(&manager); }
    // The manager is a member of the fixture and the registration is global, so it must be
    // withdrawn before the fixture dies. The tests below that expect no manager rely on this too.
    void TearDown() override { SetUndoManager(nullptr); }
    RecordingManager manager;
    EditorSource editor;
};

TEST_F(UndoTest, WorkedSequence) {
    MediaParamT<char> p('A');
    std::vector<std::string> journal;
    JournalControl o(&journal, "o");
    p.AddControl(&o);
    auto& u = p.Undo();
    auto history = [&] { return std::string(u.History().begin(), u.History().end()); };

    struct Row {
        const char* step;
        char baseline;
        const char* history;
        size_t cursor;
        char value;
        bool notifies;
    };
    // Undo swaps the baseline with the entry at the cursor and then moves the cursor on: baseline
    // C with BA at 0 becomes B with CA at 1. Redo steps the cursor back and swaps again. Entries
    // before the cursor are thus the redo part, and a new edit drops them before it puts the old
    // baseline in front.
    const Row rows[] = {
        {"B", 'B', "A", 0, 'B', true},     {"C", 'C', "BA", 0, 'C', true},
        {"undo", 'B', "CA", 1, 'B', true}, {"undo", 'A', "CB", 2, 'A', true},
        {"undo", 'A', "CB", 2, 'A', false},  // nothing left: nobody notified
        {"redo", 'B', "CA", 1, 'B', true}, {"redo", 'C', "BA", 0, 'C', true},
        {"undo", 'B', "CA", 1, 'B', true}, {"D", 'D', "BA", 0, 'D', true},  // the redo entry C is gone
    };
    for (const Row& r : rows) {
        const std::string step = r.step;
        // The journal grows across the rows, so each row compares its length with the one just
        // before its step.
        const size_t before = journal.size();
        if (step == "undo")
            u.Undo();
        else if (step == "redo")
            u.Redo();
        else
            p.Set(step[0], &editor);
        EXPECT_EQ(u.Baseline(), r.baseline) << step;
        EXPECT_EQ(history(), r.history) << step;
        EXPECT_EQ(u.Cursor(), r.cursor) << step;
        EXPECT_EQ(p.Get(), r.value) << step;
        EXPECT_EQ(journal.size(), before + (r.notifies ? 1 : 0)) << step;
    }
    // Undo and redo are their own source: the manager only saw the three edits.
    EXPECT_EQ(manager.calls, 3);
    p.RemoveControl(&o);
}

TEST_F(UndoTest, HistoryKeepsAtMostTwentyNewestFirst) {
    MediaParamT<int> p(0);
    // Each Set records the value it replaces, so 0 to 24 are offered in turn. The newest twenty
    // are 24 down to 5, and 0 to 4 have fallen off the end.
    for (int v = 1; v <= 25; ++v) p.Set(v, &editor);
    const auto& h = p.Undo().History();
    ASSERT_EQ(h.size(), UndoCtrl::kMaxSteps);
    EXPECT_EQ(h.front(), 24);
    EXPECT_EQ(h.back(), 5);
}

TEST_F(UndoTest, NewStepAfterTwoUndosDropsTheRedoEntries) {
    MediaParamT<int> p(0);
    for (int v = 1; v <= 4; ++v) p.Set(v, &editor);
    p.Undo().Undo();
    p.Undo().Undo();
    EXPECT_EQ(p.Get(), 2);
    // After two undos the history is 4, 3, 1, 0 with the cursor at 2. This edit drops 4 and 3,
    // puts the replaced 2 in front and leaves 2, 1, 0.
    p.Set(9, &editor);
    EXPECT_EQ(p.Undo().History(), (std::vector<int>{2, 1, 0}));
    p.Undo().Redo();  // cursor at the front: nothing to redo
    EXPECT_EQ(p.Get(), 9);
}

TEST_F(UndoTest, ChangesWithoutASourceOnlyMoveTheBaseline) {
    MediaParamT<int> p(0);
    // Without a source the history does not ask the manager, yet it still follows the value, so a
    // later edit would record 5 and not 0.
    p.Set(5);
    EXPECT_EQ(manager.calls, 0);
    EXPECT_TRUE(p.Undo().History().empty());
    EXPECT_EQ(p.Undo().Baseline(), 5);
}

TEST(Undo, NoManagerRecordsNothing) {
    EditorSource editor;
    MediaParamT<int> p(0);
    p.Set(1, &editor);
    EXPECT_TRUE(p.Undo().History().empty());
    // The history is empty and the baseline already equals the value, so there is nothing to
    // restore.
    p.Undo().Undo();
    EXPECT_EQ(p.Get(), 1);
}

TEST(Undo, NaNValueIsWrittenBackEvenWithNothingToSwap) {
    MediaParamT<float> p(1.0f);
    std::vector<std::string> journal;
    JournalControl o(&journal, "o");
    p.AddControl(&o);
    // Load leaves the baseline at 1.0 while the value is NaN. Undo finds no step, but it still
    // writes the baseline back, and because NaN differs from 1.0 the observer is told once.
    p.Load(std::nanf(""));
    p.Undo().Undo();
    EXPECT_EQ(p.Get(), 1.0f);
    EXPECT_EQ(journal.size(), 1u);
    p.RemoveControl(&o);
}

// A path: a parameter over a list of shared point handles.
struct FakePath : MediaParam {
    std::vector<QS_SafePtr<int>> points;
    // Returns a reference because the undo control swaps this very list; a returned copy would
    // leave the path unchanged.
    std::vector<QS_SafePtr<int>>& Points() { return points; }
};

TEST(UndoVectorCtrl, SwapsTheLiveListAndAlwaysNotifies) {
    FakePath path;
    UndoVectorCtrl<QS_SafePtr<int>, FakePath> undo;
    // The control needs its path before the first undo, and it is attached like any other
    // observer.
    undo.Bind(&path);
    path.AddControl(&undo);
    std::vector<std::string> journal;
    JournalControl o(&journal, "o");
    path.AddControl(&o);

    undo.Undo();  // empty history: still one notification
    EXPECT_EQ(journal.size(), 1u);

    path.points.push_back(QS_SafePtr<int>(new int(1)));
    // Recording has to come before OnChanged, which moves the baseline on to the one-point list.
    // The other order would record that list instead of the empty one.
    undo.RecordUndoStep();  // records the empty baseline
    undo.OnChanged(nullptr);
    const QS_SafePtr<int> shared = path.points[0];
    // The second point goes in without telling the control, so its baseline still has one point.
    // Undo puts the live list of two into the history, and that is why redo brings back two.
    path.points.push_back(QS_SafePtr<int>(new int(2)));
    undo.Undo();
    EXPECT_TRUE(path.points.empty());
    undo.Redo();
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_TRUE(path.points[0].SharesWith(shared));  // points are shared, not copied
    // One for the undo on an empty history, one for the undo and one for the redo. Adding points
    // directly and calling OnChanged by hand notify nobody.
    EXPECT_EQ(journal.size(), 3u);
    path.RemoveControl(&o);
    path.RemoveControl(&undo);
}

}  // namespace
