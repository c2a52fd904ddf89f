// Sprite arrays on the headless device: the quads built for a fixture sprite list, the
// frame strip and frame delays, the record list following the count, the geometry
// export, and sprites drawn over the picture, before and after a device reset.
#include <gtest/gtest.h>

#include "tests/effects/gl_fixture.h"
#include "sprite_test_items.h"
#include "support/recording_renderer.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

class SpriteTest : public LightTest {
protected:
    // A sprite array over a clone of the item (kept by the test).
    std::unique_ptr<QS_SpriteArrayObj> MakeArray(TestSprites* item) {
        settings_.emplace_back(item);
        return std::unique_ptr<QS_SpriteArrayObj>(static_cast<QS_SpriteArrayObj*>(item->CreateRenderObj()));
    }
    // The settings clone the array owns.
    static TestSprites& Clone(QS_SpriteArrayObj& array) { return static_cast<TestSprites&>(*array.Constructor); }
    static std::vector<DX_V::PCT> Vertices(QS_SpriteArrayObj& array) {
        std::vector<DX_V::PCT> out;
        DX_V::PCT* v = array.LockVertices();
        if (v) out.assign(v, v + array.vertexCount);
        array.UnlockVertices();
        return out;
    }
    std::vector<std::unique_ptr<TestSprites>> settings_;
    EmbeddedFileRecord WhitePicture() {
        const std::vector<BYTE> bmp = SolidBmp(8, 8, 0xFFFFFF);
        EmbeddedFileRecord record(u"white.bmp");
        record.SetData(bmp.data(), bmp.size());
        return record;
    }
};

void PlaceAt(SpriteRecord& s, int) {
    s.Position = D3DXVECTOR3(50.0f, 60.0f, 0.0f);
    s.HalfWidth = 10.0f;
    s.HalfHeight = 5.0f;
}

}  // namespace

