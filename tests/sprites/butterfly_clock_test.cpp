// Butterflies and clocks without a device: their stored blocks, the clock's square
// and hand angles for fixed local times, and a butterfly's wings, edges and instances.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/crt_rand.h"
#include "sprites/butterfly.h"
#include "sprites/clock.h"
#include "tests/effects/effects_test_util.h"

using namespace fx_test;

namespace {

// "QS_3D_Obj_Ctrl" v1: 3 instances, size 150, the picture "wing.png" (stamp 4) and the
// mesh "wing.x" (stamp 5), over a rectangle block of the whole document.
ByteBuilder& ObjBase(ByteBuilder& b) {
    b.block("QS_3D_Obj_Ctrl", 1).u32(3).u32(150).wstr("wing.png").i64(4).wstr("wing.x").i64(5);
    b.block("QS_ViewObjCtrl", 2).i32(0).i32(640).i32(0).i32(480).i32(0).i32(0);
    b.f32(0.0f).f32(1.0f).f32(0.0f).f32(1.0f).u8(1).u32(50);
    // ExpectHead measures the closing base block using this same name, so the two must change
    // together.
    return ItemBase(b, "flutter");
}

// The fields must be appended in the order the reader takes them. ObjBase returns a reference to
// the local builder, and the return copies it before the local goes.
ByteBuilder ButterflyBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_ButterflyConstructor", version).wstr("body.png").i64(6).wstr("body.x").i64(7).u32(30).u32(70);
    // Version 1 has no scale field; an item read from it is expected to end up with 1.0.
    if (version > 1) b.f32(1.5f);
    return ObjBase(b);
}

ByteBuilder ClockBlock() {
    ByteBuilder b;
    // The order is left, right, top, bottom, then the centre: 512 and 384, each minus and plus
    // 200. These match what a default clock computes in a 1024 x 768 document.
    b.block("QS_ClockConstructor", 1).i32(312).i32(712).i32(184).i32(584).i32(512).i32(384);
    b.wstr("hands.png").i64(8);
    return ObjBase(b);
}

std::tm Time(int h, int m, int s) {
    std::tm t{};
    t.tm_hour = h, t.tm_min = m, t.tm_sec = s;
    return t;
}

std::tm g_time;
bool g_timeKnown = true;
// The time is copied out even when the result is false, so a caller that ignored the result would
// visibly move the hands.
bool FixedTime(std::tm& out) {
    out = g_time;
    return g_timeKnown;
}

// Where a hand's local +z (twelve o'clock) points after its animator: degrees clockwise.
float HandAngle(const QS_Frame& node) {
    const float x = node.world.m[2][0], z = node.world.m[2][2];
    float a = std::atan2(x, z) * 180.0f / 3.14159265f;
    return a < -1e-3f ? a + 360.0f : a;
}

// Compares the written bytes with the fixture up to the closing base block, whose size is found by
// building one. The base is left out of the comparison. The size assertion also keeps std::equal
// from reading past the written data; if it fails, it leaves this helper but not the calling test.
void ExpectHead(const std::vector<BYTE>& written, const ByteBuilder& fixture) {
    const size_t head = fixture.size() - ByteBuilder().block("QS_ABObj_Constructor", 1).wstr("flutter").size();
    ASSERT_GT(written.size(), head);
    EXPECT_TRUE(std::equal(fixture.data().begin(), fixture.data().begin() + head, written.begin()));
}

}  // namespace

