// Scenes holding the text items, butterflies and a clock go through scene-recode: the
// gallery slide comes back byte for byte with its text pictures, and items stored in
// older block versions come back in the newest ones, stable from then on.
#include <gtest/gtest.h>

#include <algorithm>

#include "recode.h"
#include "support/one_slide_scene.h"
#include "tests/effects/gl_fixture.h"
#include "text_test_items.h"
#include "tools/demo-scene/text_clock_slide.h"

using namespace text_test;

TEST(TextRecode, TheGallerySlideComesBackByteForByte) {
    std::vector<BYTE> scene;
    {
        QS_DocResManager doc;
        KZI_DocResManager* previous = DocResManagerSlot::Get();
        DocResManagerSlot::Set(&doc);
        QS_SlideShow_Light show;
        const std::vector<BYTE> bmp = fx_test::SolidBmp(8, 8, 0x102040);
        EmbeddedFileRecord picture(u"sky.bmp");
        picture.SetData(bmp.data(), bmp.size());
        AddTextClockSlide(show, doc, picture, 1024, 768);
        scene = WriteSceneToMemory(show, doc);
        DocResManagerSlot::Set(previous);
    }
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"QS_StaticTextConstructor v3", "QS_ScrollingTextConstructor v2", "QS_TextLinkConstructor v1",
                              "QS_StaticText v1", "KZI_StaticObject v1", "QS_ButterflyConstructor v2",
                              "QS_ClockConstructor v1", "QS_3D_Obj_Ctrl v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    // Byte for byte: also the older title's raw picture, which no frame set had loaded
    // while the scene was read and written back.
    EXPECT_EQ(first.rewritten, scene);
    // The scene carries the text pictures (PNG signatures in the document block).
    const BYTE png[] = {0x89, 'P', 'N', 'G'};
    int pictures = 0;
    for (auto it = scene.begin(); (it = std::search(it, scene.end(), png, png + 4)) != scene.end(); ++it) ++pictures;
    EXPECT_GE(pictures, 4);   // caption, scrolling line, link, older title (and the wing)
}

TEST(TextRecode, OlderBlocksComeBackInTheNewestVersions) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        for (const ByteBuilder& block : {StaticTextBlock(1), ScrollingTextBlock(1, 2), OlderTextBlock("QS_TextLink", 3)})
            slide.settingsA.push_back(fx_test::ReadItem<QS_ABObj_Constructor>(block));
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"QS_StaticTextConstructor v3", "QS_ScrollingTextConstructor v2", "QS_TextLink v1",
                              "KZI_RandomTimeLine v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    const RecodeResult second = RecodeScene(first.rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.rewritten, first.rewritten);
}
