// The camera's stored block and its walk: wander, path, clock and the guards.
#include <gtest/gtest.h>

#include "platform/win/crt_rand.h"
#include "tests/scene/runtime_test_util.h"
#include "scene/camera/camera.h"
#include "scene/resources/resource_types.h"

using namespace runtime_test;

namespace {

// A version 3 block in stored order: mode, area width and height, point count, the points, zoom,
// speed, then the link's path and stamp. The reader and writer tests share these bytes.
std::vector<std::uint8_t> CameraV3() {
    ByteBuilder b;
    b.block("QSM_Camera", 3).i32(2).u32(800).u32(600).u32(2);
    CamPoint(b, 100, 200, 4.0f, 150);
    CamPoint(b, 300, 250, 2.0f, 110);
    b.u32(150).u32(100).wstr("pic.png").i64(7);
    return b.data();
}

// Reads a block as a loader would, header first, because the body's layout depends on the version.
// The camera returned is a copy made by assignment, so every test that reads through here also
// checks that assignment carries the fields over. left receives the number of unread bytes; 0
// means the reader took exactly the block.
QSM_Camera ReadCamera(const std::vector<std::uint8_t>& bytes, size_t* left = nullptr) {
    Reader r(bytes);
    const DWORD version = r.context().ReadBlockHeader();
    QSM_Camera read;
    read.ReadBody(r.context(), version);
    QSM_Camera camera;
    camera = read;
    if (left) *left = r.remaining();
    return camera;
}

TextureInfo Picture(UINT w, UINT h) {
    TextureInfo info;
    info.width = w;
    info.height = h;
    // Height over width, so 1000 x 800 gives 0.8. A width of 0 gives 1 to avoid the division,
    // which the degenerate test relies on.
    info.aspect = w ? float(h) / float(w) : 1.0f;
    return info;
}

ViewQuad View(float w, float h) {
    ViewQuad q;
    q.SetRect(0, 0, w, h);
    return q;
}

// A camera on a 1000 x 800 picture, enabled and restarted.
void Start(QSM_Camera& camera) {
    // The picture comes first: a wander picks its targets from the picture's size, and the restart
    // should find that size and the enabled flag already set.
    camera.PlacePicture(View(100, 80), Picture(1000, 800), 1, false);
    camera.enabled.Load(1);
    camera.RestartPath();
}

}  // namespace

