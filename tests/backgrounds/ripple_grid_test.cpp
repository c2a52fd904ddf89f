// The ripple grid without a device: its resolution, the strip's indices, a drop, the
// simulation as a ring spreading from the drop, and the refracted vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "backgrounds/ripple_grid.h"
#include "platform/win/crt_rand.h"

namespace {

TEST(RippleGrid, ResolutionFromDensityAndAspect) {
    const struct {
        const char* name;
        float d, w, h, k;
        unsigned columns, rows;
    } cases[] = {
        {"four_by_three", 1, 40, 30, 1, 128, 96},
        // 384 x 384 would pass 65536 vertices: the columns give way.
        {"square_dense", 3, 30, 30, 1, 170, 384},
        {"row_factor", 1, 40, 30, 1.5f, 128, 144},
        // 16:9 as the water ring makes it: 30 / (9 / 16) wide. The rows are what the ratio
        // gives, not one pair fewer for a quotient a hair below 72.
        {"sixteen_by_nine", 1, 30.0f / (9.0f / 16.0f), 30, 1, 128, 72},
        // A very wide picture would give no interior row for a drop: at least four.
        {"very_wide", 1, 3000, 30, 1, 128, 4},
        {"very_tall", 1, 1, 30000, 1, 4, 16384},
        // Sizes the picture could not give: a square surface, density 1.
        {"no_size", 0, 0, 0, 0, 128, 128},
    };
    for (const auto& c : cases) {
        RippleGrid grid;
        grid.Resize(c.d, c.w, c.h, c.k);
        EXPECT_EQ(grid.Columns(), c.columns) << c.name;
        EXPECT_EQ(grid.Rows(), c.rows) << c.name;
        EXPECT_EQ(grid.VertexCount(), grid.Columns() * grid.Rows()) << c.name;
        EXPECT_LE(grid.VertexCount(), 65536u) << c.name;
        EXPECT_EQ(grid.IndexCount(), 2 * grid.VertexCount()) << c.name;
        EXPECT_EQ(grid.Columns() % 2, 0u) << c.name;
        EXPECT_EQ(grid.Rows() % 2, 0u) << c.name;
    }
}

// One strip winding inwards ring by ring: 4 x 4 is two rings of 24 and 8 indices; every
// index lies in the grid, and consecutive pairs are vertical neighbours or turn a corner.
TEST(RippleGrid, StripWindsInwardsRingByRing) {
    const std::vector<WORD> four = RippleGrid::StripIndices(4, 4);
    const std::vector<WORD> expected = {0,  4,  1,  5, 2, 6, 3, 7, 7, 6, 11, 10, 15, 14, 14, 10,
                                        13, 9,  12, 8, 8, 9, 4, 5, 5, 9, 6,  10, 10, 9,  9,  5};
    EXPECT_EQ(four, expected);
    for (const auto& [c, r] : {std::pair{128u, 96u}, std::pair{170u, 384u}, std::pair{6u, 20u}}) {
        const std::vector<WORD> s = RippleGrid::StripIndices(c, r);
        ASSERT_EQ(s.size(), 2u * c * r);
        for (WORD i : s) ASSERT_LT(i, c * r);
        // Every vertex is reached.
        std::vector<bool> seen(c * r);
        for (WORD i : s) seen[i] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << c << " x " << r;
    }
}

TEST(RippleGrid, DropLowersTheVelocityAroundARandomInteriorVertex) {
    RippleGrid grid;
    grid.Resize(1, 40, 30, 1);
    crt_srand(7);
    const int column = crt_rand() % 126 + 1, row = crt_rand() % 94 + 1;
    crt_srand(7);
    grid.AddDrop();
    EXPECT_FLOAT_EQ(grid.VelocityAt(row, column), -0.125f);
    EXPECT_FLOAT_EQ(grid.VelocityAt(row - 1, column), -0.0625f);
    EXPECT_FLOAT_EQ(grid.VelocityAt(row, column + 1), -0.0625f);
    EXPECT_FLOAT_EQ(grid.VelocityAt(row + 1, column + 1), -0.03125f);
    EXPECT_FLOAT_EQ(grid.VelocityAt(row - 1, column - 1), -0.03125f);
    EXPECT_FLOAT_EQ(grid.VelocityAt(row, column + 2), 0.0f);
    EXPECT_FLOAT_EQ(grid.HeightAt(row, column), 0.0f);
    // The smallest grid still has an interior vertex for every drop: each drop's nine
    // cells (-0.5 in all) land inside it.
    RippleGrid small;
    small.Resize(1, 3000, 30, 1);
    ASSERT_EQ(small.Rows(), 4u);
    for (int i = 0; i < 200; ++i) small.AddDrop();
    double sum = 0;
    for (unsigned r = 0; r < small.Rows(); ++r)
        for (unsigned c = 0; c < small.Columns(); ++c) sum += small.VelocityAt(r, c);
    EXPECT_NEAR(sum, -100.0, 1e-3);
}

// After a drop the trough leaves it as a ring: at 2, 5 and 10 steps (8, 20 and 40
// passes) the lowest height along the drop's row lies further out each time, the same in
// the four directions, while the surface stays level on average.
TEST(RippleGrid, ADropSpreadsAsARing) {
    // A seed whose drop lands well clear of the edges.
    unsigned seed = 1, row = 0, column = 0;
    for (;; ++seed) {
        crt_srand(seed);
        column = unsigned(crt_rand() % 126 + 1);
        row = unsigned(crt_rand() % 94 + 1);
        if (column > 40 && column < 88 && row > 35 && row < 61) break;
    }
    RippleGrid grid;
    grid.Resize(1, 40, 30, 1);   // 128 x 96
    crt_srand(seed);
    grid.AddDrop();
    ASSERT_FLOAT_EQ(grid.VelocityAt(row, column), -0.125f);
    const float eye[3] = {0, 120, 0};
    grid.Step(eye);
    // Four passes in, the drop's own vertex is the lowest.
    EXPECT_LT(grid.HeightAt(row, column), grid.HeightAt(row, column + 1));
    EXPECT_LT(grid.HeightAt(row, column), grid.HeightAt(row + 1, column));

    auto troughDistance = [&] {
        int best = 0;
        float lowest = 1e9f;
        for (int d = 0; d < 34; ++d) {
            const float h = grid.HeightAt(row, column + unsigned(d));
            if (h < lowest) lowest = h, best = d;
        }
        return best;
    };
    int previous = -1;
    int step = 1;
    for (int until : {2, 5, 10}) {
        for (; step < until; ++step) grid.Step(eye);
        const int d = troughDistance();
        EXPECT_GT(d, previous) << "after " << until << " steps";
        previous = d;
        const float right = grid.HeightAt(row, column + unsigned(d));
        EXPECT_LT(right, 0.0f);
        EXPECT_NEAR(grid.HeightAt(row, column - unsigned(d)), right, 1e-5f);
        EXPECT_NEAR(grid.HeightAt(row + unsigned(d), column), right, 1e-5f);
        EXPECT_NEAR(grid.HeightAt(row - unsigned(d), column), right, 1e-5f);
    }
    EXPECT_GT(previous, 2);
    double sum = 0;
    for (unsigned r = 0; r < grid.Rows(); ++r)
        for (unsigned c = 0; c < grid.Columns(); ++c) sum += grid.HeightAt(r, c);
    EXPECT_NEAR(sum / grid.VertexCount(), 0.0, 1e-5);
}

// Damped waves die down; the edges stay flat.
TEST(RippleGrid, DampedWavesDieDown) {
    RippleGrid grid;
    grid.Resize(0.25f, 30, 30, 1);   // 32 x 32
    grid.damping = 0.999f;
    grid.timeStep = 3.0f;   // the largest the water ring hands over
    crt_srand(5);
    for (int i = 0; i < 5; ++i) grid.AddDrop();
    const float eye[3] = {0, 120, 0};
    auto peak = [&] {
        float m = 0;
        for (unsigned r = 0; r < grid.Rows(); ++r)
            for (unsigned c = 0; c < grid.Columns(); ++c) m = std::max(m, std::fabs(grid.HeightAt(r, c)));
        return m;
    };
    for (int i = 0; i < 50; ++i) grid.Step(eye);
    const float early = peak();
    for (int i = 0; i < 2000; ++i) grid.Step(eye);
    EXPECT_TRUE(std::isfinite(peak()));
    EXPECT_LT(peak(), early);
}

// A flat surface seen from straight above: normal up, looking along it (table entry
// 255: alpha 0), the refracted ray straight down, so the centre vertex reads the
// picture's centre; the table's first colour is alpha 253.
TEST(RippleGrid, FlatSurfaceFromAboveReadsStraightDown) {
    const RippleGrid::RefractionEntry* table = RippleGrid::SharedRefractionTable();
    EXPECT_EQ(table[0].color, 0xFD000000u);
    EXPECT_EQ(table[214].color >> 24, ((41u * 41u * 41u) >> 16) & 0xFF);
    EXPECT_EQ(table[215].color, 0u);
    EXPECT_EQ(table[255].color, 0u);
    EXPECT_NEAR(table[0].b, -1.0f / 1.333f, 1e-5);
    EXPECT_NEAR(table[128].a, 1.333f * std::cos(std::asin(std::sin(std::acos(0.5f)) / 1.333f)) - 0.5f, 1e-5);

    RippleGrid grid;
    grid.Resize(1.0f / 128 * 5, 40, 40, 1);   // 4 x 4 is the smallest; 5 gives 4
    const float eye[3] = {0, 120, 0};
    grid.Step(eye);
    const std::vector<RippleVertex>& v = grid.Vertices();
    ASSERT_EQ(v.size(), grid.VertexCount());
    for (const RippleVertex& p : v) {
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        EXPECT_FLOAT_EQ(p.ny, 1.0f);
        EXPECT_TRUE(std::isfinite(p.u) && std::isfinite(p.v));
    }
    // Corner vertex (-20, 0, -20) seen from (0, 120, 0): the ray goes on outwards under
    // the surface, so the corner reads beyond its own place (u 0.005 without the bend).
    EXPECT_FLOAT_EQ(v[0].x, -20.0f);
    EXPECT_LT(v[0].u, 0.005f);
    EXPECT_LT(v[0].v, 0.005f);
    // An even grid has no vertex at the centre: its middle pair reads symmetrically
    // about u = 0.5, looked at along the normal.
    RippleGrid wide;
    wide.Resize(1, 40, 30, 1);
    wide.Step(eye);
    const auto& w = wide.Vertices();
    const unsigned mid = 48 * 128;
    EXPECT_NEAR(w[mid + 63].u + w[mid + 64].u, 1.0f, 1e-5);
    EXPECT_EQ(w[mid + 63].color, 0u);   // looked at almost along the normal
}

// Far out on a very wide surface the refracted ray misses the round bottom: the
// coordinates stay finite.
TEST(RippleGrid, VeryWideSurfaceStaysFinite) {
    RippleGrid grid;
    grid.Resize(1, 400, 30, 1);
    const float eye[3] = {0, 120, 0};
    grid.AddDrop();
    for (int i = 0; i < 3; ++i) grid.Step(eye);
    for (const RippleVertex& p : grid.Vertices()) ASSERT_TRUE(std::isfinite(p.u) && std::isfinite(p.v));
}

}  // namespace
