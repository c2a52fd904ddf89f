// The rectangle base, the 3D object base and the 3D meshes in a 2D array: stored
// blocks from fixtures written from their layouts, the rectangle's two forms and
// clock, the instance lists, and the drift of the copies.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "tests/effects/effects_test_util.h"
#include "platform/win/crt_rand.h"
#include "sprites/array3d_in_2d.h"
#include "sprites/obj3d.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// One NaN or infinity among the sixteen cells is enough to fail, which is how a division by a zero
// size or radius would show in a world matrix.
bool Finite(const D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

// A 3D item that makes one empty root node per instance and counts what it is asked.
class TestMeshItem : public QS_3D_Obj_Ctrl {
public:
    // Declaring the copy constructor suppresses the implicit default one, so both are written out.
    // Clone copies through the second, and so does the test that checks the snapping of fractions.
    TestMeshItem() = default;
    TestMeshItem(const TestMeshItem&) = default;

    // Adds no data of its own, so the bytes written can be compared with a fixture made only of
    // base-class blocks.
    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    QS_ABObj_Constructor* Clone() const override { return new TestMeshItem(*this); }
    // One batch with nothing loaded into it, so no device is needed. AssignInstances indexes
    // batches[0] and relies on this having run first.
    void LoadMeshBatches(std::vector<MeshBatch>& batches) override { batches.resize(1); }
    // Rebuilds the batch's list from nothing each time. The batch holds plain pointers to nodes
    // owned by the instance list, so without the clear it would keep pointers to nodes already
    // dropped.
    void AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances, std::vector<MeshBatch>& batches) override {
        batches[0].instances.clear();
        for (auto& node : instances) batches[0].instances.push_back(node.get());
        ++assigned;
    }
    // The counter goes up before it is stored, so three instances are numbered 1, 2 and 3. The
    // list test uses the number to tell which one is left after the count is lowered.
    std::unique_ptr<QS_Frame> CreateInstance() override {
        auto node = std::make_unique<QS_Frame>();
        node->words[0] = ++made;   // the order of creation
        node->AddChild(new QS_Frame());
        return node;
    }

    int made = 0;
    int assigned = 0;
};

// The integers are the pixel edges in the order left, right, top, bottom, then two extras; the
// floats are the fractions in the same order, then the flag. Only versions above 1 carry the
// speed, so for version 1 the argument is ignored. Returns the builder it was given, with the item
// base appended.
ByteBuilder& ViewBlock(ByteBuilder& b, std::uint32_t version, std::uint32_t speed) {
    b.block("QS_ViewObjCtrl", version).i32(10).i32(90).i32(20).i32(80).i32(5).i32(6);
    b.f32(0.1f).f32(0.9f).f32(0.2f).f32(0.8f).u8(1);
    if (version > 1) b.u32(speed);
    return ItemBase(b, "mesh");
}

// "QS_3D_in_2D_array_Constructor" v1 with a mesh and a texture named in the library.
ByteBuilder ArrayBlock(std::uint32_t version) {
    // The version goes into the header only; the body is the same for every version. Each file
    // record is an id, a library, a byte count, that many bytes and a name, so the count of 3 must
    // match the three bytes given. The last six numbers are model size, speed, sway, change rate,
    // spin and direction angle.
    ByteBuilder b;
    b.block("QS_3D_in_2D_array_Constructor", version).wstr("Leaves").u32(12);
    b.u32(212).wstr("Parvenna.dll").u32(0).wstr("");                          // mesh record
    b.u32(213).wstr("Parvenna.dll").u32(3).bytes({1, 2, 3}).wstr("leaf.png");   // texture record
    b.u32(40).u32(60).u32(30).u32(20).u32(80).u32(270);
    ItemBase(b, "Leaves");
    return b;
}

}  // namespace

TEST(ViewObjCtrl, DefaultCoversTheDocument) {
    // Must come before the item, which takes its pixel edges from the document that is current
    // when it is made.
    ScopedDocument document(1024, 768);
    TestMeshItem item;
    EXPECT_EQ(item.PixelRect.left.Get(), 0);
    EXPECT_EQ(item.PixelRect.right.Get(), 1024);
    EXPECT_EQ(item.PixelRect.top.Get(), 0);
    EXPECT_EQ(item.PixelRect.bottom.Get(), 768);
    // The corners come as left-bottom, left-top, right-bottom, right-top, with y growing
    // downwards, so bottom is 768.
    const ViewQuad q = item.GetPixelRect();
    const float expected[4][2] = {{0, 768}, {0, 0}, {1024, 768}, {1024, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.v[i].x, expected[i][0]) << i;
        EXPECT_EQ(q.v[i].y, expected[i][1]) << i;
    }
    // Edges moved later keep the fractions in step.
    item.PixelRect.left.Set(256);
    // 256 of 1024 pixels is 0.25.
    EXPECT_FLOAT_EQ(item.LeftFraction, 0.25f);
}

