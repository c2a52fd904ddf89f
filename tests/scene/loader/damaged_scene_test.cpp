// Loading scenes from bytes: the demo scene, its rewrite by scene-recode, and damaged
// copies of it, which load as the load failure or as a scene without the damaged
// parts, and never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "recode.h"
#include "effects/waterfall.h"
#include "tests/scene/runtime_test_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "tools/demo-scene/demo_scene.h"

using namespace runtime_test;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so a test that loops
// over the bytes has to check for emptiness first or it would pass without testing anything.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo scene's structure around content of a few bytes, so that every
// truncation can be tried.
std::vector<BYTE> SmallDemoScene(DemoVariant variant) {
    // The process id keeps test processes that run at the same time from deleting each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("orv-runtime-small-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"sunset.jpg", "night.jpg", "lake.jpg", "falls.jpg", "falls-mask.png", "music.ogg"}) {
        std::ofstream out(dir / name, std::ios::binary);
        // The content is a short text, such as the 19 bytes "bytes of sunset.jpg", not a picture.
        // Each stream closes at the end of its pass, so the files are complete before the scene is
        // built from them.
        out << "bytes of " << name;
    }
    auto scene = BuildDemoScene(dir.string(), variant);
    std::filesystem::remove_all(dir);
    return scene;
}

enum class Outcome { kLoaded, kLoadFailure };

// Loads, prepares and runs a few frames without a device.
Outcome LoadAndRun(const std::vector<BYTE>& bytes) {
    // Declared before the show, so that on every way out the show is destroyed first and its
    // document after it.
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show;
    try {
        show.reset(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    } catch (const HResultError& e) {
        // Only this code counts as the load failure. An exception of another type is not caught
        // here and fails the calling test.
        EXPECT_EQ(std::uint32_t(e.code()), 0x8200000Bu);
        // Holds only if the slot was empty before the call, so a test that sets the slot must
        // clear it again.
        EXPECT_EQ(DocResManagerSlot::Get(), nullptr);
        return Outcome::kLoadFailure;
    }
    EXPECT_EQ(DocResManagerSlot::Get(), document.get());
    show->PrepareSlides();
    // The time passed in runs from 0 to 27.3 in uneven reach of the slides' own times, so damaged
    // values are used as well as read.
    for (int i = 0; i < 40; ++i) {
        show->FrameMove(0.7f * float(i));
        show->Render(false);
    }
    // The show goes while its document is still current; destroying the document then has to empty
    // the slot.
    show.reset();
    document.reset();
    EXPECT_EQ(DocResManagerSlot::Get(), nullptr);
    return Outcome::kLoaded;
}

}  // namespace

