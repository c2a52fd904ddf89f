// The matrix-code light without a device: its stored block in both versions, and the
// glyph rain: the spawn chances, the grid's size, drops that scroll whole columns or
// fall as heads, new drops, the glitch marks, the visited cells, and what a stored
// setting of any size costs.
#include <gtest/gtest.h>

#include <algorithm>

#include "background_fixtures.h"
#include "fuzz_seeds.h"
#include "backgrounds/matrix_code_light.h"
#include "platform/win/crt_rand.h"

using namespace bg_test;

namespace {

// Version 2 carries the glyph picture's link; version 1 keeps picture 40.
ByteBuilder MatrixBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_MatrixCodeLight", version).u32(12).u32(64).u32(30).i32(1).i32(1).i32(1).u32(0x0000FF00).u32(0x00FFFFFF)
        .u32(25);
    if (version > 1) b.wstr("glyphs.png").i64(44);
    PlainLight(b);
    return b;
}

GlyphRainGrid Grid(int width, int height, unsigned cell, int dropMode, unsigned glitches = 1, unsigned density = 20) {
    GlyphRainSettings s;
    s.cellSize = cell;
    s.dropMode = dropMode;
    s.glitchCount = glitches;
    s.density = density;
    s.glyphCount = 18;
    GlyphRainGrid g;
    g.Create(s, width, height);
    return g;
}

unsigned Glyph(GlyphRainGrid& g, int c, int r) { return g.Cell(c, r) & GlyphRainGrid::kGlyphMask; }

// The visits of a whole frame: every glyph's cell, ageing the dirty cells.
int VisitAll(GlyphRainGrid& g) {
    g.ResetCursor();
    GlyphQuad q;
    int n = 0;
    while (g.NextVisibleCell(q)) ++n;
    return n;
}

}  // namespace

TEST(MatrixCodeLightBlock, BothVersionsAndTheWriter) {
    size_t left = 1;
    auto light = ReadLight<QS_MatrixCodeLight>(MatrixBlock(2), &left);
    ASSERT_TRUE(light);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(light->cellSize.Get(), 12u);
    EXPECT_EQ(light->density.Get(), 64u);
    EXPECT_EQ(light->glitchCount.Get(), 30u);
    EXPECT_EQ(light->flashesOn.Get(), 1);
    EXPECT_EQ(light->backgroundMode.Get(), 1);
    EXPECT_EQ(light->dropMode.Get(), 1);
    EXPECT_EQ(light->glyphColor.Get(), 0x0000FF00u);
    EXPECT_FLOAT_EQ(light->transparency.Result(), 0.75f);
    EXPECT_EQ(light->glyphImage.Path(), W("glyphs.png"));
    const std::vector<BYTE> written = Written(*light);
    EXPECT_EQ(written, MatrixBlock(2).data());
    ExpectRewrittenByteForByte(*light);

    auto old = ReadLight<QS_MatrixCodeLight>(MatrixBlock(1), &left);
    ASSERT_TRUE(old);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(old->glyphImage.Stamp(), QS_MatrixCodeLight::kGlyphImageId);
    EXPECT_EQ(old->glyphImage.Path(), W("Parvenna.dll"));
    ExpectCutsFail<QS_MatrixCodeLight>(MatrixBlock(2));

    // A new light's settings.
    QS_MatrixCodeLight fresh;
    EXPECT_EQ(fresh.cellSize.Get(), 16u);
    EXPECT_EQ(fresh.density.Get(), 20u);
    EXPECT_EQ(fresh.glitchCount.Get(), 50u);
    EXPECT_EQ(fresh.dropMode.Get(), 2);
    EXPECT_FLOAT_EQ(fresh.transparency.Result(), 1.0f);
}

TEST(MatrixCodeLightBlock, FuzzSeedsAreTheFixturesAndReadWhole) {
    for (std::uint32_t version : {1u, 2u})
        ExpectFuzzSeed("matrix_code_v" + std::to_string(version), MatrixBlock(version));
}

TEST(GlyphRain, SpawnChanceFollowsTheDensity) {
    const std::pair<unsigned, int> cases[] = {{0, 85},  {9, 85},  {10, 60}, {19, 45}, {20, 25}, {34, 15}, {44, 10},
                                              {49, 8},  {54, 7},  {64, 5},  {65, 3},  {89, 2},  {90, 1},  {500, 1}};
    for (auto [density, n] : cases) EXPECT_EQ(GlyphRainGrid::SpawnChance(density), n) << density;
}

TEST(GlyphRain, TheGridCoversTheDocumentAndStaysBounded) {
    GlyphRainGrid g = Grid(1024, 768, 16, 2);
    EXPECT_EQ(g.Columns(), 65);
    EXPECT_EQ(g.Rows(), 49);
    // A document of ten thousand pixels a side in cells of one: the cells widen instead
    // of asking for a hundred million of them.
    GlyphRainGrid huge = Grid(10000, 10000, 1, 2, 0xFFFFFFFFu);
    EXPECT_LE(std::uint64_t(huge.Columns()) * std::uint64_t(huge.Rows()), GlyphRainGrid::kMaxCells);
    // A document of one cell: every step still draws from a half of at least one.
    GlyphRainGrid tiny = Grid(0, 0, 16, 2, 3, 100);
    tiny.flashes = 1;
    for (int i = 0; i < 50; ++i) {
        tiny.StepColumns(false);
        tiny.Spawn();
        VisitAll(tiny);
    }
    EXPECT_EQ(tiny.Columns(), 1);
}