TEST(Butterfly, ReadsBothVersionsAndWritesTheNewest) {
    for (std::uint32_t version : {2u, 1u}) {
        SCOPED_TRACE(version);
        // Starts at a wrong value, so the zero check below fails if the reader does not set it.
        size_t left = 1;
        auto b = ReadItem<QS_ButterflyConstructor>(ButterflyBlock(version), &left);
        ASSERT_TRUE(b);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(b->BodyImageLink.Path(), u"body.png");
        EXPECT_EQ(b->BodyMeshLink.Stamp(), 7);
        EXPECT_EQ(b->StoredValueA.Get(), 30u);
        EXPECT_EQ(b->StoredValueB.Get(), 70u);
        EXPECT_FLOAT_EQ(b->WingScale, version > 1 ? 1.5f : 1.0f);
        EXPECT_EQ(b->InstanceCount.Get(), 3u);
        EXPECT_EQ(b->ObjectSize.Get(), 150u);
        EXPECT_EQ(b->MeshLink.Path(), u"wing.x");
    }
    auto b = ReadItem<QS_ButterflyConstructor>(ButterflyBlock(2));
    ExpectHead(Written(*b), ButterflyBlock(2));
    ExpectCutsFail<QS_ButterflyConstructor>(ButterflyBlock(2));

    QS_ButterflyConstructor d;
    EXPECT_EQ(d.BodyImageLink.Stamp(), 6);
    EXPECT_EQ(d.BodyMeshLink.Stamp(), 68);
    EXPECT_EQ(d.MeshLink.Stamp(), 69);
    EXPECT_EQ(d.MeshLink.Path(), u"Parvenna.dll");
    EXPECT_TRUE(d.ImageLink.Path().empty());
    EXPECT_EQ(d.ObjectSize.Get(), 100u);
    EXPECT_TRUE(d.ViewFlag);
    EXPECT_FALSE(d.HitTest(10.0f, 10.0f));
}

TEST(Clock, ReadsWritesAndKeepsItsSquare) {
    size_t left = 1;
    auto c = ReadItem<QS_ClockConstructor>(ClockBlock(), &left);
    ASSERT_TRUE(c);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(c->ClockRect.left.Get(), 312);
    EXPECT_EQ(c->ClockRect.extraB.Get(), 384);
    EXPECT_EQ(c->HandsImageLink.Path(), u"hands.png");
    ExpectHead(Written(*c), ClockBlock());
    ExpectCutsFail<QS_ClockConstructor>(ClockBlock());

    // Must exist before the clock is built, since the default centre is half the document: 512,
    // 384.
    ScopedDocument document(1024, 768);
    QS_ClockConstructor clock;
    EXPECT_EQ(clock.ClockRect.extraA.Get(), 512);
    EXPECT_EQ(clock.ClockRect.extraB.Get(), 384);
    EXPECT_EQ(clock.MeshLink.Stamp(), 70);
    EXPECT_EQ(clock.ImageLink.Stamp(), 71);
    EXPECT_EQ(clock.HandsImageLink.Stamp(), 72);
    EXPECT_EQ(clock.ObjectSize.Get(), 400u);
    EXPECT_TRUE(clock.ReservedFlag26());
    // The face animator places the square about the centre when it is bound.
    AC_Static face(&clock);
    // Half the default size of 400 on each side of the centre: 512 - 200 = 312 and 512 + 200 =
    // 712, then 384 - 200 = 184 and 384 + 200 = 584.
    EXPECT_EQ(clock.ClockRect.left.Get(), 312);
    EXPECT_EQ(clock.ClockRect.right.Get(), 712);
    EXPECT_EQ(clock.ClockRect.top.Get(), 184);
    EXPECT_EQ(clock.ClockRect.bottom.Get(), 584);
    const ViewQuad q = clock.GetPixelRect();
    // Corner order is bottom left, top left, bottom right, top right.
    const float expected[4][2] = {{312, 584}, {312, 184}, {712, 584}, {712, 184}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.v[i].x, expected[i][0]) << i;
        EXPECT_EQ(q.v[i].y, expected[i][1]) << i;
    }
    // The edges belong to the square, so its own corner is a hit. The next point is one pixel too
    // far left but well inside vertically, so x alone decides it.
    EXPECT_TRUE(clock.HitTest(312.0f, 584.0f));
    EXPECT_FALSE(clock.HitTest(311.0f, 400.0f));
    // Setting the size reaches the bound face with no further call. 401 / 2 is cut to 200, which
    // leaves the edges where they were, while the scale takes the full 401.
    clock.ObjectSize.Set(401);   // an odd size: half 200
    EXPECT_EQ(clock.ClockRect.left.Get(), 312);
    EXPECT_EQ(clock.ClockRect.right.Get(), 712);
    EXPECT_FLOAT_EQ(face.Scale._11, 401.0f);
    // The copy keeps the square and the centre.
    std::unique_ptr<QS_ABObj_Constructor> copy(clock.Clone());
    EXPECT_EQ(static_cast<QS_ClockConstructor&>(*copy).ClockRect.bottom.Get(), 584);
    EXPECT_EQ(static_cast<QS_ClockConstructor&>(*copy).ClockRect.extraA.Get(), 512);
}

