// Text, older text, butterflies and a clock on the headless device: pixels read back
// where the pictures land, the copy of the text picture a written item hands to the
// document, the scroll's shift, and the older text's shadow offset.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/win/guid.h"
#include "sprite_test_items.h"
#include "sprites/butterfly.h"
#include "sprites/clock.h"
#include "sprites/older_text_items.h"
#include "sprites/text_items.h"
#include "support/recording_renderer.h"
#include "tests/effects/gl_fixture.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

std::vector<BYTE> ReferenceTextEffect() {
    std::ifstream in(std::string(ORVESSA_SOURCE_DIR) + "/resources/scene-effects/text.fx", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

std::tm g_time;
bool FixedTime(std::tm& out) {
    out = g_time;
    return true;
}

// Records the shift and colour each quad pass is drawn with.
class PassRecorder : public RecordingRenderer {
public:
    struct Pass {
        std::string technique;
        float shift[2];
    };
    void DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) override {
        RecordingRenderer::DrawQuadRange(batch, effect, first, count);
        ID3DXEffect* e = *effect;
        Pass p{};
        p.technique = e->GetCurrentTechnique() == e->GetTechniqueByName("Shadow") ? "Shadow" : "Main";
        e->GetFloatArray(e->GetParameterByName(nullptr, "Shift"), p.shift, 2);
        passes.push_back(p);
    }
    std::vector<Pass> passes;
};

class TextGl : public LightTest {
protected:
    // A w x h texture: the left half opaque white, the right half transparent.
    ComPtr<IDirect3DTexture9> HalfWhite(UINT w, UINT h) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev()->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        t->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                static_cast<DWORD*>(locked.pBits)[y * (locked.Pitch / 4) + x] = x < w / 2 ? 0xFFFFFFFFu : 0u;
        t->UnlockRect(0);
        return ComPtr<IDirect3DTexture9>::Attach(t);
    }
    GuidKey Key() {
        GUID id{};
        CoCreateGuid(&id);
        return GuidKey(id, WString(), true);
    }
    // A text item over the picture's middle, 64 x 16 picture pixels, with our effect.
    template <class T>
    T* MakeText(const GuidKey& key) {
        auto* t = new T();
        const std::vector<BYTE> fx = ReferenceTextEffect();
        EXPECT_FALSE(fx.empty());
        EmbeddedFileRecord record(u"text.fx");
        record.SetData(fx.data(), fx.size());
        const QS_FileLink3 link(record);
        t->EffectFile.AssignValue(link.Path(), link.Stamp());
        document_->Tables().embeddedFiles[t->EffectFile.Key()] = {record};
        t->TextKey = key;
        t->Center.Load(D3DXVECTOR3(128.0f, 128.0f, 0.0f));
        t->PixelWidth.Load(64);
        t->PixelHeight.Load(16);
        return t;
    }
    // A picture among the document's picture files, as a scene's particle pictures arrive.
    QS_ImageFileLink Raw(const char16_t* name, const std::vector<BYTE>& bytes) {
        QS_ImageFileLink link{QS_FileLink3(FileLinkKey(name, 1))};
        FrameFileBytes frame;
        frame.Allocate(DWORD(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), frame.bytes->begin());
        document_->RawBytes()[link.Key()].assign(1, frame);
        return link;
    }
    QS_ABObj& Object(QS_SlideContainer& slide, size_t i = 0) { return *slide.layerA.at(i).get(); }
    static bool Reddish(std::uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60; }
};

}  // namespace

TEST_F(TextGl, StaticTextShowsItsPictureAndHandsACopyToTheDocument) {
    const GuidKey key = Key();
    const ComPtr<IDirect3DTexture9> picture = HalfWhite(64, 16);
    document_->GetGuidTexture(key) = picture;
    QS_SlideContainer& slide = MakeShow({MakeText<QS_StaticTextConstructor>(key)});
    // Picture (96..160, 120..136) is screen (48..80, 60..68); the default tint is red.
    const auto frame = FrameAt(0.1f);
    EXPECT_TRUE(Near(At(frame, 52, 64), 0xFF0000, 8)) << std::hex << At(frame, 52, 64);
    EXPECT_TRUE(Near(At(frame, 62, 62), 0xFF0000, 8)) << std::hex << At(frame, 62, 62);
    EXPECT_TRUE(Near(At(frame, 74, 64), kPicture, 8)) << std::hex << At(frame, 74, 64);
    EXPECT_TRUE(Near(At(frame, 52, 57), kPicture, 8)) << std::hex << At(frame, 52, 57);
    EXPECT_TRUE(Near(At(frame, 44, 64), kPicture, 8)) << std::hex << At(frame, 44, 64);

    // Writing the running item hands a copy of its picture, at its pixel size, to the
    // document, which the document block then carries.
    Written(*Object(slide).Settings());
    const ComPtr<IDirect3DTexture9>& handed = document_->GetGuidTexture(key);
    ASSERT_TRUE(handed);
    EXPECT_NE(handed.Get(), picture.Get());
    D3DSURFACE_DESC desc{};
    handed->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 16u);
}