TEST(ViewObjCtrl, CloneSnapsItsFractionsToWholePixels) {
    TestMeshItem item;   // made before any document: the fractions stay 0, 1, 0, 1
    EXPECT_EQ(item.RightFraction, 1.0f);
    item.LeftFraction = 0.25f;
    item.RightFraction = 0.7501f;
    ScopedDocument document(1000, 500);
    // The copy works out its edges against the document that is now current: 0.7501 x 1000 is
    // 750.1, which becomes pixel 750, and the fraction is then taken back from it as 750 / 1000 =
    // 0.75.
    TestMeshItem clone(item);
    EXPECT_EQ(clone.PixelRect.left.Get(), 250);
    EXPECT_EQ(clone.PixelRect.right.Get(), 750);
    EXPECT_EQ(clone.PixelRect.bottom.Get(), 500);
    EXPECT_FLOAT_EQ(clone.RightFraction, 0.75f);
    // A sprite as wide as the rectangle sits on its middle.
    const D3DXVECTOR3 p = clone.RandomPointInsetInView(250.0f, 10.0f);
    // An inset of 250 from both 250 and 750 leaves only x = 500. In y the inset of 10 leaves 10 to
    // 490, and the point is random there, so only the range is checked.
    EXPECT_FLOAT_EQ(p.x, 500.0f);
    EXPECT_GE(p.y, 10.0f);
    EXPECT_LE(p.y, 490.0f);
}

TEST(ViewObjCtrl, ClockTakesTheAbsoluteClampedStep) {
    struct Case {
        unsigned speed;
        float from, to, step;
    };
    // The elapsed time is made positive and capped at 0.2 before the speed scales it, with 50 as
    // factor 1. At speed 100, 0.5 s is cut to 0.2 and doubled to 0.4; at speed 25, 0.1 s is under
    // the cap and halved to 0.05.
    const Case cases[] = {{50, 9.5f, 10.0f, 0.2f}, {100, 9.5f, 10.0f, 0.4f}, {50, 10.0f, 9.0f, 0.2f},
                          {25, 1.0f, 1.1f, 0.05f}};
    for (const Case& c : cases) {
        TestMeshItem item;
        item.ViewSpeed.Set(c.speed);
        // This first call only brings the clock to the starting time. Whatever step it makes is
        // already in the total noted next, so the difference below is the second step alone.
        item.AdvanceViewClock(c.from);
        const float before = item.ViewTotal;
        item.AdvanceViewClock(c.to);
        EXPECT_NEAR(item.ViewStep, c.step, 1e-5) << c.speed << " " << c.from << " " << c.to;
        EXPECT_NEAR(item.ViewTotal - before, c.step, 1e-5);
    }
}

TEST(ViewObjCtrl, BlockVersions) {
    for (std::uint32_t version : {1u, 2u}) {
        ByteBuilder b;
        ViewBlock(b, version, 25);
        Reader r(b.data());
        TestMeshItem item;
        // Read is called directly here, not through the class registry, so the header has to be
        // consumed first and the version passed by hand.
        r.context().ReadBlockHeader();
        item.QS_ViewObjCtrl::Read(r.context(), version);
        EXPECT_EQ(r.remaining(), 0u);
        // A version 1 block has no speed, and the item keeps its default of 50.
        EXPECT_EQ(item.ViewSpeed.Get(), version > 1 ? 25u : 50u);
        EXPECT_EQ(item.PixelRect.right.Get(), 90);
        EXPECT_EQ(item.PixelRect.extraB.Get(), 6);
        EXPECT_FLOAT_EQ(item.BottomFraction, 0.8f);   // as stored: the edges are not announced
        EXPECT_TRUE(item.ViewFlag);
        EXPECT_EQ(item.name, u"mesh");
    }
}

