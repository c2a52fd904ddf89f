/*
 * Runs a grid of falling glyphs in which each 32-bit cell packs a glyph number in its low byte, a
 * signed countdown in the next byte and two flags above them. Create must come first, because it
 * sizes the cells and the column states. StepColumns and Spawn then change the columns, and
 * WriteCell puts their glyphs into the grid. NextVisibleCell turns the cells into quads and ages
 * them on the same walk, so reading a frame out also advances its fades. ResetCursor has to come
 * before each new walk.
 */
#include "backgrounds/glyph_rain.h"

#include <algorithm>
#include <cmath>

#include "platform/win/crt_rand.h"

void GlyphRainGrid::Create(const GlyphRainSettings& s, int documentWidth, int documentHeight) {
    const std::int64_t width = std::max(documentWidth, 0), height = std::max(documentHeight, 0);
    // Zero becomes 1 so that the divisions below are defined. A cell size of 1 on 1920 x 1080
    // gives 1921 x 1081 places, too many; 2 still does, and 4 fits with 481 x 271.
    unsigned cell = std::max(s.cellSize, 1u);
    while (std::uint64_t(width / cell + 1) * std::uint64_t(height / cell + 1) > kMaxCells) cell *= 2;
    cellSize_ = cell;
    columns_ = int(width / cell + 1);
    rows_ = int(height / cell + 1);
    // Mode 0 only scrolls, mode 1 only drops heads, and any other value allows both.
    scrollAllowed = s.dropMode != 1;
    headAllowed = s.dropMode != 0;
    density = s.density;
    glitchCount = s.glitchCount;
    flashes = s.flashes;
    // A cell keeps the low byte of a glyph number past 255; the slices stay those of the
    // whole glyph picture, however many it holds.
    glyphCount = std::max(s.glyphCount, 1u);
    fadeTail = true;
    cells_.assign(size_t(columns_) * size_t(rows_), 0u);
    columnStates_.assign(size_t(columns_), Column{});
    previousCount = currentCount = 0;
    cursor_ = 0;
    ScatterGlitches();
}

void GlyphRainGrid::ScatterGlitches() {
    // Old marks go first, so a new scatter replaces the last one instead of adding to it.
    for (std::uint32_t& c : cells_) c &= ~kGlitch;
    // Past a few marks a cell the grid is all marked: a huge stored count stops there.
    const std::uint64_t marks = glitchCount > 0 ? glitchCount - 1 : 0;
    const std::uint64_t n = std::min<std::uint64_t>(marks, 4 * std::uint64_t(cells_.size()));
    for (std::uint64_t i = 0; i < n; ++i) {
        const int c = crt_rand() % columns_;
        const int r = crt_rand() % rows_;
        // Two draws may hit the same cell, so fewer cells than n can end up marked.
        Cell(c, r) |= kGlitch;
    }
}

void GlyphRainGrid::SetCountdown(std::uint32_t& cell, int countdown) {
    // The detour through an unsigned byte keeps the sign bits out of the flags: -1 is stored as
    // 0xFF in bits 8 to 15 and nothing above them changes.
    cell = (cell & ~0xFF00u) | (std::uint32_t(std::uint8_t(std::int8_t(countdown))) << 8);
}

void GlyphRainGrid::WriteCell(unsigned glyph, int column, int row) {
    if (row >= rows_ || column < 0 || column >= columns_) return;
    std::uint32_t* target;
    const bool scrolling = row < 0;
    if (scrolling) {
        // The walk goes from the bottom up so that each cell copies its upper neighbour before
        // that one is overwritten.
        for (int r = rows_ - 1; r >= 1; --r) {
            std::uint32_t& cell = Cell(column, r);
            const std::uint32_t above = Cell(column, r - 1);
            // A glyph below an empty cell is the end of a tail. It keeps its glyph with a
            // countdown of -1, and AgeCell clears it on the next pass.
            if (fadeTail && (cell & kGlyphMask) != 0 && (above & kGlyphMask) == 0) {
                SetCountdown(cell, -1);
            } else {
                // Only glyph and countdown move down; the glitch mark belongs to the place and
                // stays.
                cell = (cell & ~0xFFFFu) | (above & 0xFFFFu);
            }
            cell |= kDirty;
        }
        target = &Cell(column, 0);
    } else {
        target = &Cell(column, row);
    }
    *target = (*target & ~kGlyphMask) | (glyph & kGlyphMask) | kDirty;
    if (glyph == 0) return;
    // A falling head's glyph starts at 1 or 2 and so shows bright for a moment, while a
    // scrolled-in glyph starts at 0, the normal look.
    SetCountdown(*target, scrolling ? 0 : (crt_rand() & 1) + 1);
}