TEST(Clock, HandsFollowTheLocalTime) {
    // The time source is shared by the whole process, so it has to be put back at the end or later
    // tests would read this fixed time.
    SetClockTimeSource(&FixedTime);
    struct Case {
        std::tm time;
        float minute, hour;
    };
    // The minute hand turns 6 degrees a minute plus 0.1 a second: 30 seconds give 3. The hour hand
    // turns 30 degrees an hour, counted modulo 12, plus 0.5 a minute: 23:59 gives 330 + 29.5 =
    // 359.5. Seconds do not move the hour hand, so 12:00:30 stays at 0.
    const Case cases[] = {{Time(3, 30, 0), 180.0f, 105.0f},
                          {Time(12, 0, 30), 3.0f, 0.0f},
                          {Time(23, 59, 0), 354.0f, 359.5f},
                          {Time(9, 15, 0), 90.0f, 277.5f}};
    ScopedDocument document(1024, 768);
    QS_ClockConstructor clock;
    std::unique_ptr<QS_Frame> root = clock.CreateInstance();
    ASSERT_EQ(root->children.size(), 2u);
    // Both references point into the tree owned by root and are dead once it is deleted. The hour
    // hand is the first child.
    QS_Frame& hour = *root->children[0];
    QS_Frame& minute = *root->children[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minute);
        g_time = c.time;
        // Updating the tree runs the animators, so the time must be set before this call.
        root->UpdateWorld(nullptr);
        EXPECT_NEAR(AC_ClockArrow::MinuteAngle(c.time), c.minute, 1e-3f);
        EXPECT_NEAR(AC_ClockArrow::HourAngle(c.time), c.hour, 1e-3f);
        // On screen (the face turned about X, y downwards) a hand at angle a points
        // (sin a, -cos a): twelve is up, three to the right.
        const D3DXVECTOR3 tip(0.0f, 0.0f, 20.0f);
        D3DXVECTOR3 at;
        D3DXVec3TransformCoord(&at, &tip, &minute.world);
        const D3DXVECTOR3 centre(float(clock.ClockRect.extraA.Get()), float(clock.ClockRect.extraB.Get()), 0.0f);
        const float a = c.minute * 3.14159265f / 180.0f;
        // Dividing by the length below leaves only the direction, so the check does not depend on
        // how large the hands are drawn.
        const float length = std::sqrt((at.x - centre.x) * (at.x - centre.x) + (at.y - centre.y) * (at.y - centre.y));
        ASSERT_GT(length, 1.0f);
        EXPECT_NEAR((at.x - centre.x) / length, std::sin(a), 1e-3f);
        // At 3:30 the minute hand is at 180 degrees, where -cos is +1: down the screen, since y
        // grows downwards.
        EXPECT_NEAR((at.y - centre.y) / length, -std::cos(a), 1e-3f);
        (void)hour;
    }
    // A failed query leaves the hands where they were.
    const D3DXMATRIX before = minute.world;
    g_timeKnown = false;
    // The last case left the minute hand at 90 degrees and six o'clock would send it to 0, so a
    // time wrongly taken over would change the matrix.
    g_time = Time(6, 0, 0);
    minute.animator->Animate(minute);
    EXPECT_EQ(std::memcmp(&before, &minute.world, sizeof before), 0);
    g_timeKnown = true;
    SetClockTimeSource(nullptr);
    DeleteNodeTree(std::move(root));
}