TEST(Obj3DBase, BlockAndInstanceList) {
    ByteBuilder b;
    // Instance count, object size, then a library and stamp pair for the image (6) and another for
    // the mesh (68). The view block follows directly.
    b.block("QS_3D_Obj_Ctrl", 1).u32(3).u32(70).wstr("Parvenna.dll").i64(6).wstr("Parvenna.dll").i64(68);
    ViewBlock(b, 2, 50);
    Reader r(b.data());
    auto* item = new TestMeshItem();
    r.context().ReadBlockHeader();
    item->QS_3D_Obj_Ctrl::Read(r.context(), 1);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(item->InstanceCount.Get(), 3u);
    EXPECT_EQ(item->ObjectSize.Get(), 70u);
    EXPECT_EQ(item->ImageLink.Stamp(), 6);
    EXPECT_EQ(item->MeshLink.Stamp(), 68);

    // Writing gives the same block (the scene-item base in its newest form).
    const std::vector<BYTE> written = Written(*item);
    // The item base is written in a newer form than the fixture's, so its version 1 length is
    // taken off the end and only the bytes before it are compared.
    const size_t prefix = b.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("mesh").size();
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + prefix),
              std::vector<BYTE>(b.data().begin(), b.data().begin() + prefix));

    QS_3DObjArray array(item);
    ASSERT_EQ(array.Instances.size(), 3u);
    ASSERT_EQ(array.Batches.size(), 1u);
    EXPECT_EQ(array.Batches[0].instances.size(), 3u);
    RecordingRenderer renderer;
    array.Draw(renderer);   // each batch through the renderer
    ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawMeshBatches"});
    // The renderer is handed the array's own batch, not a copy, so the addresses match.
    EXPECT_EQ(renderer.calls[0].geometry, &array.Batches[0]);
    // Lowering the count drops the first ones made.
    item->InstanceCount.Set(1);
    // Set alone is enough for the array to follow the count. Of the nodes numbered 1 to 3 the one
    // numbered 3 stays, and the batch list has to shrink along with the instance list.
    ASSERT_EQ(array.Instances.size(), 1u);
    EXPECT_EQ(array.Instances.front()->words[0], 3u);
    EXPECT_EQ(array.Batches[0].instances.size(), 1u);
    item->InstanceCount.Set(0);
    EXPECT_TRUE(array.Instances.empty());
    EXPECT_TRUE(array.Batches[0].instances.empty());
    // A count a scene cannot mean is bounded.
    item->InstanceCount.Set(0xFFFFFFFFu);
    EXPECT_EQ(array.Instances.size(), size_t(kMaxMeshInstances));
    // Time backwards moves the clock as far as forwards.
    array.Update(1.0f);
    // From 1.0 back to 0.9 gives a step of 0.1: the difference counts without its sign, and the
    // speed of 50 read from the block leaves it unscaled.
    array.Update(0.9f);
    EXPECT_NEAR(item->ViewStep, 0.1f, 1e-5);
}

TEST(LeafArray, ReadsItsBlockWhateverTheVersion) {
    for (std::uint32_t version : {1u, 2u}) {
        ByteBuilder b = ArrayBlock(version);
        Reader r(b.data());
        // The reader picks the class by the name in the block header, so the cast that follows
        // also checks that the registry knows this class.
        std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
        auto* leaves = dynamic_cast<QS_3D_in_2D_array_Constructor*>(item.get());
        ASSERT_TRUE(leaves);
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(leaves->InstanceCount.Get(), 12u);
        EXPECT_EQ(leaves->MeshFile.Id(), 212u);
        EXPECT_EQ(leaves->MeshFile.Library(), u"Parvenna.dll");
        EXPECT_EQ(leaves->TextureFile.Size(), 3u);
        EXPECT_EQ(leaves->TextureFile.Name(), u"leaf.png");
        EXPECT_EQ(leaves->Drift.ModelSize.Get(), 40u);
        EXPECT_EQ(leaves->Drift.Speed.Get(), 60u);
        EXPECT_EQ(leaves->Drift.Sway.Get(), 30u);
        EXPECT_EQ(leaves->Drift.ChangeRate.Get(), 20u);
        EXPECT_EQ(leaves->Drift.Spin.Get(), 80u);
        EXPECT_EQ(leaves->Drift.Direction.DirectionAngle, 270);
        EXPECT_NEAR(leaves->Drift.Direction.Forward.y, 1.0f, 1e-6);
        EXPECT_EQ(leaves->name, u"Leaves");
        // The item is written with version 1 in its header, so a version 2 fixture would already
        // differ there.
        if (version == 1) {
            const std::vector<BYTE> written = Written(*leaves);
            const size_t prefix = b.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("Leaves").size();
            EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + prefix),
                      std::vector<BYTE>(b.data().begin(), b.data().begin() + prefix));
        }
    }
    // A record longer than the data is a load failure.
    ByteBuilder bad;
    // The record claims a million bytes and the data ends right after the count.
    bad.block("QS_3D_in_2D_array_Constructor", 1).wstr("x").u32(1).u32(0).wstr("").u32(1000000);
    Reader r(bad.data());
    EXPECT_ANY_THROW(delete r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
}

