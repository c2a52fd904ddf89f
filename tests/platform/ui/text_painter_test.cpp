/*
 * Paints text boxes into memory bitmaps and checks single pixels and the extent of the text, so no
 * window or display is used. The tests share no state: each one paints through PaintTextBox, then
 * reads colours with At or lets FindInk scan for dark pixels. Positions are checked with
 * tolerances, since the exact glyph shapes depend on the font.
 */
#include "platform/ui/text_painter.h"

#include <gtest/gtest.h>

namespace orv::ui {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

bool IsInk(std::uint32_t p) { return (p & 0xFF) < 0x80; }   // dark blue channel on white

// Rows (or columns) of the inside of the box that hold ink.
struct InkBounds {
    // Starts inverted, so the first ink pixel replaces all four values. Without ink, right stays
    // -1, which is why callers check it before using the rest.
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};
// The inset keeps the black frame from counting as ink: with 2, a 300 x 150 box is scanned over
// columns 2 to 297 and rows 2 to 147.
InkBounds FindInk(const Bitmap& b, int inset) {
    InkBounds ink;
    for (int y = inset; y < b.height - inset; ++y)
        for (int x = inset; x < b.width - inset; ++x)
            if (IsInk(b.At(x, y))) {
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST(TextPainter, FramedBoxWithCentredText) {
    Bitmap b;
    ASSERT_TRUE(PaintTextBox(std::string_view("Could not load required media."), 300, 150, TextBoxStyle{}, &b));
    ASSERT_EQ(b.width, 300);
    ASSERT_EQ(b.height, 150);
    // The frame: one black pixel all round.
    for (int x : {0, 150, 299}) {
        EXPECT_EQ(b.At(x, 0), kBlack);
        EXPECT_EQ(b.At(x, 149), kBlack);
    }
    EXPECT_EQ(b.At(0, 75), kBlack);
    EXPECT_EQ(b.At(299, 75), kBlack);
    // Background inside, away from the text.
    EXPECT_EQ(b.At(1, 1), kWhite);
    EXPECT_EQ(b.At(150, 20), kWhite);
    EXPECT_EQ(b.At(150, 130), kWhite);
    EXPECT_EQ(b.At(5, 75), kWhite);
    // Ink in the middle, centred both ways within a few pixels.
    const InkBounds ink = FindInk(b, 2);
    ASSERT_GE(ink.right, 0) << "no text drawn";
    // Columns run from 0 to 299, so the middle is 149.5: ink from 60 to 239 would hit it exactly.
    // Rows 0 to 149 give 74.5 in the same way.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 149.5, 3.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 74.5, 4.0);
    EXPECT_LT(ink.bottom - ink.top, 30) << "one line";
}

TEST(TextPainter, LongTextBreaksAtWordsIntoCentredLines) {
    const WString text = Utf8ToWide(
        "This screen saver requires functionality that is not available on your Direct3D hardware accelerator.");
    Bitmap b;
    ASSERT_TRUE(PaintTextBox(text, 300, 150, TextBoxStyle{}, &b));
    const InkBounds ink = FindInk(b, 2);
    ASSERT_GE(ink.right, 0);
    EXPECT_GT(ink.bottom - ink.top, 30) << "several lines";
    EXPECT_GE(ink.left, 4) << "kept inside the padding";
    // Mirrors the left limit: 299 - 4 = 295.
    EXPECT_LE(ink.right, 295);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 74.5, 4.0);
    const TextBoxStyle style;
    // The same text needs more lines at width 150 than at 600, so it must measure taller.
    EXPECT_GT(MeasureTextHeight(WideToUtf8(text), 150, style), MeasureTextHeight(WideToUtf8(text), 600, style));
}

TEST(TextPainter, ColoursComeFromTheStyle) {
    TextBoxStyle style;
    style.background = RGB(0, 0, 255);
    style.frame = RGB(255, 0, 0);
    style.text = RGB(255, 255, 0);
    style.frameWidth = 3;
    Bitmap b;
    ASSERT_TRUE(PaintTextBox(std::string_view("No preview available"), 200, 100, style, &b));
    EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
    // Column 2 is the last of the three frame columns, and (3, 3) below is the first pixel inside
    // the frame.
    EXPECT_EQ(b.At(2, 50), 0xFFFF0000u);
    EXPECT_EQ(b.At(3, 3), 0xFF0000FFu);
    bool yellow = false;
    // Looks for one pure yellow pixel anywhere, since glyph edges may be blended with the
    // background.
    for (int x = 0; x < 200 && !yellow; ++x)
        for (int y = 0; y < 100 && !yellow; ++y) yellow = (b.At(x, y) & 0xFFFFFF) == 0xFFFF00;
    EXPECT_TRUE(yellow);
}

TEST(TextPainter, BadInputIsRefusedOrRepaired) {
    Bitmap b;
    EXPECT_FALSE(PaintTextBox(std::string_view("x"), 0, 10, TextBoxStyle{}, &b));
    EXPECT_FALSE(PaintTextBox(std::string_view("x"), 10, -1, TextBoxStyle{}, &b));
    EXPECT_FALSE(PaintTextBox(std::string_view("x"), 100000, 10, TextBoxStyle{}, &b));
    // Broken UTF-8 and a lone surrogate still draw what they can.
    ASSERT_TRUE(PaintTextBox(std::string_view("Bad \xC3\x28 bytes \xFF"), 200, 60, TextBoxStyle{}, &b));
    EXPECT_GE(FindInk(b, 2).right, 0);
    // D800 needs a low surrogate after it and gets B instead. The final 0 ends the string, as no
    // length is passed.
    const char16_t lone[] = {u'A', 0xD800, u'B', 0};
    ASSERT_TRUE(PaintTextBox(WStringView(lone), 200, 60, TextBoxStyle{}, &b));
    EXPECT_GE(FindInk(b, 2).right, 0);
    // A box too small for its padding is only background and frame.
    ASSERT_TRUE(PaintTextBox(std::string_view("text"), 6, 6, TextBoxStyle{}, &b));
    EXPECT_EQ(b.At(3, 3), kWhite);
}

}  // namespace
}  // namespace orv::ui