TEST(CameraBlock, Version3ReadsModeAreaPathZoomSpeedAndLink) {
    // Starts at 1 so that the 0 expected below can only come from the reader.
    size_t left = 1;
    QSM_Camera c = ReadCamera(CameraV3(), &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(c.mode.Get(), 2);
    EXPECT_EQ(c.areaWidth.Get(), 800u);
    EXPECT_EQ(c.areaHeight.Get(), 600u);
    ASSERT_EQ(c.path.PointCount(), 2);
    EXPECT_FLOAT_EQ(c.path.Point(0)->Position().x, 100.0f);
    EXPECT_FLOAT_EQ(c.path.Point(1)->travelTime.Get(), 2.0f);
    EXPECT_EQ(c.path.Point(0)->zoom.Get(), 150u);
    EXPECT_FLOAT_EQ(c.ZoomFactor(), 1.5f);
    // The raw speed is 100 here and gives 2.0, while 75 gives 1.5 in the older blocks: raw / 50
    // fits both.
    EXPECT_FLOAT_EQ(c.speed.Factor(), 2.0f);
    EXPECT_EQ(c.pictureLink.Path(), u"pic.png");
    EXPECT_EQ(c.pictureLink.Stamp(), 7);
}

TEST(CameraBlock, WriterGivesTheStoredLayout) {
    QSM_Camera c = ReadCamera(CameraV3());
    // Read, copied and written again, the block must match byte for byte, header included.
    EXPECT_EQ(Written(c), CameraV3());
}

TEST(CameraBlock, OlderVersions) {
    struct Case {
        std::uint32_t version;
        std::int32_t first;
        bool hasLink;
        int mode;
    };
    // Before version 3 the first number is only a switch: 5 and -3 both become mode 1, and 0 stays
    // 0. Version 2 has a link; versions 1 and 0 have none.
    for (const Case& k : {Case{2, 5, true, 1}, Case{2, 0, true, 0}, Case{1, -3, false, 1}, Case{0, 0, false, 0}}) {
        ByteBuilder b;
        // No area and no points are stored here, just the switch, the zoom of 200 and the speed of
        // 75.
        b.block("QSM_Camera", k.version).i32(k.first).u32(200).u32(75);
        if (k.hasLink) b.wstr("x.png").i64(3);
        size_t left = 1;
        QSM_Camera c = ReadCamera(b.data(), &left);
        EXPECT_EQ(left, 0u) << k.version;
        EXPECT_EQ(c.mode.Get(), k.mode) << k.version;
        EXPECT_EQ(c.path.PointCount(), 0);
        EXPECT_FLOAT_EQ(c.ZoomFactor(), 2.0f);
        EXPECT_FLOAT_EQ(c.speed.Factor(), 1.5f);
        // Without a stored link the path falls back to a fixed name.
        EXPECT_EQ(c.pictureLink.Path(), k.hasLink ? u"x.png" : u"Parvenna.dll");
    }
}

TEST(CameraBlock, PointRecordVersion0KeepsZoom100) {
    ByteBuilder b;
    // After the count of 1 comes the point: its version 0, x, y and z as 1, 2 and 3, then a travel
    // time of 9. It has no zoom field, so the zoom must come out as 100 and the next bytes, 120
    // and 50, must still be read as the camera's own.
    b.block("QSM_Camera", 3).i32(2).u32(0).u32(0).u32(1).i32(0).f32(1).f32(2).f32(3).f32(9);
    b.u32(120).u32(50).wstr("").i64(0);
    size_t left = 1;
    QSM_Camera c = ReadCamera(b.data(), &left);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(c.path.PointCount(), 1);
    EXPECT_EQ(c.path.Point(0)->zoom.Get(), 100u);
    EXPECT_FLOAT_EQ(c.path.Point(0)->travelTime.Get(), 9.0f);
}

TEST(CameraBlock, PointCountBeyondTheDataIsALoadFailure) {
    ByteBuilder b;
    // Promises 268435456 points and then ends. The read must stop with the load error, whatever
    // the count claims.
    b.block("QSM_Camera", 3).i32(2).u32(0).u32(0).u32(0x10000000);
    Reader r(b.data());
    const DWORD version = r.context().ReadBlockHeader();
    QSM_Camera c;
    try {
        c.ReadBody(r.context(), version);
        // Reached only if ReadBody returns normally; another type of exception would pass the
        // handler and fail the test too.
        FAIL() << "no failure";
    } catch (const HResultError& e) {
        EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND);
    }
}

TEST(CameraPlacement, ShownSizeByMode) {
    ScopedContext sc;
    struct Case {
        int mode, enabled, placement;
        unsigned zoom, areaW, areaH;
        float shownW, shownH;
    };
    const Case cases[] = {
        {0, 1, 1, 120, 0, 0, 1000, 800},     // off: the whole picture
        {1, 0, 1, 120, 0, 0, 1000, 800},     // not enabled
        {1, 1, 1, 125, 0, 0, 800, 640},      // wander: picture / zoom
        {1, 1, 3, 125, 0, 0, 1000, 800},     // as is: the whole picture
        {2, 1, 1, 120, 400, 300, 400, 300},  // path: the area
        {2, 1, 1, 120, 0, 0, 1000, 800},     // path without an area: the whole picture
        {1, 1, 1, 0, 0, 0, 1000, 800},       // zoom 0 cannot divide
    };
    for (const Case& k : cases) {
        QSM_Camera c;
        c.mode.Assign(k.mode);
        c.enabled.Load(k.enabled);
        c.zoom.Set(k.zoom);
        c.areaWidth.Assign(k.areaW);
        c.areaHeight.Assign(k.areaH);
        // Placing the picture is enough to publish the shown size and view in the context; no
        // Update is needed. With zoom 125 the width is 1000 / 1.25 = 800 and the height 800 / 1.25
        // = 640.
        c.PlacePicture(View(100, 80), Picture(1000, 800), k.placement, false);
        EXPECT_FLOAT_EQ(sc.context.shownWidth, k.shownW) << k.mode << " " << k.zoom;
        EXPECT_FLOAT_EQ(sc.context.shownHeight, k.shownH) << k.mode << " " << k.zoom;
        EXPECT_TRUE(Finite(sc.context.view));
    }
}