TEST(LeafArray, DirectionVectors) {
    struct Case {
        int angle;
        float fx, fy, ax, ay;
    };
    // Forward is (cos, -sin) and Across is (-sin, -cos) with y growing downwards. At 270 degrees
    // the sine is -1, which gives Forward (0, 1), straight down, and Across (1, 0).
    const Case cases[] = {{0, 1, 0, 0, -1}, {90, 0, -1, -1, 0}, {180, -1, 0, 0, 1}, {270, 0, 1, 1, 0}};
    for (const Case& c : cases) {
        DriftDirection d;
        d.SetAngle(c.angle);
        EXPECT_NEAR(d.Forward.x, c.fx, 1e-6) << c.angle;
        EXPECT_NEAR(d.Forward.y, c.fy, 1e-6) << c.angle;
        EXPECT_NEAR(d.Across.x, c.ax, 1e-6) << c.angle;
        EXPECT_NEAR(d.Across.y, c.ay, 1e-6) << c.angle;
    }
    // Any stored angle is taken: the extremes give unit vectors (and no overflow).
    for (int angle : {INT_MAX, INT_MIN, -90}) {
        DriftDirection d;
        d.SetAngle(angle);
        // The angle is kept exactly as given and not brought into 0 to 359; only the vectors
        // derived from it are checked for length.
        EXPECT_EQ(d.DirectionAngle, angle);
        EXPECT_NEAR(std::hypot(d.Forward.x, d.Forward.y), 1.0f, 1e-5) << angle;
        EXPECT_NEAR(std::hypot(d.Across.x, d.Across.y), 1.0f, 1e-5) << angle;
    }
}

TEST(LeafArray, CopiesReenterAtTheOppositeEdge) {
    ScopedDocument document(400, 300);
    DriftSettings s;
    s.ModelSize.Assign(40);
    s.Direction.SetAngle(270);
    QS_LeafFallAnim anim(&s);
    QS_Frame node;
    // Half the model size is the margin outside the document: 300 + 40 / 2 = 320, so 321 is just
    // beyond it. The copy comes back at -20, the same margin above the top, with a new random x
    // across the width.
    anim.PositionMatrix.m[3][0] = 100.0f;
    anim.PositionMatrix.m[3][1] = 321.0f;   // past H + 20
    // The clock is shared state that Animate reads; it is not passed in. A copy's step is the
    // difference from the time of its previous call, so the clock must be set before each one.
    DriftClock() = 0.1f;
    anim.Animate(node);
    EXPECT_EQ(anim.PositionMatrix.m[3][1], -20.0f);
    EXPECT_GE(anim.PositionMatrix.m[3][0], 0.0f);
    EXPECT_LE(anim.PositionMatrix.m[3][0], 400.0f);
    // The next step moves it down by speed x factor x step x 50.
    DriftClock() = 0.2f;
    anim.Animate(node);
    // The speed is the default 50 here. A factor of 1 would give 50 x 0.1 x 50 = 250 and put the
    // copy at 230.
    EXPECT_NEAR(anim.PositionMatrix.m[3][1], -20.0f + 50 * anim.SpeedFactor * 0.1f * 50, 1e-3);
    // Backwards time steps as far.
    DriftClock() = 0.1f;
    anim.Animate(node);
    EXPECT_NEAR(anim.TimeStep, 0.1f, 1e-6);
}

TEST(LeafArray, SwayTumbleAndSpeedSettings) {
    ScopedDocument document(400, 300);
    DriftSettings s;
    s.ModelSize.Assign(40);
    s.Sway.Assign(0);
    s.Speed.Assign(0);
    // The animator draws its position, angles and rates at random when it is made, so the seed has
    // to be set before that to keep the run repeatable.
    crt_srand(7);
    QS_LeafFallAnim anim(&s);
    QS_Frame node;
    const float x = anim.PositionMatrix.m[3][0], y = anim.PositionMatrix.m[3][1], sway = anim.SwayFactor;
    const float swingY = anim.SwingY.angle, tumble = anim.TumbleX.angle;
    for (int i = 1; i <= 50; ++i) {
        DriftClock() = 0.1f * float(i);
        anim.Animate(node);
    }
    // No speed: no drift and no sway decision; no sway: no swing; the tumbling goes on.
    EXPECT_EQ(anim.PositionMatrix.m[3][0], x);
    EXPECT_EQ(anim.PositionMatrix.m[3][1], y);
    EXPECT_EQ(anim.SwayFactor, sway);
    EXPECT_EQ(anim.SwingY.angle, swingY);
    EXPECT_NE(anim.TumbleX.angle, tumble);
    for (float r : {anim.TumbleX.rate, anim.TumbleY.rate, anim.TumbleZ.rate}) {
        // The sign is left open because a copy may tumble either way; only the size of the rate is
        // bounded.
        EXPECT_GE(std::fabs(r), 7.0f);
        EXPECT_LE(std::fabs(r), 10.0f);
    }
    EXPECT_TRUE(Finite(node.world));
}

