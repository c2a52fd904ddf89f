// Mesh batches and the falling leaves on the headless device: the library's leaf
// mesh and picture, the copies spread over the picture and moving, and the culling
// passes of a batch.
#include <gtest/gtest.h>

#include "tests/effects/effects_test_util.h"
#include "tests/effects/gl_fixture.h"
#include "sprites/obj3d.h"
#include "tools/demo-scene/waterfall_leaves_slide.h"

using namespace fx_test;

namespace {

// One instance of the library's leaf, 100 picture pixels long, in the middle of the
// picture; white, one-sided unless asked, its instance's flag as given.
class OneLeaf : public QS_3D_Obj_Ctrl {
public:
    OneLeaf(DWORD flag, bool twoSided, ComPtr<IDirect3DTexture9> white)
        : flag_(flag), twoSided_(twoSided), white_(std::move(white)) {}
    OneLeaf(const OneLeaf&) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    QS_ABObj_Constructor* Clone() const override { return new OneLeaf(*this); }
    void LoadMeshBatches(std::vector<MeshBatch>& batches) override {
        batches.resize(1);
        SetTextureAndMesh(batches[0], QS_MeshFile(kLeafMeshId, u"Parvenna.dll"),
                          QS_ImageFileLink(kLeafPictureId, u"Parvenna.dll"));
        batches[0].texture = white_;
        batches[0].twoSided = twoSided_;
    }
    void AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances, std::vector<MeshBatch>& batches) override {
        batches[0].instances.clear();
        for (auto& node : instances) batches[0].instances.push_back(node.get());
    }
    std::unique_ptr<QS_Frame> CreateInstance() override {
        auto node = std::make_unique<QS_Frame>();
        D3DXMATRIX s, t;
        D3DXMatrixScaling(&s, 50, 50, 50);
        D3DXMatrixTranslation(&t, 128, 128, 0);
        D3DXMatrixMultiply(&node->local, &s, &t);
        node->flags = flag_;
        return node;
    }

private:
    DWORD flag_;
    bool twoSided_;
    ComPtr<IDirect3DTexture9> white_;
};

}  // namespace

TEST_F(LightTest, MeshBatchCullingFollowsTheFlagAndTwoSidedDrawsBoth) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto white = ComPtr<IDirect3DTexture9>::Attach(t);
    D3DLOCKED_RECT locked{};
    t->LockRect(0, &locked, nullptr, 0);
    *static_cast<DWORD*>(locked.pBits) = 0xFFFFFFFF;
    t->UnlockRect(0);

    // Pixels of the leaf's middle (picture 128, 128 is screen 64, 64) drawn white.
    auto whiteCount = [&](DWORD flag, bool twoSided) {
        auto* item = new OneLeaf(flag, twoSided, white);
        MakeShow({item});
        const auto frame = FrameAt(0.1f);
        int n = 0;
        for (int y = 50; y < 78; ++y)
            for (int x = 54; x < 74; ++x) n += Near(At(frame, x, y), 0xFFFFFF, 8);
        return n;
    };
    const int ccw = whiteCount(1, false), cw = whiteCount(0, false);
    // One winding faces the viewer: exactly one of the two cull modes keeps the leaf.
    EXPECT_TRUE((ccw > 200) != (cw > 200)) << ccw << " " << cw;
    EXPECT_TRUE(ccw == 0 || cw == 0) << ccw << " " << cw;
    EXPECT_GT(whiteCount(1, true), 200);
    EXPECT_GT(whiteCount(0, true), 200);
    DWORD cull = 0;
    dev()->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
}

TEST_F(LightTest, LeavesSpreadOverThePictureAndMove) {
    auto leaves = MakeLibraryLeaves(60, 24);
    QS_SlideContainer& slide = MakeShow({leaves.release()});
    auto* array = dynamic_cast<QS_3D_in_2D_array*>(slide.layerA[0].get());
    ASSERT_TRUE(array);
    ASSERT_TRUE(array->Batch.vertexBuffer) << "the library's leaf mesh did not load";
    ASSERT_TRUE(array->Batch.texture) << "the library's leaf picture did not load";
    EXPECT_GT(NodeRadius(array->Batch), 0.0f);

    const auto first = FrameAt(0.5f);
    const auto second = FrameAt(1.0f);
    // Leaves are drawn in every quarter of the picture, and not in the same places.
    int quarters[4] = {0, 0, 0, 0}, changed = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x) {
            if (!Near(At(first, x, y), kPicture, 10)) ++quarters[(x >= 64) + 2 * (y >= 64)];
            if (!Near(At(first, x, y), At(second, x, y), 10)) ++changed;
        }
    for (int q : quarters) EXPECT_GT(q, 20);
    EXPECT_GT(changed, 100);
}