TEST(Butterfly, WingsFlapBetweenTheirLimits) {
    ScopedDocument document(640, 480);
    QS_ButterflyConstructor item;
    // Each update of the tree advances the flight by this step, so the test controls time itself.
    item.ViewStep = 0.02f;
    // Creating the butterfly draws random numbers. The seed makes them repeatable, and the values
    // that matter here are overwritten below.
    crt_srand(3);
    std::unique_ptr<QS_Frame> root = item.CreateInstance();
    auto* flight = static_cast<AC_Butterfly*>(root->animator.get());
    ASSERT_EQ(root->children.size(), 2u);
    // Wings refers to the animators owned by the child nodes, so it is valid only while the tree
    // lives.
    EXPECT_EQ(static_cast<AC_ButterflyWing*>(root->children[0]->animator.get()), flight->Wings[0]);
    // Hold it in the middle, flying straight, with no decision due.
    flight->X = 320.0f, flight->Y = 240.0f;
    // With value and target equal there is nothing to ease towards, so the heading stays at 0,
    // which is along +x.
    flight->Heading.value = flight->Heading.target = 0.0f;
    // A time far in the future keeps a random decision from coming due and changing the course.
    flight->LastDecision = 1e9f;
    flight->VerticalSpeed.value = flight->VerticalSpeed.target = 0.0f;
    // 14 degrees a frame up to above 55, then 22.4 a frame down to below -55, then up.
    const float expected[] = {14, 28, 42, 56, 33.6f, 11.2f, -11.2f, -33.6f, -56.0f, -42.0f};
    // The direction flips after a step has passed the limit and the angle is not clamped: 42 + 14
    // = 56 is kept although it exceeds 55, and the next step gives 56 - 22.4 = 33.6. At the other
    // end -56 turns back to -42.
    for (float angle : expected) {
        root->UpdateWorld(nullptr);
        EXPECT_NEAR(flight->FlapAngle, angle, 1e-3f);
        // The first wing turns about Z by the angle, the second mirrors it in x.
        const D3DXMATRIX& w0 = flight->Wings[0]->Matrix;
        const D3DXMATRIX& w1 = flight->Wings[1]->Matrix;
        const float a = angle * 3.14159265f / 180.0f;
        EXPECT_NEAR(w0._11, std::cos(a), 1e-4f);
        EXPECT_NEAR(w0._12, std::sin(a), 1e-4f);
        EXPECT_NEAR(w1._11, -std::cos(a), 1e-4f);
        // The sine has the same sign for both wings, so they rise and fall together while their
        // cosines point to opposite sides.
        EXPECT_NEAR(w1._12, std::sin(a), 1e-4f);
        // The flag changes wings with the sign of the angle. None of the expected angles is 0, so
        // exactly one wing carries it in each step.
        EXPECT_EQ(root->children[0]->flags, angle > 0 ? 1u : 0u);
        EXPECT_EQ(root->children[1]->flags, angle < 0 ? 1u : 0u);
    }
    // It moved along its heading at its speed: 50 px/s for 10 frames of 0.02 s.
    EXPECT_NEAR(flight->X, 330.0f, 1e-2f);
    DeleteNodeTree(std::move(root));
}