TEST(GlyphRain, AScrollingColumnMovesDownAndItsTailFadesForAFrame) {
    GlyphRainGrid g = Grid(16, 16 * 5, 16, 0);   // one column of six rows
    crt_srand(1);
    auto& col = g.ColumnState(0);
    col = {2, 0, -1};   // two glyphs, no delay, scrolling
    // Steps that never wait (a step may draw a new delay, one time in ten).
    auto step = [&] {
        g.StepColumns(false);
        col.delay = 0;
    };
    step();
    VisitAll(g);
    step();
    VisitAll(g);
    const unsigned first = Glyph(g, 0, 1), second = Glyph(g, 0, 0);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    for (int s = 3; s <= 5; ++s) {
        step();   // erasers from here on: empty cells come in at the top
        EXPECT_EQ(Glyph(g, 0, s - 1), first) << s;
        EXPECT_EQ(Glyph(g, 0, s - 2), second) << s;
        // From the second eraser on, the cell the tail left keeps its glyph for one
        // frame, fading (at the first the top row was written empty outright).
        if (s > 3) {
            EXPECT_EQ(Glyph(g, 0, s - 3), second) << s;
            EXPECT_LT(g.Countdown(0, s - 3), 0) << s;
        }
        VisitAll(g);
        EXPECT_EQ(Glyph(g, 0, s - 3), 0u) << s;
    }
    for (int s = 0; s < 4; ++s) {
        step();
        VisitAll(g);
    }
    for (int r = 0; r < g.Rows(); ++r) EXPECT_EQ(Glyph(g, 0, r), 0u) << "the drop has run out at the bottom";
}

TEST(GlyphRain, AHeadFallsARowAStepLeavingBrightGlyphsBehind) {
    GlyphRainGrid g = Grid(16, 16 * 9, 16, 1);
    auto& col = g.ColumnState(0);
    col = {4, 0, 2};
    for (int step = 0; step < 4; ++step) {
        g.StepColumns(false);
        col.delay = 0;
        const int countdown = g.Countdown(0, 2 + step);
        EXPECT_NE(Glyph(g, 0, 2 + step), 0u) << step;
        EXPECT_GE(countdown, 1);
        EXPECT_LE(countdown, 2);
        VisitAll(g);
    }
    EXPECT_EQ(col.headRow, 6);
    for (int i = 0; i < 3; ++i) VisitAll(g);
    for (int r = 2; r < 6; ++r) {
        EXPECT_NE(Glyph(g, 0, r), 0u) << "the glyphs stay until an eraser passes";
        EXPECT_EQ(g.Countdown(0, r), 0) << "and are no longer bright";
    }
}

TEST(GlyphRain, NewDropsAreMostlyErasersOfBoundedLengthAndDelay) {
    GlyphRainGrid g = Grid(16 * 400, 16 * 30, 16, 0, 1, 100);   // 401 columns, 31 rows, a drop every time
    crt_srand(7);
    g.Spawn();
    int writers = 0;
    for (int c = 0; c < g.Columns(); ++c) {
        const GlyphRainGrid::Column& col = g.ColumnState(c);
        EXPECT_GE(col.delay, 0);
        EXPECT_LE(col.delay, 8);
        EXPECT_EQ(col.headRow, -1);
        if (col.remaining != 0) {
            ++writers;
            EXPECT_GE(col.remaining, 3);
            EXPECT_LE(col.remaining, g.Rows() + 2);
        }
    }
    EXPECT_GT(writers, 60);   // about a quarter of 401
    EXPECT_LT(writers, 150);
}

TEST(GlyphRain, GlitchMarksNumberOneFewerThanTheCount) {
    for (auto [count, most] : {std::pair{1u, 0}, std::pair{50u, 49}}) {
        GlyphRainGrid g = Grid(1024, 768, 16, 2, count);
        int marked = 0;
        for (int r = 0; r < g.Rows(); ++r)
            for (int c = 0; c < g.Columns(); ++c) marked += (g.Cell(c, r) & GlyphRainGrid::kGlitch) ? 1 : 0;
        EXPECT_LE(marked, most);
        if (count == 50) EXPECT_GT(marked, 40);
    }
}

