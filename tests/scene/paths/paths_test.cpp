/*
 * Checks how paths turn control points into positions: the polyline a SmartPath builds, the walker
 * that runs back and forth along it, and a SplinePath's samples and cursors. A path that is
 * walked, or whose cursor moves between points, gets its points first and RebuildCurve after them,
 * because the positions are read from the rebuilt curve. Coincident points, an empty path or a
 * huge distance have to end in finite values or a false result. The last test covers what a copied
 * path shares with its source.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/paths/smart_path.h"

namespace {

template <class Path>
void AddPoints(Path& path, std::initializer_list<D3DXVECTOR3> positions) {
    for (const auto& p : positions) path.AddPoint(DX_SmartPnt(p), nullptr);
}

bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

}  // namespace

TEST(Paths, SmoothedPolylineRunsThroughTheControlPoints) {
    SmartPath<DX_SmartPnt> line;
    line.smoothing.Load(1);
    AddPoints(line, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    line.RebuildCurve();
    ASSERT_EQ(line.Polyline().size(), 101u);
    EXPECT_TRUE(Near(line.Polyline().front(), {0, 0, 0}));
    EXPECT_TRUE(Near(line.Polyline()[50], {10, 0, 0}));
    EXPECT_TRUE(Near(line.Polyline().back(), {20, 0, 0}));
    for (const auto& p : line.Polyline()) EXPECT_NEAR(p.y, 0, 1e-5);

    SmartPath<DX_SmartPnt> bend;
    bend.smoothing.Load(1);
    AddPoints(bend, {{0, 0, 5}, {10, 10, 5}, {20, 0, 5}, {30, -10, 5}});
    bend.RebuildCurve();
    // The second of four knots lies a third of the way along, at 33.3 of the 100 steps. Index 33
    // falls just short of it, hence the wide tolerance.
    EXPECT_TRUE(Near(bend.Polyline()[33], {10, 10, 0}, 0.8f));  // the spline passes the knots, flat in z
    EXPECT_TRUE(Near(bend.Polyline().back(), {30, -10, 0}));
}

TEST(Paths, WithoutSmoothingOrWithTwoPointsThePolylineIsThePoints) {
    for (int smoothing : {0, 1}) {
        SmartPath<DX_SmartPnt> line;
        line.smoothing.Load(smoothing);
        AddPoints(line, {{0, 0, 1}, {5, 5, 2}});
        line.RebuildCurve();
        ASSERT_EQ(line.Polyline().size(), 2u);
        EXPECT_EQ(line.Polyline()[1], (D3DXVECTOR3{5, 5, 2}));
    }
}

TEST(Paths, WalkerTurnsAtBothEnds) {
    SmartPath<DX_SmartPnt> line;
    AddPoints(line, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    line.RebuildCurve();
    // (distance added before the call, x reached)
    const std::pair<float, float> steps[] = {{5, 5}, {10, 15}, {10, 15}, {10, 5}, {10, 5}, {2, 7}};
    D3DXVECTOR3 p;
    // The added distances sum to 5, 15, 25, 35, 45 and 47 on a path 20 long. At 25 the walker has
    // turned at the far end and stands at 20 - 5 = 15; at 45 it has turned again at the start and
    // stands at 5.
    for (const auto& [add, x] : steps) {
        line.walkDistance += add;
        line.WalkPosition(&p);
        EXPECT_NEAR(p.x, x, 1e-4) << "after adding " << add;
    }
}

TEST(Paths, WalkerOnCoincidentPointsOrAHugeDistanceReturnsAtOnce) {
    SmartPath<DX_SmartPnt> still;
    AddPoints(still, {{3, 4, 0}, {3, 4, 0}, {3, 4, 0}});
    still.RebuildCurve();
    // This path has length zero, so no number of turns uses up the 100; the walker has to stop at
    // the shared point.
    still.walkDistance = 100;
    D3DXVECTOR3 p{};
    still.WalkPosition(&p);
    EXPECT_EQ(p, (D3DXVECTOR3{3, 4, 0}));

    SmartPath<DX_SmartPnt> line;
    AddPoints(line, {{0, 0, 0}, {10, 0, 0}});
    line.RebuildCurve();
    // Neighbouring floats near 1e12 lie 65536 apart, so taking off the length of 10 in a loop
    // would leave the value unchanged and never end. Only a position somewhere on the path can be
    // expected.
    line.walkDistance = 1e12f;
    line.WalkPosition(&p);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 10);
}

TEST(Paths, SplineAddPointSetsOneThirdHandles) {
    SplinePath path;
    AddPoints(path, {{0, 0, 0}, {10, 0, 0}});
    // Handles are offsets from their own point, 0.33 of the way to the neighbour: 3.3 for a gap of
    // 10. An exact third, 3.333, would fail the tolerance.
    EXPECT_TRUE(Near(path.Point(1)->handleIn.Get(), {-3.3f, 0, 0}));
    EXPECT_TRUE(Near(path.Point(0)->handleOut.Get(), {3.3f, 0, 0}));
    EXPECT_EQ(path.Point(0)->handleIn.Get(), (D3DXVECTOR3{0, 0, 0}));
}

TEST(Paths, SamplingSharesJointsAndAccumulatesLengths) {
    SplinePath path;
    AddPoints(path, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const auto samples = path.Sample(20, false);
    // Two segments of 20 steps share the joint, which gives 2 * 20 + 1 samples. A sample's length
    // runs to the next one, so the last has none and the total stands in the one before it.
    ASSERT_EQ(samples.size(), 41u);
    EXPECT_EQ(samples.back().length, 0);
    EXPECT_EQ(samples.back().cumulative, 0);
    EXPECT_FLOAT_EQ(samples[samples.size() - 2].cumulative, path.TotalLength());
    EXPECT_NEAR(std::sqrt(samples[7].direction.x * samples[7].direction.x +
                          samples[7].direction.y * samples[7].direction.y), 1.0, 1e-5);

    const auto reversed = path.Sample(20, true);
    ASSERT_EQ(reversed.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(Near(samples[i].position, reversed[samples.size() - 1 - i].position, 1e-3f)) << i;
}

TEST(Paths, CursorSeeksAndSteps) {
    SplinePath path;
    AddPoints(path, {{0, 0, 0}, {100, 0, 0}});
    path.RebuildCurve();
    PathCursor cursor = path.MakeCursor();
    D3DXVECTOR3 pos, vec;
    EXPECT_TRUE(cursor.SeekOffset(50, 0, &pos, &vec));
    EXPECT_NEAR(pos.x, 50, 0.5);
    EXPECT_TRUE(cursor.SeekOffset(50, 2, &pos, &vec));
    EXPECT_NEAR(pos.y, -2, 1e-4);  // the offset lies to the right of the direction on screen
    EXPECT_FALSE(cursor.SeekOffset(path.TotalLength() + 1, 0, &pos, &vec));
    // A seek past the end returns false but still fills in the position, held at the last point.
    EXPECT_TRUE(Near(pos, {100, 0, 0}, 1e-3f));
    EXPECT_FALSE(cursor.SeekOffset(-1, 0, &pos, &vec));

    PathCursor walker = path.MakeCursor();
    float d = 12.0f;
    int crossings = 0;
    while (walker.Step(&d, &pos, &vec)) ++crossings;
    EXPECT_GT(crossings, 0);
    EXPECT_NEAR(pos.x, 12.0f, 0.5f);
    EXPECT_EQ(walker.CountCrossings(0), 0);
}

TEST(Paths, CursorOnCoincidentSamplesGivesNoNaN) {
    SplinePath path;
    AddPoints(path, {{5, 5, 0}});
    path.AddPoint(DX_SmartPnt(D3DXVECTOR3{5, 5, 0}), nullptr);
    // With equal points and zero handles all samples fall on one spot. Each piece then has length
    // zero, and normalising its direction without a check would divide by zero.
    path.Point(0)->handleOut.Load({0, 0, 0});
    path.Point(1)->handleIn.Load({0, 0, 0});
    path.RebuildCurve();
    PathCursor cursor = path.MakeCursor();
    D3DXVECTOR3 pos, vec;
    float d = 0;
    cursor.Step(&d, &pos, &vec);
    cursor.AdvanceOffset(0, 1, &pos, &vec);
    cursor.SeekOffset(0, 1, &pos, &vec);
    for (float v : {pos.x, pos.y, pos.z, vec.x, vec.y, vec.z}) EXPECT_FALSE(std::isnan(v));

    SplinePath none;
    PathCursor onNothing = none.MakeCursor();
    EXPECT_FALSE(onNothing.Locate(1, &pos, &vec));
    EXPECT_EQ(onNothing.CountCrossings(5), 0);
}

TEST(Paths, CopiedPathSharesPointsAndHasItsOwnUndo) {
    SplinePath a;
    AddPoints(a, {{0, 0, 0}, {1, 1, 0}});
    SplinePath b = a;
    EXPECT_EQ(b.PointCount(), 2);
    // The copy holds the same point objects in a list of its own: removing an entry from b leaves
    // a's count alone, while a change made inside a shared point would show in both.
    EXPECT_EQ(b.Point(0), a.Point(0));
    b.RemovePoint(0, nullptr);
    EXPECT_EQ(a.PointCount(), 2);
    b.Undo().RecordUndoStep();
    EXPECT_EQ(b.Undo().History().size(), 1u);
    EXPECT_TRUE(a.Undo().History().empty());
}
