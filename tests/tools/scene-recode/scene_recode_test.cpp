// scene-recode on a scene holding every class the program registers (sound items
// included), and on one whose slide-show and document blocks carry other class names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/stream/memory_writer.h"
#include "core/timing/smart_timing.h"
#include "effects/pattern_brush.h"
#include "recode.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "shell/sound/sound_items.h"
#include "tools/demo-scene/waterfall_leaves_slide.h"
#include "scene/loader/scene_loader.h"

namespace {

// A slide of a waterfall, leaves, a pattern brush, a WAV and an MP3 item, their timings of every kind,
// and one playlist track.
std::vector<BYTE> SceneOfEveryClass() {
    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);

    QS_SlideShow_Light show;
    auto* slide = new QS_SlideContainer;
    show.slides.emplace_back(slide);
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light);

    auto waterfall = MakeLibraryWaterfall(10, 10, 50, 90);
    waterfall->timing.Set(kTimelineRandom);
    slide->settingsA.push_back(std::move(waterfall));
    auto leaves = MakeLibraryLeaves(5, 20);
    leaves->timing.Set(kTimelineManual);
    slide->settingsA.push_back(std::move(leaves));
    // The gallery shows the brush under its usual class name; this one goes by the other.
    auto brush = std::make_unique<QS_PatternBrushC>();
    brush->rotation.Assign(45);
    slide->settingsA.push_back(std::move(brush));

    auto wav = std::make_unique<QS_WAV_Constructor>();
    wav->link.AssignValue(u"C:\\sounds\\drip.wav", 0);
    EmbeddedFileRecord record(u"C:\\sounds\\drip.wav");
    const BYTE wavBytes[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    record.SetData(wavBytes, sizeof wavBytes);
    doc.Tables().embeddedFiles[wav->link.Key()] = {record};
    wav->volume.Load(70);
    wav->timing.Set(kTimelineDepended);
    slide->settingsB.push_back(std::move(wav));

    auto mp3 = std::make_unique<QS_MP3_Constructor>();
    const BYTE mp3Bytes[] = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3};
    mp3->blob.SetName(u"C:\\sounds\\birds.mp3");
    mp3->blob.SetData(mp3Bytes, sizeof mp3Bytes);
    mp3->balance.Load(20);
    slide->settingsB.push_back(std::move(mp3));

    auto* track = new QS_AudioFile;
    track->fileName = u"theme.mp3";
    track->blob.SetName(u"C:\\music\\theme.mp3");
    track->blob.SetData(mp3Bytes, sizeof mp3Bytes);
    show.audioFiles.emplace_back(track);

    std::vector<BYTE> written = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return written;
}

// The UTF-16 bytes of a class name replaced by another of the same length.
void RenameClass(std::vector<BYTE>& scene, const std::u16string& from, const std::u16string& to) {
    ASSERT_EQ(from.size(), to.size());
    const auto bytes = [](const std::u16string& s) {
        std::vector<BYTE> b;
        for (char16_t c : s) b.insert(b.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
        return b;
    };
    const auto f = bytes(from), t = bytes(to);
    auto at = std::search(scene.begin(), scene.end(), f.begin(), f.end());
    ASSERT_NE(at, scene.end()) << WideToUtf8(from);
    std::copy(t.begin(), t.end(), at);
}

template <class Base>
void ExpectEveryClassRead(const std::vector<std::string>& blocks, const char* family) {
    for (const auto& [name, reader] : GetClassRegistry<Base>()) {
        const std::string prefix = WideToUtf8(name) + " v";
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const std::string& b) { return b.rfind(prefix, 0) == 0; }))
            << family << " class " << WideToUtf8(name) << " is not in the scene";
    }
}

}  // namespace

// The scene above and the built demo and gallery scenes, together, hold every class
// registered; each is rewritten byte for byte.
TEST(SceneRecode, RewritesASceneOfEveryRegisteredClass) {
    std::vector<std::pair<std::string, std::vector<BYTE>>> scenes = {{"every class", SceneOfEveryClass()}};
    for (const char* name : {"demo.scene", "particles-gallery.scene", "sprites-gallery.scene", "effects-gallery.scene",
                             "generators-gallery.scene", "backgrounds-gallery.scene"}) {
        std::ifstream in(std::string(ORVESSA_BINARY_DIR) + "/demo-scene/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        scenes.emplace_back(name, std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}));
    }
    std::vector<std::string> blocks;
    for (const auto& [name, scene] : scenes) {
        SCOPED_TRACE(name);
        const RecodeResult first = RecodeScene(scene);
        ASSERT_TRUE(first.ok) << first.error;
        EXPECT_EQ(first.rewritten, scene);
        const RecodeResult second = RecodeScene(first.rewritten);
        ASSERT_TRUE(second.ok) << second.error;
        EXPECT_EQ(second.rewritten, first.rewritten);
        blocks.insert(blocks.end(), first.blocks.begin(), first.blocks.end());
    }
    ExpectEveryClassRead<QS_ABObj_Constructor>(blocks, "item");
    ExpectEveryClassRead<KZI_Timing>(blocks, "timeline");
    ExpectEveryClassRead<QS_2D_Light>(blocks, "light");
    ExpectEveryClassRead<QS_SlideContainer>(blocks, "slide");
}

// The player finds the slide show and the document by their place; other names at
// those places are read all the same and written back under the usual ones. The
// tool itself is run, so that it is known to link every class the program does.
TEST(SceneRecode, TheToolReadsOtherSlideShowAndDocumentNames) {
    const std::vector<BYTE> scene = SceneOfEveryClass();
    std::vector<BYTE> renamed = scene;
    RenameClass(renamed, u"QS_SlideShow_Light", u"QS_SlideShow_Heavy");
    RenameClass(renamed, u"QS_DocResManager", u"XY_DocResManager");

    const RecodeResult result = RecodeScene(renamed);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_NE(std::find(result.blocks.begin(), result.blocks.end(), "QS_SlideShow_Heavy v1"), result.blocks.end());
    EXPECT_EQ(result.rewritten, scene);

    const auto dir = std::filesystem::temp_directory_path() / ("scene-recode-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto input = dir / "renamed.scene";
    const auto output = dir / "recoded.scene";
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(renamed.data()), std::streamsize(renamed.size()));
    const std::string command = std::string("'") + SCENE_RECODE_TOOL + "' '" + input.string() + "' '" + output.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(output, std::ios::binary);
    const std::vector<BYTE> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, scene);
    std::filesystem::remove_all(dir);
}