TEST(GlyphRain, AVisitedCellIsPlacedShapedAndAged) {
    GlyphRainGrid g = Grid(160, 160, 16, 1);
    g.WriteCell(3, 4, 2);   // glyph 3 at column 4, row 2, bright for a frame or two
    GlyphQuad q;
    g.ResetCursor();
    ASSERT_TRUE(g.NextVisibleCell(q));
    EXPECT_FLOAT_EQ(q.x, 72.0f);
    EXPECT_FLOAT_EQ(q.y, 40.0f);
    EXPECT_EQ(q.state, 2);
    EXPECT_FLOAT_EQ(q.top, 2.0f / 18.0f);
    EXPECT_FLOAT_EQ(q.bottom, 3.0f / 18.0f);
    EXPECT_FALSE(g.NextVisibleCell(q));
    EXPECT_EQ(g.currentCount, 1);
    for (int i = 0; i < 3; ++i) VisitAll(g);
    g.ResetCursor();
    ASSERT_TRUE(g.NextVisibleCell(q));
    EXPECT_EQ(q.state, 1);

    // A glyph picture of more than 255 slices is cut into all of them; a glyph number past
    // 255 keeps its low byte in the cell.
    GlyphRainSettings tall;
    tall.glyphCount = 258;
    GlyphRainGrid t;
    t.Create(tall, 160, 160);
    t.WriteCell(3, 0, 0);
    t.WriteCell(257, 1, 0);
    t.ResetCursor();
    ASSERT_TRUE(t.NextVisibleCell(q));
    EXPECT_FLOAT_EQ(q.top, 2.0f / 258.0f);
    EXPECT_FLOAT_EQ(q.bottom, 3.0f / 258.0f);
    ASSERT_TRUE(t.NextVisibleCell(q));
    EXPECT_EQ(q.column, 1);
    EXPECT_FLOAT_EQ(q.bottom, 1.0f / 258.0f);
}

// The C runtime's sequence drawn in the order a scene shows it: a fresh grid's first
// step (still columns, each drawing whether its delay changes), the spawn of every free
// column (chance, length, delay, eraser or writer, head or scroll), the glitch roll; then
// the writers' glyphs of the next step. The expected columns are replayed draw by draw.
TEST(GlyphRain, TheFirstStepsDrawTheRuntimeSequenceInOrder) {
    for (unsigned seed : {1u, 5u, 12345u}) {
        SCOPED_TRACE(seed);
        GlyphRainGrid g = Grid(16 * 15, 16 * 9, 16, 2, 1, 100);   // 16 columns, 10 rows
        std::vector<GlyphRainGrid::Column> expected(size_t(g.Columns()), GlyphRainGrid::Column{});
        crt_srand(seed);
        for (auto& col : expected) {   // the first step: erasers at row 0, heads move on
            col.headRow = 1;
            if (crt_rand() % 10 == 0) {
                const int a = crt_rand() % 5;
                col.delay = a + crt_rand() % 5;
            }
        }
        for (auto& col : expected) {   // the spawn: a chance of 1 in 1, drawn all the same
            if (crt_rand() % 1 != 0) continue;
            col.remaining = crt_rand() % g.Rows() + 3;
            const int a = crt_rand() % 5;
            col.delay = a + crt_rand() % 5;
            if (crt_rand() % 4 != 0) col.remaining = 0;
            col.headRow = (crt_rand() & 1) ? crt_rand() % (g.Rows() / 2) : -1;
        }
        crt_rand();   // the glitch roll
        const int next = crt_rand();

        crt_srand(seed);
        g.StepColumns(false);
        g.Spawn();
        for (int c = 0; c < g.Columns(); ++c) {
            EXPECT_EQ(g.ColumnState(c).remaining, expected[size_t(c)].remaining) << c;
            EXPECT_EQ(g.ColumnState(c).delay, expected[size_t(c)].delay) << c;
            EXPECT_EQ(g.ColumnState(c).headRow, expected[size_t(c)].headRow) << c;
        }
        EXPECT_EQ(crt_rand(), next) << "as many draws as the replay";

        // The next step, with no column waiting: a writer draws its glyph, then (a head)
        // its bright frames, then every column its delay roll.
        for (int c = 0; c < g.Columns(); ++c) g.ColumnState(c).delay = expected[size_t(c)].delay = 0;
        crt_srand(seed + 1);
        std::vector<std::pair<unsigned, int>> glyphs(size_t(g.Columns()), {0u, 0});
        for (int c = 0; c < g.Columns(); ++c) {
            const GlyphRainGrid::Column& col = expected[size_t(c)];
            if (col.delay == 0 && col.remaining > 0) {
                const unsigned glyph = unsigned(crt_rand()) % g.glyphCount + 1;
                glyphs[size_t(c)] = {glyph, col.headRow >= 0 ? (crt_rand() & 1) + 1 : 0};
            }
            if (crt_rand() % 10 == 0) {
                crt_rand();
                crt_rand();
            }
        }
        const int after = crt_rand();
        ASSERT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [](const auto& p) { return p.first != 0; }));
        crt_srand(seed + 1);
        g.StepColumns(false);
        for (int c = 0; c < g.Columns(); ++c) {
            const GlyphRainGrid::Column& col = expected[size_t(c)];
            if (glyphs[size_t(c)].first == 0) continue;
            const int row = col.headRow >= 0 ? col.headRow : 0;
            EXPECT_EQ(Glyph(g, c, row), glyphs[size_t(c)].first) << c;
            EXPECT_EQ(g.Countdown(c, row), glyphs[size_t(c)].second) << c;
        }
        EXPECT_EQ(crt_rand(), after);
    }
}