TEST(CameraPlacement, AreaFromPictureIs80Percent) {
    QSM_Camera c;
    // Fractions are dropped, not rounded: 80% of 1001 is 800.8 and gives 800, and 80% of 17 is
    // 13.6 and gives 13.
    c.SetAreaFromPicture(1001, 17);
    EXPECT_EQ(c.areaWidth.Get(), 800u);
    EXPECT_EQ(c.areaHeight.Get(), 13u);
}

TEST(CameraWalk, OffOrDisabledHandsInactiveZoom1) {
    ScopedContext sc;
    for (int enabled : {0, 1}) {
        QSM_Camera c;
        // Each pass has one reason to stay inactive: first a wander that is disabled, then an
        // enabled camera with mode 0. Start enables the camera, so the flag is set again after it.
        c.mode.Assign(enabled ? 0 : 1);
        Start(c);
        c.enabled.Load(enabled);
        for (int i = 0; i < 20; ++i) c.Update(0.1f * float(i));
        EXPECT_FALSE(sc.context.cameraActive);
        EXPECT_FLOAT_EQ(c.CurrentZoom(), 1.0f);
    }
}

TEST(CameraWalk, PathWithTwoPointsAlternatesWithTheFirstTravelTime) {
    ScopedContext sc;
    QSM_Camera c;
    c.mode.Assign(2);
    // The times differ so that the test can tell whose is used. The way back from the second point
    // also takes 2 s, the first point's time, and the 7 s never appear.
    c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(100, 100, 0)), nullptr)->travelTime.Assign(2.0f);
    c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(500, 300, 0)), nullptr)->travelTime.Assign(7.0f);
    c.path.Point(1)->zoom.Assign(200);
    Start(c);
    EXPECT_FLOAT_EQ(c.TargetCentre().x, 100.0f);
    std::vector<float> targets, lengths;
    float t = 0;
    for (int i = 0; i < 200; ++i, t += 0.05f) {
        // A changed segment end shows that Update has begun a new move, so target and length are
        // noted once for each move. Ten seconds in steps of 0.05 leave room for at least four
        // moves of 2 s.
        const float before = c.SegmentEnd();
        c.Update(t);
        if (c.SegmentEnd() != before) {
            targets.push_back(c.TargetCentre().x);
            lengths.push_back(c.SegmentEnd() - c.SegmentStart());
        }
        EXPECT_TRUE(Finite(sc.context.camera));
    }
    ASSERT_GE(targets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(targets[i], i % 2 == 0 ? 500.0f : 100.0f) << i;
        EXPECT_NEAR(lengths[i], 2.0f, 1e-4) << i;
    }
    EXPECT_TRUE(sc.context.cameraActive);
}