TEST_F(TextGl, NoPictureUnderTheKeyDrawsNothing) {
    MakeShow({MakeText<QS_StaticTextConstructor>(Key())});
    const auto frame = FrameAt(0.1f);
    for (int x : {50, 60, 70, 78}) EXPECT_TRUE(Near(At(frame, x, 64), kPicture, 8)) << x;
}

TEST_F(TextGl, ScrollingTextSlidesThroughItsQuad) {
    const GuidKey key = Key();
    document_->GetGuidTexture(key) = HalfWhite(64, 16);
    auto* t = MakeText<QS_ScrollingTextConstructor>(key);
    t->TextureWidth = 64.0f;
    t->TextureHeight = 16.0f;   // the picture fills its texture; period 0 holds the scroll
    QS_SlideContainer& slide = MakeShow({t});
    auto& running = static_cast<QS_ScrollingTextConstructor&>(*Object(slide).Settings());
    // ScrollX 0 starts the text a whole quad to the right, out of sight.
    auto frame = FrameAt(0.1f);
    EXPECT_FLOAT_EQ(running.ShiftX, 1.0f);
    for (int x : {52, 66, 77}) EXPECT_TRUE(Near(At(frame, x, 64), kPicture, 8)) << x;
    // ScrollX 1/3: no shift, the text in place.
    running.ScrollX = 1.0f / 3.0f;
    frame = FrameAt(0.15f);
    EXPECT_NEAR(running.ShiftX, 0.0f, 1e-6f);
    EXPECT_TRUE(Near(At(frame, 52, 64), 0xFF0000, 8)) << std::hex << At(frame, 52, 64);
    EXPECT_TRUE(Near(At(frame, 74, 64), kPicture, 8)) << std::hex << At(frame, 74, 64);
    // ScrollX 1/2: shifted half the quad to the right, the white half now filling the
    // right half of the quad.
    running.ScrollX = 0.5f;
    frame = FrameAt(0.2f);
    EXPECT_FLOAT_EQ(running.ShiftX, 0.5f);
    EXPECT_TRUE(Near(At(frame, 52, 64), kPicture, 8)) << std::hex << At(frame, 52, 64);
    EXPECT_TRUE(Near(At(frame, 66, 64), 0xFF0000, 8)) << std::hex << At(frame, 66, 64);
    EXPECT_TRUE(Near(At(frame, 77, 64), 0xFF0000, 8)) << std::hex << At(frame, 77, 64);
    EXPECT_TRUE(Near(At(frame, 83, 64), kPicture, 8)) << std::hex << At(frame, 83, 64);
}

TEST_F(TextGl, OlderTextDrawsShadowThenTextWithTheLibraryEffect) {
    auto make = [&](int pictures) {
        auto* t = new QS_StaticText();
        QS_NamedFileLinkData& set = t->appearance.textureSet.Ref();
        set.links.push_back(Raw(u"older.bmp", SolidBmp(256, 64, 0xFF0000)));
        if (pictures > 1) set.links.push_back(Raw(u"beneath.bmp", SolidBmp(256, 64, 0x0000FF)));
        t->appearance.effect.AssignValue(u"other.fx", 3);   // replaced by the library's
        t->ShadowEnabled.Load(1);
        t->ShadowDistance.Load(4);
        t->ShadowDirection.Set(0);
        t->corners.SetCentered(64.0f, 16.0f, D3DXVECTOR3(128.0f, 128.0f, 0.0f));
        return t;
    };
    std::unique_ptr<QS_StaticText> settings(make(1));
    std::unique_ptr<QS_ABObj> object(settings->CreateRenderObj());
    auto& running = static_cast<QS_StaticText&>(*object->Settings());
    EXPECT_EQ(running.appearance.effect.Path(), u"Parvenna.dll");
    EXPECT_EQ(running.appearance.effect.Stamp(), kOlderTextEffectResource);
    ASSERT_TRUE(running.appearance.effectObject);
    PassRecorder recorder;
    object->Render(recorder, nullptr);
    ASSERT_TRUE(running.appearance.FirstFrameSet());
    EXPECT_EQ(running.appearance.FirstFrameSet()->textureWidth, 256u);
    // Direction 0 (unit (1, 0)), distance 4 over a 256-texel-wide texture.
    ASSERT_EQ(recorder.passes.size(), 2u);
    EXPECT_EQ(recorder.passes[0].technique, "Shadow");
    EXPECT_FLOAT_EQ(recorder.passes[0].shift[0], 0.015625f);
    EXPECT_FLOAT_EQ(recorder.passes[0].shift[1], 0.0f);
    EXPECT_EQ(recorder.passes[1].technique, "Main");
    EXPECT_FLOAT_EQ(recorder.passes[1].shift[0], 0.0f);

    // With a second picture it is drawn beneath first; the text lands on the picture.
    std::unique_ptr<QS_StaticText> two(make(2));
    std::unique_ptr<QS_ABObj> both(two->CreateRenderObj());
    PassRecorder second;
    both->Render(second, nullptr);
    ASSERT_EQ(second.passes.size(), 3u);
    EXPECT_EQ(second.passes[0].technique, "Main");
    EXPECT_EQ(second.passes[1].technique, "Shadow");

    MakeShow({make(1)});
    const auto frame = FrameAt(0.1f);
    EXPECT_TRUE(Near(At(frame, 64, 64), 0xFF0000, 10)) << std::hex << At(frame, 64, 64);
    EXPECT_TRUE(Near(At(frame, 64, 74), kPicture, 8)) << std::hex << At(frame, 64, 74);
}

