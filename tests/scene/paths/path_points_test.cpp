/*
 * Builds point records by hand, reads them through a stream context into vectors and checks the
 * fields, in one case writing them back to compare the bytes. Each vector starts with a 32-bit
 * count, and camera records carry a version ahead of their fields. Reading must use up exactly the
 * stored bytes, since a misjudged record would shift the ones after it.
 */
#include <gtest/gtest.h>

#include "core/stream/memory_writer.h"
#include "scene/paths/path_points.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

using test_support::Reader;

TEST(PathPoints, SplinePointRecordReadsPositionAndBothHandles) {
    const auto bytes = ByteBuilder().u32(1).i32(1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(-1).f32(-2).f32(-3).data();
    Reader r(bytes);
    std::vector<QS_SafePtr<DX_BSplinePnt>> points;
    ReadBSplinePointVector(r.context(), points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->Position(), (D3DXVECTOR3{1, 2, 3}));
    // The outgoing handle is stored before the incoming one.
    EXPECT_EQ(points[0]->handleOut.Get(), (D3DXVECTOR3{4, 5, 6}));
    EXPECT_EQ(points[0]->handleIn.Get(), (D3DXVECTOR3{-1, -2, -3}));
    EXPECT_EQ(r.remaining(), 0u);

    QS_IOF_W w;
    IOF_WriteContext wc(&w);
    WriteBSplinePointVector(wc, points);
    EXPECT_EQ(w.Bytes(), bytes);
}

TEST(PathPoints, CameraPointRecordVersionZeroKeepsTheDefaultZoom) {
    const auto bytes = ByteBuilder()
                           .u32(2)
                           .i32(0).f32(10).f32(20).f32(0).f32(3.5f)             // version 0: no zoom
                           .i32(1).f32(30).f32(40).f32(0).f32(7.0f).u32(150)    // version 1
                           .data();
    // The version belongs to each point, not to the vector. If it were ignored, the second
    // record's leading 1 would be read as the first point's zoom.
    Reader r(bytes);
    std::vector<QS_SafePtr<DX_CamPathPnt>> points;
    ReadCamPathPointVector(r.context(), points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->travelTime.Get(), 3.5f);
    EXPECT_EQ(points[0]->zoom.Get(), 100u);
    EXPECT_EQ(points[1]->Position(), (D3DXVECTOR3{30, 40, 0}));
    EXPECT_EQ(points[1]->zoom.Get(), 150u);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(PathPoints, SmartPointVectorAndCountsThatCannotFit) {
    Reader r(ByteBuilder().u32(2).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).data());
    std::vector<QS_SafePtr<DX_SmartPnt>> points;
    ReadSmartPointVector(r.context(), points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]->Position(), (D3DXVECTOR3{4, 5, 6}));
    // Points read separately have separate attachments, unlike copies.
    EXPECT_FALSE(points[0]->Attachment().SharesWith(points[1]->Attachment()));

    // The count claims 268,435,456 points of 12 bytes, but only 4 bytes follow. The read must
    // throw and leave the vector empty.
    Reader big(ByteBuilder().u32(0x10000000).f32(1).data());
    std::vector<QS_SafePtr<DX_SmartPnt>> none;
    EXPECT_THROW(ReadSmartPointVector(big.context(), none), HResultError);
    EXPECT_TRUE(none.empty());
}

TEST(PathPoints, CopiesShareTheAttachment) {
    DX_SmartPnt a(D3DXVECTOR3{1, 1, 1});
    DX_CamPathPnt b(a);
    EXPECT_TRUE(b.Attachment().SharesWith(a.Attachment()));
    // A camera point made from a plain point starts with the default travel time.
    EXPECT_EQ(b.travelTime.Get(), 5.0f);
}