TEST_F(LightTest, LeavesWithoutSizeOrModelDrawNothing) {
    auto noSize = MakeLibraryLeaves(30, 0);
    MakeShow({noSize.release()});
    const auto frame = FrameAt(0.5f);
    for (std::uint32_t c : frame) ASSERT_TRUE(Near(c & 0xFFFFFF, kPicture, 3));

    auto noMesh = MakeLibraryLeaves(30, 24);
    noMesh->MeshFile = EmbeddedFileRecord(9999, u"Parvenna.dll");
    MakeShow({noMesh.release()});
    for (std::uint32_t c : FrameAt(0.5f)) ASSERT_TRUE(Near(c & 0xFFFFFF, kPicture, 3));
}

// A stored leaves item whose mesh and picture records name no library and carry their
// own bytes (a white cube) draws its copies; without the mesh bytes it draws nothing.
TEST_F(LightTest, LeavesCarryingTheirOwnMeshAndPictureDraw) {
    const std::string cube = R"(xof 0303txt 0032
Mesh cube {
 8;
 -1;-1;-1;, -1;1;-1;, 1;1;-1;, 1;-1;-1;, -1;-1;1;, -1;1;1;, 1;1;1;, 1;-1;1;;
 6;
 4;0,1,2,3;, 4;7,6,5,4;, 4;4,5,1,0;, 4;3,2,6,7;, 4;1,5,6,2;, 4;4,0,3,7;;
}
)";
    const std::vector<BYTE> white = SolidBmp(8, 8, 0xFFFFFF);
    auto stored = [&](bool withMesh) {
        ByteBuilder b;
        b.block("QS_3D_in_2D_array_Constructor", 1).wstr("Own leaves").u32(30);
        b.u32(0).wstr("").u32(withMesh ? std::uint32_t(cube.size()) : 0u);
        if (withMesh) b.raw(cube.data(), cube.size());
        b.wstr("cube.x");
        b.u32(0).wstr("").u32(std::uint32_t(white.size())).raw(white.data(), white.size()).wstr("");
        b.u32(24).u32(40).u32(30).u32(20).u32(60).u32(280);   // size, speed, sway, change, spin, angle
        ItemBase(b, "Own leaves");
        Reader r(b.data());
        return r.context().ReadPolymorphicObject<QS_ABObj_Constructor>();
    };
    auto drawn = [&](QS_ABObj_Constructor* item) {
        MakeShow({item});
        int n = 0;
        for (std::uint32_t c : FrameAt(0.5f)) n += !Near(c & 0xFFFFFF, kPicture, 10);
        return n;
    };
    EXPECT_GT(drawn(stored(true)), 100);
    EXPECT_EQ(drawn(stored(false)), 0);
}

TEST_F(LightTest, WaterfallAndLeavesSlideDraws) {
    show_ = std::make_unique<QS_SlideShow_Light>();
    const std::vector<BYTE> bmp = SolidBmp(256, 256, kPicture);
    EmbeddedFileRecord picture(u"slide.bmp");
    picture.SetData(bmp.data(), bmp.size());
    QS_SlideContainer& slide = AddWaterfallLeavesSlide(*show_, *document_, picture, 256, 256);
    ASSERT_EQ(slide.settingsA.size(), 2u);
    show_->PrepareSlides();
    ASSERT_EQ(slide.layerA.size(), 2u);
    const auto first = FrameAt(0.5f);
    const auto second = FrameAt(1.0f);
    int changed = 0;
    for (size_t i = 0; i < first.size(); ++i) changed += !Near(first[i] & 0xFFFFFF, second[i] & 0xFFFFFF, 6);
    EXPECT_GT(changed, 200);
}
