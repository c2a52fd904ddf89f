// The simulation of the matrix-code light: one 32-bit cell per glyph place of the
// document and one drop state per column. Every frame the drops step down their
// columns (whole columns scrolling, or heads falling and leaving glyphs behind), new
// drops start by a chance set by the density, and random cells flash or flicker. The
// order of the C runtime's random draws is part of what a scene shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GlyphRainSettings {
    unsigned cellSize = 16;
    unsigned density = 20;
    unsigned glitchCount = 10;
    int flashes = 0;
    int dropMode = 0;
    unsigned glyphCount = 1;
};

// One visible glyph: its cell centre, its look and its slice of the glyph image.
struct GlyphQuad {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int column = 0, row = 0;
    int state = 1;   // 0 fading, 1 normal, 2 bright
    float top = 0.0f, bottom = 1.0f;
};

class GlyphRainGrid {
public:
    static constexpr std::uint32_t kGlyphMask = 0xFF;
    static constexpr std::uint32_t kDirty = 0x10000;
    static constexpr std::uint32_t kGlitch = 0x20000;
    // A document of millions of glyph places would cost gigabytes: past this many
    // cells the cells grow until the grid fits.
    static constexpr std::uint64_t kMaxCells = 1u << 18;

    struct Column {
        int remaining = 0;
        int delay = 0;
        int headRow = 0;
    };

    // The grid of a document of width x height for the settings: empty cells, still
    // columns and a fresh glitch scatter.
    void Create(const GlyphRainSettings& settings, int documentWidth, int documentHeight);
    void ScatterGlitches();
    void WriteCell(unsigned glyph, int column, int row);
    void StepColumns(bool full);
    // N for a chance of 1 in N that a free column starts a drop.
    static int SpawnChance(unsigned density);
    void Spawn();
    // The next cell with a glyph from the cursor on, row by row, ageing the dirty cells
    // passed on the way; false at the end of the grid.
    bool NextVisibleCell(GlyphQuad& quad);
    // Back to the first cell for a new frame.
    void ResetCursor();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    unsigned CellSize() const { return cellSize_; }
    std::uint32_t& Cell(int column, int row) { return cells_[size_t(row) * size_t(columns_) + size_t(column)]; }
    std::int8_t Countdown(int column, int row) { return std::int8_t((Cell(column, row) >> 8) & 0xFF); }
    Column& ColumnState(int column) { return columnStates_[size_t(column)]; }

    int previousCount = 0;
    int currentCount = 0;
    bool scrollAllowed = true;
    bool headAllowed = true;
    bool fadeTail = true;
    unsigned density = 20;
    unsigned glitchCount = 10;
    int flashes = 0;
    unsigned glyphCount = 1;

private:
    void SetCountdown(std::uint32_t& cell, int countdown);
    void AgeCell(std::uint32_t& cell);

    int columns_ = 0, rows_ = 0;
    unsigned cellSize_ = 16;
    std::vector<std::uint32_t> cells_;
    std::vector<Column> columnStates_;
    size_t cursor_ = 0;
};