// Two points, zoom 100 and 200, 4 s from the first to the second and back: the centre
// and the zoom follow the half-cosine k = (1 - cos(pi x elapsed / 4)) / 2 both ways.
TEST(CameraWalk, PathEasesCentreAndZoomWithAHalfCosine) {
    ScopedContext sc;
    QSM_Camera c;
    c.mode.Assign(2);
    c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(100, 100, 0)), nullptr)->travelTime.Assign(4.0f);
    c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(500, 300, 0)), nullptr)->travelTime.Assign(9.0f);
    c.path.Point(0)->zoom.Assign(100);
    c.path.Point(1)->zoom.Assign(200);
    Start(c);
    struct Row {
        float time, x, y, zoom;
    };
    // At 1 s k is (1 - cos(pi / 4)) / 2 = 0.1464466, so x = 100 + 400 * k = 158.5786 and zoom = 1
    // + k. At 5 s the way back is 1 s old, and x = 500 - 400 * k = 441.4214.
    const Row rows[] = {
        {0.0f, 100.0f, 100.0f, 1.0f},           {1.0f, 158.5786f, 129.2893f, 1.1464466f},
        {2.0f, 300.0f, 200.0f, 1.5f},           {3.0f, 441.4214f, 270.7107f, 1.8535534f},
        {3.5f, 484.7759f, 292.3880f, 1.9619397f}, {4.0f, 500.0f, 300.0f, 2.0f},   // at P1, turning back
        {5.0f, 441.4214f, 270.7107f, 1.8535534f}, {6.0f, 300.0f, 200.0f, 1.5f},
        {8.0f, 100.0f, 100.0f, 1.0f},           {9.0f, 158.5786f, 129.2893f, 1.1464466f},
    };
    size_t next = 0;
    // Steps of 1/8 s (exact in binary, under the 0.2 s clamp) at speed factor 1.
    for (int i = 0; i <= 9 * 8 && next < std::size(rows); ++i) {
        const float t = float(i) * 0.125f;
        c.Update(t);
        if (t != rows[next].time) continue;
        const Row& r = rows[next++];
        EXPECT_NEAR(c.Centre().x, r.x, 1e-3) << "t = " << t;
        EXPECT_NEAR(c.Centre().y, r.y, 1e-3) << "t = " << t;
        EXPECT_NEAR(c.CurrentZoom(), r.zoom, 1e-5) << "t = " << t;
    }
    // The rows must be in time order and on multiples of 1/8 s. A row that is never met would hold
    // up all later ones, and this check would catch it.
    EXPECT_EQ(next, std::size(rows));
    EXPECT_TRUE(sc.context.cameraActive);
}

TEST(CameraWalk, PathWalksForwardThenBack) {
    QSM_Camera c;
    c.mode.Assign(2);
    // Only the order matters here, so PickNextTarget is called directly and no travel time has to
    // pass.
    for (float x : {0.0f, 10.0f, 20.0f, 30.0f}) c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(x, 0, 0)), nullptr);
    Start(c);
    std::vector<int> cursors;
    for (int i = 0; i < 8; ++i) {
        c.PickNextTarget(float(i));
        cursors.push_back(c.Cursor());
    }
    // The restart stands on point 0, so the first pick is 1. The walk turns at either end without
    // visiting the end point twice in a row.
    EXPECT_EQ(cursors, (std::vector<int>{1, 2, 3, 2, 1, 0, 1, 2}));
}

TEST(CameraWalk, PathWithOnePointSitsOnItWithZoom1) {
    ScopedContext sc;
    QSM_Camera c;
    c.mode.Assign(2);
    // The zoom of 300 is there to be ignored: with nowhere to travel, the camera stays at zoom 1.
    c.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(321, 123, 0)), nullptr)->zoom.Assign(300);
    Start(c);
    for (int i = 0; i < 30; ++i) c.Update(0.1f * float(i));
    EXPECT_FLOAT_EQ(c.Centre().x, 321.0f);
    EXPECT_FLOAT_EQ(c.Centre().y, 123.0f);
    EXPECT_FLOAT_EQ(c.CurrentZoom(), 1.0f);
}

TEST(CameraWalk, WanderWithZoom1EndsEveryMoveAtTheCentre) {
    crt_srand(7);
    QSM_Camera c;
    c.mode.Assign(1);
    // At zoom 1 the view is as large as the picture, which leaves 500, 400 as the only centre that
    // keeps it inside, whatever the random numbers are.
    c.zoom.Set(100);
    Start(c);
    for (int i = 0; i < 50; ++i) {
        c.PickNextTarget(float(i));
        EXPECT_FLOAT_EQ(c.TargetCentre().x, 500.0f);
        EXPECT_FLOAT_EQ(c.TargetCentre().y, 400.0f);
    }
}