TEST_F(SpriteTest, QuadsOfAFixtureSprite) {
    struct Case {
        int mirrorX, mirrorY;
        float uv[4][2];
    };
    const Case cases[] = {{0, 0, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
                          {0, 1, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
                          {1, 0, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}}};
    for (const Case& c : cases) {
        auto* item = new TestSprites();
        item->place = PlaceAt;
        item->Color.Set(0x0000FFu);
        item->MirrorX.Set(c.mirrorX);
        item->MirrorY.Set(c.mirrorY);
        HoldTimeline(*item, kTimingOn, 0.5f);
        auto array = MakeArray(item);
        array->Update(0.1f);
        const std::vector<DX_V::PCT> v = Vertices(*array);
        ASSERT_EQ(v.size(), 4u);
        const float xy[4][2] = {{40, 65}, {40, 55}, {60, 65}, {60, 55}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(v[i].x, xy[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, xy[i][1]);
            EXPECT_FLOAT_EQ(v[i].u, c.uv[i][0]) << c.mirrorX << c.mirrorY;
            EXPECT_FLOAT_EQ(v[i].v, c.uv[i][1]) << c.mirrorX << c.mirrorY;
            EXPECT_EQ(v[i].color, 0x7FFF0000u);   // red, alpha halved by the timeline
        }
        EXPECT_EQ(Clone(*array).updates, 1);
        std::vector<ScreenRect> rects;
        array->AddScreenRects(rects);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_FLOAT_EQ(rects[0].x, 40.0f);
        EXPECT_FLOAT_EQ(rects[0].height, 10.0f);
    }
}

TEST_F(SpriteTest, FrameStripAndFrameDelays) {
    auto* item = new TestSprites();
    item->place = PlaceAt;
    item->FrameStrip = true;
    item->FrameCount = 4;
    item->FrameRate = 2.0f;
    auto array = MakeArray(item);
    float t = 0.0f;
    auto uAt = [&](float next) {
        while (t < next - 1e-4f) array->Update(t = std::min(next, t + 0.1f));
        return Vertices(*array)[0].u;
    };
    EXPECT_FLOAT_EQ(uAt(0.1f), 0.0f);
    EXPECT_FLOAT_EQ(uAt(0.5f), 0.0f);    // not more than 0.5 s yet
    EXPECT_FLOAT_EQ(uAt(0.6f), 0.25f);
    EXPECT_FLOAT_EQ(uAt(1.2f), 0.5f);    // frame 2: 0.5 to 0.75
    EXPECT_FLOAT_EQ(Vertices(*array)[2].u, 0.75f);

    // Delays {0.1, 0.2} on the animation clock.
    auto* timed = new TestSprites();
    auto frames = MakeArray(timed);
    frames->TextureFrames.delays = {0.1f, 0.2f};
    frames->Update(0.1f);
    EXPECT_EQ(frames->CurrentFrame, 1);
    frames->Update(0.2f);
    frames->Update(0.29f);
    EXPECT_EQ(frames->CurrentFrame, 1);
    frames->Update(0.31f);
    EXPECT_EQ(frames->CurrentFrame, 0);
}

TEST_F(SpriteTest, RecordsFollowTheCount) {
    auto* settings = new TestSprites();
    settings->Count.Set(3);
    auto array = MakeArray(settings);
    TestSprites* item = &Clone(*array);
    EXPECT_EQ(array->Sprites.size(), 3u);
    EXPECT_EQ(item->inits, 3);
    item->Count.Set(5);
    EXPECT_EQ(array->Sprites.size(), 5u);
    EXPECT_EQ(item->inits, 5);
    EXPECT_EQ(array->vertexCount, 20u);
    item->Count.Set(1);
    EXPECT_EQ(array->Sprites.size(), 1u);
    item->Count.Set(0);
    EXPECT_TRUE(array->Sprites.empty());
    EXPECT_EQ(array->SpriteCount(), 0);
    array->Update(0.1f);   // nothing to build
    RecordingRenderer renderer;
    array->Draw(renderer);   // and, without a picture, nothing to draw
    EXPECT_TRUE(renderer.calls.empty());
    // A count past one batch keeps to the batch, and every quad of it is built.
    item->Count.Set(100000);
    EXPECT_EQ(array->Sprites.size(), size_t(kMaxQuadsPerBatch));
    EXPECT_EQ(array->SpriteCount(), int(kMaxQuadsPerBatch));
    array->Sprites.back()->Position = D3DXVECTOR3(7.0f, 9.0f, 0.0f);
    array->Update(0.2f);
    const std::vector<DX_V::PCT> v = Vertices(*array);
    ASSERT_EQ(v.size(), 4u * kMaxQuadsPerBatch);
    EXPECT_FLOAT_EQ(v.back().x, 7.0f);
}

TEST_F(SpriteTest, GeometryExportRuns) {
    auto* item = new TestSprites();
    item->place = PlaceAt;
    auto array = MakeArray(item);
    array->Update(0.1f);
    GeometryExport e;
    bool last = false;
    array->ExportGeometry(&e, &last);
    array->ExportGeometry(&e, &last);
    last = true;
    array->ExportGeometry(&e, &last);
    EXPECT_EQ(e.RunList, "[ [0,1,3] ]");
    // Through the view, which shows the 256-pixel picture at half size: the corner
    // (40, 55) and the size 20 x 10 are halved and truncated.
    const std::string frame = "[ {x:20,y:27,cx:10,cy:5,tr:[1,0,0,0,1,0],a:1}, ],";
    EXPECT_EQ(e.KeyFrames, "[ " + frame + frame + " ]");
}

TEST_F(SpriteTest, SpritesDrawnOverThePictureSurviveADeviceReset) {
    auto* item = new TestSprites();
    item->Image = document_->AddImageFile(WhitePicture());
    item->Size.Set(64);
    item->Color.Set(0x00FF00u);   // green tint of the white picture
    item->place = [](SpriteRecord& s, int) { s.Position = D3DXVECTOR3(128.0f, 128.0f, 0.0f); };
    MakeShow({item});
    auto check = [&](float t) {
        const auto frame = FrameAt(t);
        // Picture 128, 128 is screen 64, 64; the 64-pixel sprite covers screen 48 to 80.
        EXPECT_TRUE(Near(At(frame, 64, 64), 0x00FF00, 8)) << std::hex << At(frame, 64, 64);
        EXPECT_TRUE(Near(At(frame, 52, 76), 0x00FF00, 8)) << std::hex << At(frame, 52, 76);
        EXPECT_TRUE(Near(At(frame, 44, 64), kPicture, 8)) << std::hex << At(frame, 44, 64);
        EXPECT_TRUE(Near(At(frame, 64, 84), kPicture, 8)) << std::hex << At(frame, 64, 84);
    };
    check(0.1f);
    {
        RecordingRenderer renderer;
        show_->slides[0]->layerA[0]->Draw(renderer);
        EXPECT_EQ(renderer.Ops(), std::vector<std::string>{"DrawSpriteArray"});
    }

    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = params.BackBufferHeight = kSize;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    light_->ReleaseDeviceObjects();
    document_->LoseDeviceObjects();
    dev()->SimulateDeviceLoss();
    ASSERT_EQ(dev()->Reset(&params), D3D_OK);
    document_->ResetDeviceObjects();
    light_->RestoreDeviceObjects();
    light_->SetRenderStates();
    check(0.2f);
}