TEST_F(TextGl, ClockHandsOverTheFace) {
    SetClockTimeSource(&FixedTime);
    g_time = std::tm{};
    g_time.tm_hour = 3;   // the minute hand up, the hour hand to the right
    auto* clock = new QS_ClockConstructor();
    clock->ClockRect.extraA.Load(128);
    clock->ClockRect.extraB.Load(128);
    clock->ObjectSize.Assign(200);   // a face of radius 50 on screen
    MakeShow({clock});
    const auto frame = FrameAt(0.1f);
    SetClockTimeSource(nullptr);
    auto dark = [&](int x, int y) {
        for (int d = -1; d <= 1; ++d) {
            const std::uint32_t c = x == 64 ? At(frame, x + d, y) : At(frame, x, y + d);
            if (((c >> 16) & 0xFF) < 0x60 && (c & 0xFF) < 0x70) return true;
        }
        return false;
    };
    auto cream = [&](int x, int y) { return Near(At(frame, x, y), 0xF2EDD9, 24); };
    EXPECT_TRUE(dark(64 + 15, 64)) << "hour hand";
    EXPECT_TRUE(dark(64, 64 - 20)) << "minute hand";
    EXPECT_TRUE(cream(64 - 20, 64 + 20)) << std::hex << At(frame, 44, 84);
    EXPECT_TRUE(cream(64 - 15, 64)) << std::hex << At(frame, 49, 64);   // no hand at nine
    EXPECT_TRUE(Near(At(frame, 64 + 58, 64 + 58), kPicture, 8)) << std::hex << At(frame, 122, 122);
}

TEST_F(TextGl, ButterflyBodyAndWings) {
    auto* b = new QS_ButterflyConstructor();
    const std::vector<BYTE> yellow = SolidBmp(16, 16, 0xFFFF00);
    EmbeddedFileRecord record(u"wing.bmp");
    record.SetData(yellow.data(), yellow.size());
    b->ImageLink = document_->AddImageFile(record);
    b->ObjectSize.Assign(200);
    b->LeftFraction = b->RightFraction = b->TopFraction = b->BottomFraction = 0.5f;   // starts at (128, 128)
    QS_SlideContainer& slide = MakeShow({b});
    auto& array = static_cast<QS_3DObjArray&>(Object(slide));
    auto* flight = static_cast<AC_Butterfly*>(array.Instances.front()->animator.get());
    // Flying to the right, seen from the side, wings down by 50 degrees; the first
    // frame has no time step, so nothing moves.
    flight->Heading.value = flight->Heading.target = 0.0f;
    flight->FlapAngle = 50.0f;
    const auto frame = FrameAt(0.0f);
    int wing = 0, body = 0;
    for (int y = 56; y < 90; ++y)
        for (int x = 40; x < 90; ++x) {
            const std::uint32_t c = At(frame, x, y);
            wing += Near(c, 0xFFFF00, 40);
            body += ((c >> 16) & 0xFF) > (c & 0xFF) + 20 && !Near(c, 0xFFFF00, 40);
        }
    EXPECT_GT(wing, 40);   // the wings hang below the body
    EXPECT_GT(body, 10);   // the brown body along the flight
    int above = 0;
    for (int y = 30; y < 54; ++y)
        for (int x = 40; x < 90; ++x) above += Near(At(frame, x, y), 0xFFFF00, 40);
    EXPECT_LT(above, 5);
}