TEST(CameraWalk, WanderPausesHalfASecondAndMovesFiveToSeven) {
    // A fixed seed makes the mix of pauses and moves the same on each run.
    crt_srand(3);
    QSM_Camera c;
    c.mode.Assign(1);
    Start(c);
    int pauses = 0, moves = 0;
    for (int i = 0; i < 200; ++i) {
        const D3DXVECTOR3 from = c.TargetCentre();
        c.PickNextTarget(10.0f * float(i));
        const float length = c.SegmentEnd() - c.SegmentStart();
        // An unchanged target marks a pause; anything else is a move to a new random centre.
        if (c.TargetCentre().x == from.x && c.TargetCentre().y == from.y) {
            EXPECT_FLOAT_EQ(length, 0.5f);
            ++pauses;
        } else {
            EXPECT_GE(length, 5.0f);
            EXPECT_LE(length, 7.0f);
            // Zoom 1.2: the view of the target stays inside the picture.
            EXPECT_GE(c.TargetCentre().x, 1000.0f / 1.2f / 2.0f - 0.01f);
            // Half the view is 1000 / 1.2 / 2 = 416.67, so x may run from 416.67 to 583.33, with
            // 0.01 spare for rounding.
            EXPECT_LE(c.TargetCentre().x, 1000.0f - 1000.0f / 1.2f / 2.0f + 0.01f);
            ++moves;
        }
    }
    // Makes sure that both branches above were really taken, and often.
    EXPECT_GT(pauses, 50);
    EXPECT_GT(moves, 50);
}

TEST(CameraWalk, SpeedRaw100RunsTheCameraTimeTwiceAsFast) {
    QSM_Camera c;
    c.speed.Set(100);
    // 100 steps of 0.05 s are 5 s, doubled to 10 by the speed. The first step counts too, since
    // the clock starts from 0.
    for (int i = 1; i <= 100; ++i) c.Update(0.05f * float(i));
    EXPECT_NEAR(c.CameraTime(), 10.0f, 1e-3);
}

TEST(CameraWalk, StepsOfMoreThan02SecondsAreClamped) {
    QSM_Camera c;
    c.Update(0.0f);
    // Five seconds at once move the camera's time by 0.2 only, so a stall doesn't make the camera
    // jump.
    c.Update(5.0f);
    EXPECT_NEAR(c.CameraTime(), 0.2f, 1e-6);
    c.Update(1.0f);   // time went back: no step
    EXPECT_NEAR(c.CameraTime(), 0.2f, 1e-6);
}

TEST(CameraWalk, DegenerateInputsGiveNoNaN) {
    ScopedContext sc;
    // Travel times of 0 and coincident points.
    QSM_Camera path;
    path.mode.Assign(2);
    // A move of no length and no duration would divide 0 by 0 if its progress were worked out as
    // elapsed time over length.
    for (int i = 0; i < 3; ++i) path.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(5, 5, 0)), nullptr)->travelTime.Assign(0.0f);
    Start(path);
    for (int i = 0; i < 50; ++i) {
        path.Update(0.02f * float(i));
        ASSERT_TRUE(std::isfinite(path.Centre().x) && std::isfinite(path.CurrentZoom()));
        ASSERT_TRUE(Finite(sc.context.camera));
    }
    // A wander with zoom 0 on a picture of size 0.
    QSM_Camera wander;
    wander.mode.Assign(1);
    wander.zoom.Set(0);
    // Spelled out because Start would place a 1000 x 800 picture. Zoom 0 and size 0 together try
    // the divisions by zoom and by picture size.
    wander.PlacePicture(View(100, 80), Picture(0, 0), 1, false);
    wander.enabled.Load(1);
    wander.RestartPath();
    for (int i = 0; i < 200; ++i) {
        wander.Update(0.1f * float(i));
        ASSERT_TRUE(std::isfinite(wander.Centre().x) && std::isfinite(wander.Centre().y));
        // The context's matrices are checked as well as the centre, since they are what the camera
        // hands on.
        ASSERT_TRUE(Finite(sc.context.camera) && Finite(sc.context.view));
    }
}