void GlyphRainGrid::StepColumns(bool full) {
    for (int c = 0; c < columns_; ++c) {
        Column& col = columnStates_[size_t(c)];
        if (col.delay > 0) {
            --col.delay;
        } else {
            if (col.remaining <= 0) {
                // A column with no glyphs left still writes empty ones, which is how a drop erases
                // what an earlier one left behind.
                WriteCell(0, c, col.headRow);
            } else {
                const unsigned glyph = full ? 0 : unsigned(crt_rand()) % glyphCount + 1;
                WriteCell(glyph, c, col.headRow);
                --col.remaining;
            }
            // A scrolling column stays at -1. A head keeps counting past the last row, where
            // WriteCell ignores it.
            if (col.headRow >= 0) ++col.headRow;
        }
        if (crt_rand() % 10 == 0) {
            const int a = crt_rand() % 5;
            col.delay = a + crt_rand() % 5;
        }
    }
}

int GlyphRainGrid::SpawnChance(unsigned d) {
    d = std::clamp(d, 1u, 100u);
    if (d < 10) return 85;
    if (d < 15) return 60;
    if (d < 20) return 45;
    if (d < 25) return 25;
    if (d < 30) return 20;
    if (d < 35) return 15;
    if (d < 45) return 10;
    if (d < 50) return 8;
    if (d < 55) return 7;
    if (d < 65) return 5;
    if (d < 80) return 3;
    if (d < 90) return 2;
    return 1;
}

void GlyphRainGrid::Spawn() {
    // Grids of fewer than two columns or rows have no half to draw from: one it is.
    const int halfColumns = std::max(columns_ / 2, 1), halfRows = std::max(rows_ / 2, 1);
    if (flashes != 0) {
        // With 80 columns this draws 0 to 399, giving -1 to 38 flashes; at -1 or 0 the loop does
        // not run.
        const int n = (crt_rand() % (halfColumns * 10)) / 10 - 1;
        for (int i = 0; i < n; ++i) {
            const int c = crt_rand() % columns_;
            const int r = crt_rand() % rows_;
            std::uint32_t& cell = Cell(c, r);
            // Only glyphs at rest flash, so a running fade or flash is not restarted.
            if ((cell & kGlyphMask) != 0 && Countdown(c, r) == 0) {
                SetCountdown(cell, crt_rand() % 20);
                cell |= kDirty;
            }
        }
    }
    const int chance = SpawnChance(density);
    for (int c = 0; c < columns_; ++c) {
        Column& col = columnStates_[size_t(c)];
        if (col.remaining > 0) continue;
        if (crt_rand() % chance != 0) continue;
        col.remaining = crt_rand() % rows_ + 3;
        const int a = crt_rand() % 5;
        col.delay = a + crt_rand() % 5;
        if (crt_rand() % 4 != 0) col.remaining = 0;   // three of four new drops erase
        // The extra draw happens only when both kinds are allowed, so the mode also changes the
        // random sequence that follows.
        const bool head = headAllowed && (!scrollAllowed || (crt_rand() & 1));
        col.headRow = head ? crt_rand() % halfRows : -1;
    }
    if (crt_rand() % 500 == 0) ScatterGlitches();
}

void GlyphRainGrid::ResetCursor() { cursor_ = 0; }

void GlyphRainGrid::AgeCell(std::uint32_t& cell) {
    // Resting cells cost nothing here; a cell stays dirty only while it counts or flickers.
    if ((cell & kDirty) == 0) return;
    cell &= ~kDirty;
    const int countdown = std::int8_t((cell >> 8) & 0xFF);
    if (countdown > 0) {
        SetCountdown(cell, countdown - 1);
        cell |= kDirty;
    } else if (countdown < 0) {
        SetCountdown(cell, countdown + 1);
        if (countdown == -1) cell &= ~kGlyphMask;
        cell |= kDirty;
    }
    if ((cell & kGlitch) != 0 && (cell & kGlyphMask) != 0) {
        cell = (cell & ~kGlyphMask) | (unsigned(crt_rand()) % glyphCount & kGlyphMask);
        cell |= kDirty;
    }
}

bool GlyphRainGrid::NextVisibleCell(GlyphQuad& quad) {
    while (cursor_ < cells_.size()) {
        std::uint32_t& cell = cells_[cursor_];
        const int column = int(cursor_ % size_t(columns_)), row = int(cursor_ / size_t(columns_));
        ++cursor_;
        const unsigned glyph = cell & kGlyphMask;
        bool found = false;
        if (glyph != 0) {
            ++currentCount;
            const float size = float(cellSize_);
            quad.x = float(column) * size + size / 2;
            quad.y = float(row) * size + size / 2;
            quad.z = 0.0f;
            quad.column = column;
            quad.row = row;
            const int countdown = std::int8_t((cell >> 8) & 0xFF);
            // The look is taken before AgeCell runs, so a countdown of 1 is still shown bright in
            // this frame.
            quad.state = (countdown > 0 || (cell & kGlitch) != 0) ? 2 : countdown == 0 ? 1 : 0;
            // Glyph 3 of 4 takes the slice from 0.5 to 0.75.
            quad.top = float(glyph - 1) / float(glyphCount);
            quad.bottom = float(glyph) / float(glyphCount);
            found = true;
        }
        AgeCell(cell);
        if (found) return true;
    }
    return false;
}