TEST(SceneLoad, DemoSceneHoldsFourSlidesAndTheMusic) {
    ScopedContext sc;
    const auto bytes = ReadFile(DEMO_SCENE_FILE);
    ASSERT_GT(bytes.size(), 1000u);
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_EQ(show->slides.size(), 4u);
    EXPECT_EQ(show->slides[0]->background->Camera().mode.Get(), 1);
    EXPECT_EQ(show->slides[1]->background->Camera().mode.Get(), 2);
    EXPECT_EQ(show->slides[1]->background->Camera().path.PointCount(), 3);
    EXPECT_FLOAT_EQ(show->slides[1]->fadeIn.Get(), 2.0f);
    EXPECT_FLOAT_EQ(show->slides[2]->display.Get(), 6.0f);
    EXPECT_EQ(show->slides[1]->mode.Get(), 0);
    ASSERT_EQ(show->audioFiles.size(), 1u);
    EXPECT_EQ(show->audioFiles[0]->blob.Name(), u"music.ogg");
    EXPECT_GT(show->audioFiles[0]->blob.Size(), 1000u);
    // Every slide's picture is stored in the document.
    for (const auto& slide : show->slides) {
        const auto& files = document->Tables().embeddedFiles;
        auto it = files.find(slide->background->pictureLink.Key());
        ASSERT_NE(it, files.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_GT(it->second.front().Size(), 1000u);
    }
    // The reverse of the order in LoadAndRun: the show is still alive here and is destroyed at the
    // end of the test, so it must outlive its document without harm.
    document.reset();
}

TEST(SceneLoad, HeldVariantHoldsTheSecondSlide) {
    const auto bytes = ReadFile(DEMO_SCENE_HELD_FILE);
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    ASSERT_EQ(show->slides.size(), 4u);
    // The main variant has 0 here.
    EXPECT_EQ(show->slides[1]->mode.Get(), 1);
}

TEST(SceneLoad, HeaderTextIsNotInterpreted) {
    auto bytes = SmallDemoScene(DemoVariant::kMain);
    // "ZLW v 4.0.0" becomes "QQQ v 9.9.9": the same length in the same form.
    for (size_t i : {4u, 6u, 8u, 14u, 18u, 22u}) bytes[i] = i < 10 ? 'Q' : '9';
    EXPECT_EQ(LoadAndRun(bytes), Outcome::kLoaded);
}

TEST(SceneLoad, MissingOrEmptyDataIsTheLoadFailure) {
    for (size_t size : {size_t(0), size_t(1), size_t(3)}) {
        const BYTE junk[4] = {0xFF, 0xFE, 0xFF, 0x10};
        try {
            // Size 0 goes in with a null pointer, sizes 1 and 3 with the start of the junk. The
            // delete is reached only if a load wrongly succeeds.
            delete LoadSceneFromMemory(size ? junk : nullptr, size, nullptr);
            ADD_FAILURE() << size;
        } catch (const HResultError& e) {
            EXPECT_EQ(std::uint32_t(e.code()), 0x8200000Bu);
        }
    }
}

TEST(SceneRecode, DemoScenesAreWrittenBackByteForByte) {
    for (const char* path : {DEMO_SCENE_FILE, DEMO_SCENE_HELD_FILE}) {
        const auto bytes = ReadFile(path);
        const RecodeResult result = RecodeScene(bytes);
        // An assertion, because the rewritten bytes and the block list below are of use only after
        // a successful recode.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.rewritten == bytes) << path;
        // The document is the last block, which the truncation tests rely on: any cut loses part
        // of it.
        EXPECT_EQ(result.blocks.back(), "QS_DocResManager v4");
    }
}

// The falls slide's waterfall finds its mask in the document under its own key.
TEST(DemoScene, TheWaterfallCarriesItsMask) {
    const auto bytes = ReadFile(DEMO_SCENE_FILE);
    std::unique_ptr<QS_DocResManager> document;
    std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(bytes.data(), bytes.size(), &document));
    int falls = 0;
    for (const auto& slide : show->slides)
        for (const auto& item : slide->settingsA)
            if (auto* fx = dynamic_cast<QS_WaterfallFX*>(item.get())) {
                ++falls;
                EXPECT_EQ(document->Tables().guidTextures.count(fx->identity), 1u);
            }
    // Without this count the test would also pass on a scene with no waterfall at all.
    EXPECT_EQ(falls, 1);
    EXPECT_EQ(document->Tables().guidTextures.size(), 1u);
}

TEST(DamagedScene, EveryTruncationOfTheSmallDemoScene) {
    ScopedContext sc;
    const auto scene = SmallDemoScene(DemoVariant::kHeld);
    // The whole scene must load first, otherwise the failures below would say nothing about the
    // cuts.
    ASSERT_EQ(LoadAndRun(scene), Outcome::kLoaded);
    for (size_t n = 0; n < scene.size(); ++n) {
        // A copy of exactly n bytes, so a read past the cut leaves the buffer instead of finding
        // the rest of the scene.
        const std::vector<BYTE> cut(scene.begin(), scene.begin() + std::ptrdiff_t(n));
        // Nothing after the document can be lost, so every cut is a failure.
        ASSERT_EQ(LoadAndRun(cut), Outcome::kLoadFailure) << n;
    }
}