TEST(Butterfly, EdgesTurnItBack) {
    ScopedDocument document(640, 480);
    QS_ButterflyConstructor item;
    // In a 640 x 480 document these put the limits at x 160 and 480 and at y 120 and 360. Each
    // case below lies outside just one of them.
    item.TopFraction = 0.25f, item.BottomFraction = 0.75f, item.LeftFraction = 0.25f, item.RightFraction = 0.75f;
    item.ViewStep = 0.02f;
    struct Case {
        const char* name;
        float x, y;
        int requested;
        float verticalTarget, headingTarget;
    };
    const Case cases[] = {
        {"below the bottom: rises, flapping", 320, 400, 0, -190.0f, 0.0f},
        {"above the top: sinks, gliding", 320, 100, 1, 100.0f, 0.0f},
        {"past the right: turns back", 600, 240, 0, 0.0f, -180.0f},
        {"past the left: turns right", 40, 240, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new animator for each case keeps targets and rates from carrying over; it runs on a
        // bare node without wings.
        AC_Butterfly flight(&item);
        QS_Frame node;
        flight.X = c.x, flight.Y = c.y;
        // 90 lies between the two turning targets and differs from both, so a turn shows up and an
        // unchanged heading can be told apart.
        flight.Heading.value = flight.Heading.target = 90.0f;
        flight.VerticalSpeed.value = flight.VerticalSpeed.target = 0.0f;
        flight.LastDecision = 1e9f;
        flight.Animate(node);
        EXPECT_EQ(flight.RequestedMode, c.requested);
        EXPECT_EQ(flight.VerticalSpeed.target, c.verticalTarget);
        // The speed starts at 0, so its rate must have the sign of the target. Negative means
        // rising, because y grows downwards.
        if (c.verticalTarget != 0.0f) EXPECT_EQ(flight.VerticalSpeed.rate > 0.0f, c.verticalTarget > 0.0f);
        if (c.x < 160 || c.x > 480) {
            EXPECT_EQ(flight.Heading.target, c.headingTarget);
            // The rate leads from the current 90 towards the target. Both -180 and 0 are below it,
            // so both cases expect -350.
            EXPECT_EQ(flight.Heading.rate, c.headingTarget > 90.0f ? 350.0f : -350.0f);
            EXPECT_EQ(flight.Speed.target, 300.0f);
        } else {
            EXPECT_EQ(flight.Heading.target, 90.0f);
        }
    }
}

TEST(Butterfly, InstancesGoToTheBodyAndWingBatches) {
    ScopedDocument document(640, 480);
    QS_ButterflyConstructor item;
    item.InstanceCount.Load(3);
    // A fixed seed makes the start points the same on each run, so the inequality checks at the
    // end cannot fail by chance.
    crt_srand(11);
    std::unique_ptr<QS_ABObj> object(item.CreateRenderObj());
    auto& array = static_cast<QS_3DObjArray&>(*object);
    ASSERT_EQ(array.Batches.size(), 2u);
    EXPECT_FALSE(array.Batches[0].twoSided);
    EXPECT_TRUE(array.Batches[1].twoSided);
    ASSERT_EQ(array.Batches[0].instances.size(), 3u);
    // Two wings for each of the three butterflies. They are drawn two-sided, the bodies are not.
    ASSERT_EQ(array.Batches[1].instances.size(), 6u);
    auto it = array.Instances.begin();
    // The batches hold plain pointers to nodes owned by Instances. The wings of one butterfly
    // stand next to each other, in the order of its children.
    EXPECT_EQ(array.Batches[0].instances[0], it->get());
    EXPECT_EQ(array.Batches[1].instances[0], (*it)->children[0]);
    EXPECT_EQ(array.Batches[1].instances[1], (*it)->children[1]);
    // Each starts at its own random point.
    const auto* a = static_cast<AC_Butterfly*>(array.Instances.front()->animator.get());
    const auto* b = static_cast<AC_Butterfly*>(array.Instances.back()->animator.get());
    EXPECT_NE(a->X, b->X);
    EXPECT_NE(a->Heading.value, b->Heading.value);
}