TEST(LeafArray, ZeroSizesGiveNothingRatherThanNaN) {
    ScopedDocument document(400, 300);
    // ModelSize 0, the default, and a model whose bounding sphere has no radius.
    for (unsigned size : {0u, 40u}) {
        DriftSettings s;
        s.ModelSize.Assign(size);
        QS_LeafFallAnim anim(&s);
        QS_Frame node;   // radius 0 in its spare words
        DriftClock() = 0.1f;
        anim.Animate(node);
        EXPECT_TRUE(Finite(node.world)) << size;
        D3DXVECTOR3 corner(1, 1, 1), out;
        D3DXVec3TransformCoord(&out, &corner, &node.world);
        D3DXVECTOR3 origin(0, 0, 0), o;
        D3DXVec3TransformCoord(&o, &origin, &node.world);
        // A zero scale sends the corner and the origin to the same place, so the copy has no
        // extent but still has a finite position.
        EXPECT_NEAR(out.x, o.x, 1e-4) << size;   // collapsed onto one point
    }
    // The run-time object without a loadable mesh (no device) keeps its copies finite.
    auto* item = new QS_3D_in_2D_array_Constructor();
    item->InstanceCount.Assign(3);
    QS_3D_in_2D_array array(item);
    EXPECT_EQ(array.Batch.children.size(), 3u);
    array.Update(0.5f);
    for (QS_Frame* child : array.Batch.children) EXPECT_TRUE(Finite(child->world));
    RecordingRenderer renderer;
    array.Draw(renderer);
    // Without a mesh there is nothing to draw, and the renderer must not be called at all.
    EXPECT_TRUE(renderer.calls.empty());
}

TEST(LeafArray, CopiesSpreadOverTheDocumentAndMove) {
    ScopedDocument document(800, 600);
    auto* item = new QS_3D_in_2D_array_Constructor();
    item->InstanceCount.Assign(200);
    item->Drift.ModelSize.Assign(20);
    item->Drift.Direction.SetAngle(280);
    item->Drift.Sway.Assign(30);
    QS_3D_in_2D_array array(item);
    ASSERT_EQ(array.Batch.children.size(), 200u);
    int quadrants[4] = {0, 0, 0, 0};
    std::vector<D3DXVECTOR2> before;
    for (QS_Frame* child : array.Batch.children) {
        const auto& m = static_cast<QS_SreamAnim*>(child->animator.get())->PositionMatrix;
        const float x = m.m[3][0], y = m.m[3][1];
        EXPECT_TRUE(x >= 0 && x <= 800 && y >= 0 && y <= 600);
        // Adds 1 for the right half and 2 for the lower half, so a copy at (500, 400) counts in
        // quadrant 3.
        ++quadrants[(x >= 400 ? 1 : 0) + (y >= 300 ? 2 : 0)];
        before.emplace_back(x, y);
    }
    // An even spread puts about 50 of the 200 copies in each quadrant; asking for more than 25
    // leaves room for chance.
    for (int q : quadrants) EXPECT_GT(q, 25);
    array.Update(0.1f);
    array.Update(0.2f);
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        // The updates neither add nor remove copies, so index i still means the copy whose
        // position was noted above.
        const auto& m = static_cast<QS_SreamAnim*>(array.Batch.children[i]->animator.get())->PositionMatrix;
        if (m.m[3][0] != before[i].x || m.m[3][1] != before[i].y) ++moved;
    }
    EXPECT_EQ(moved, 200);
    // Fewer copies than there are: the first ones go.
    QS_Frame* last = array.Batch.children.back();
    static_cast<QS_3D_in_2D_array_Constructor*>(array.Settings())->InstanceCount.Assign(1);
    // The count was changed with Assign this time, so the array is told to catch up by hand. The
    // last child's address was kept beforehand to show that the newest copy is the one left.
    array.SyncInstances();
    ASSERT_EQ(array.Batch.children.size(), 1u);
    EXPECT_EQ(array.Batch.children.front(), last);
}