TEST(DamagedScene, TruncationsOfTheDemoScene) {
    const auto scene = ReadFile(DEMO_SCENE_FILE);
    // An empty file would skip the loop. Lengths up to 2048 are tried one by one, then 9967, 17886
    // and so on.
    ASSERT_FALSE(scene.empty());
    // The slides lie in the first kilobyte or so; past them, a step through the blobs.
    for (size_t n = 0; n < scene.size(); n += n < 2048 ? 1 : 7919)
        ASSERT_EQ(LoadAndRun(std::vector<BYTE>(scene.begin(), scene.begin() + std::ptrdiff_t(n))),
                  Outcome::kLoadFailure)
            << n;
}

TEST(DamagedScene, RandomCorruptions) {
    ScopedContext sc;
    const auto scene = SmallDemoScene(DemoVariant::kMain);
    // A fixed seed, with plain remainders instead of library distributions, gives the same damage
    // on every run.
    std::mt19937 random(20261219);
    int loaded = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round starts from the undamaged scene, so damage does not add up.
        auto damaged = scene;
        // One to four changes. They may hit the same byte or write the value already there, so a
        // round can leave the scene intact.
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const size_t at = random() % damaged.size();
            switch (random() % 3) {
                // A random byte, one flipped bit, or an extreme value that can turn a count or
                // length into zero or something huge.
                case 0: damaged[at] = BYTE(random()); break;
                case 1: damaged[at] ^= BYTE(1u << (random() % 8)); break;
                default: damaged[at] = BYTE(random() % 2 ? 0xFF : 0x00); break;
            }
        }
        (LoadAndRun(damaged) == Outcome::kLoaded ? loaded : failed)++;
    }
    // Both outcomes occur: some damage only changes values.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}

TEST(DamagedScene, AFailedLoadLeavesTheCurrentDocumentAndCache) {
    auto scene = SmallDemoScene(DemoVariant::kMain);
    // The cut falls in the document at the very end, so the load fails only after the show has
    // been read.
    scene.resize(scene.size() - 3);
    QS_DocResManager keeper;
    DocResManagerSlot::Set(&keeper);
    EXPECT_THROW(delete LoadSceneFromMemory(scene.data(), scene.size(), nullptr), HResultError);
    EXPECT_EQ(DocResManagerSlot::Get(), &keeper);
    EXPECT_EQ(GetResourceCache(), &keeper.Cache());
    // Cleared before the keeper goes out of scope, and because LoadAndRun expects an empty slot
    // after a failure.
    DocResManagerSlot::Set(nullptr);
}

// A failed load says where: the top-level block, then each class being read inside it.
TEST(DamagedScene, TheLoadFailureNamesTheClassesBeingRead) {
    ScopedContext sc;
    const auto scene = SmallDemoScene(DemoVariant::kMain);
    int inShow = 0, nested = 0, inDocument = 0;
    // Cuts shorter than 40 bytes are not held to the naming rule.
    for (size_t n = 40; n < scene.size(); ++n) {
        try {
            delete LoadSceneFromMemory(scene.data(), n, nullptr);
            ADD_FAILURE() << n;
        } catch (const HResultError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (what.rfind("QS_SlideShow_Light: ", 0) == 0) {
                ++inShow;
                // The prefix "QS_SlideShow_Light: " is 20 characters long.
                const std::string inner = what.substr(20);
                // "QS_SlideShow_Light: QS_SlideContainer: read past the end of the scene data"
                if (inner.rfind("QS_", 0) == 0 && inner.find(": ") != std::string::npos) ++nested;
            } else if (what.rfind("QS_DocResManager: ", 0) == 0) {
                ++inDocument;
            } else {
                ADD_FAILURE() << n << ": " << what;
            }
        }
    }
    // The cuts must have reached both blocks and at least one class nested in the show.
    EXPECT_GT(inShow, 0);
    EXPECT_GT(nested, 0);
    EXPECT_GT(inDocument, 0);
}
