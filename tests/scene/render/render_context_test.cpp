// Picture placement, camera and world composition of the render context, as matrices.
#include <gtest/gtest.h>

#include "scene/render/render_context.h"
#include "scene/resources/resource_types.h"

namespace {

// Transforms (x, y, 0) as a point with w = 1, so translations count, and divides by the resulting
// w.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, float x, float y) {
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(x, y, 0);
    D3DXVec3TransformCoord(&out, &in, &m);
    return out;
}

void ExpectRect(const FloatRect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3);
    EXPECT_NEAR(r.y, y, 1e-3);
    EXPECT_NEAR(r.w, w, 1e-3);
    EXPECT_NEAR(r.h, h, 1e-3);
}

TEST(PictureRect, ModesForA1024x768PictureIn1920x1080) {
    const FloatRect picture{0, 0, 1024, 768};
    // The two scales are 1920 / 1024 = 1.875 and 1080 / 768 = 1.40625. Fit takes the smaller,
    // giving 1440 x 1080 with (1920 - 1440) / 2 = 240 at the left; fill takes the larger, giving
    // 1920 x 1440 with (1080 - 1440) / 2 = -180 at the top.
    ExpectRect(ComputePictureRect(picture, 1920, 1080, kPictureFit), 240, 0, 1440, 1080);
    ExpectRect(ComputePictureRect(picture, 1920, 1080, kPictureFill), 0, -180, 1920, 1440);
    ExpectRect(ComputePictureRect(picture, 1920, 1080, kPictureStretch), 0, 0, 1920, 1080);
    ExpectRect(ComputePictureRect(picture, 1920, 1080, kPictureAsIs), 0, 0, 1920, 1080);
    // Same aspect as the view: fit and fill agree.
    ExpectRect(ComputePictureRect({0, 0, 1600, 900}, 1920, 1080, kPictureFit), 0, 0, 1920, 1080);
    ExpectRect(ComputePictureRect({0, 0, 1600, 900}, 1920, 1080, kPictureFill), 0, 0, 1920, 1080);
    // A picture without a size fills the view instead of dividing by zero.
    ExpectRect(ComputePictureRect({0, 0, 0, 0}, 800, 600, kPictureFit), 0, 0, 800, 600);
}

TEST(RenderContextMath, PlacementMapsPictureCornersIntoTheView) {
    RenderContext rc;
    rc.SetPlacement({100, 50, 1920, 1080}, {0, 0, 1024, 768}, kPictureFit);
    D3DXVECTOR3 tl = Apply(rc.view, 0, 0), br = Apply(rc.view, 1024, 768);
    // The view's own origin is added to the fitted rectangle: 100 + 240 = 340 at the left and 340
    // + 1440 = 1780 at the right. The relative matrix checked further down leaves that origin out
    // and gives 240.
    EXPECT_NEAR(tl.x, 340, 1e-2);
    EXPECT_NEAR(tl.y, 50, 1e-2);
    EXPECT_NEAR(br.x, 1780, 1e-2);
    EXPECT_NEAR(br.y, 1130, 1e-2);
    const D3DXVECTOR3 back = Apply(rc.inverseView, 1780, 1130);
    EXPECT_NEAR(back.x, 1024, 1e-2);
    EXPECT_NEAR(back.y, 768, 1e-2);
    const D3DXVECTOR3 rel = Apply(rc.viewRelative, 0, 0);
    EXPECT_NEAR(rel.x, 240, 1e-2);
    EXPECT_EQ(rc.picturePosition, kPictureFit);
}

TEST(RenderContextMath, CameraAtTheMiddleWithZoomOneIsIdentity) {
    RenderContext rc;
    rc.SetPlacement({0, 0, 800, 600}, {0, 0, 400, 300}, kPictureFit);
    rc.SetCamera(1000, 700, D3DXVECTOR3(200, 150, 0), 1.0f, true);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&rc.camera));
    // Half of what the given size has beyond the picture: (1000 - 400) / 2 = 300 and (700 - 300) /
    // 2 = 200. The camera stays the identity all the same, as its centre is the picture's own
    // middle.
    EXPECT_FLOAT_EQ(rc.parallaxOffset.x, 300);
    EXPECT_FLOAT_EQ(rc.parallaxOffset.y, 200);

    // Zoom 2 about the middle of the shown window, the centre moved there first.
    rc.SetCamera(400, 300, D3DXVECTOR3(100, 100, 0), 2.0f, true);
    const D3DXVECTOR3 c = Apply(rc.camera, 100, 100);
    EXPECT_NEAR(c.x, 200, 1e-3);
    EXPECT_NEAR(c.y, 150, 1e-3);
    // Ten units right of the centre become twenty at zoom 2, so x is 200 + 20.
    const D3DXVECTOR3 p = Apply(rc.camera, 110, 100);
    EXPECT_NEAR(p.x, 220, 1e-3);
}

TEST(RenderContextMath, ComposeWorld) {
    RenderContext rc;
    rc.SetPlacement({0, 0, 800, 600}, {0, 0, 800, 600}, kPictureFit);
    // All the matrices here are plain translations, so each expected value is a sum, and the order
    // of the factors does not show in the results.
    D3DXMatrixTranslation(&rc.parallax, 5, 7, 0);
    D3DXMATRIX object, out;
    D3DXMatrixTranslation(&object, 1, 2, 0);

    rc.SetCamera(800, 600, D3DXVECTOR3(300, 300, 0), 1.0f, false);
    rc.ComposeWorld(&out, object);   // inactive: object x base world, no parallax
    EXPECT_NEAR(Apply(out, 0, 0).x, 1, 1e-4);

    rc.SetCamera(800, 600, D3DXVECTOR3(300, 300, 0), 1.0f, true);
    rc.ComposeWorld(&out, object);   // camera shifts by (100, 0), then parallax
    EXPECT_NEAR(Apply(out, 0, 0).x, 1 + 100 + 5, 1e-3);
    EXPECT_NEAR(Apply(out, 0, 0).y, 2 + 0 + 7, 1e-3);

    // The mode is read at each ComposeWorld call, so changing the field takes effect without
    // another SetPlacement or SetCamera.
    rc.picturePosition = kPictureAsIs;   // no camera, parallax still applied
    rc.ComposeWorld(&out, object);
    EXPECT_NEAR(Apply(out, 0, 0).x, 1 + 5, 1e-4);
}

TEST(ViewQuadFit, LargestRectangleWithThePicturesAspect) {
    TextureInfo picture;
    picture.width = 1024;
    picture.height = 768;
    ViewQuad q;
    q.Fit(picture, 1920, 1080);
    EXPECT_FLOAT_EQ(q.Left(), 240);
    EXPECT_FLOAT_EQ(q.Top(), 0);
    EXPECT_FLOAT_EQ(q.Width(), 1440);
    EXPECT_FLOAT_EQ(q.Height(), 1080);
    // Corners in quad order: bottom-left, top-left, bottom-right, top-right.
    EXPECT_FLOAT_EQ(q.v[0].y, 1080);
    // The right edge is 240 + 1440, where 1440 = 1080 * 1024 / 768 is the width that fits the full
    // height.
    EXPECT_FLOAT_EQ(q.v[3].x, 1680);
    EXPECT_FLOAT_EQ(q.v[0].z, 1);
    EXPECT_FLOAT_EQ(q.v[0].v, 1);
    EXPECT_FLOAT_EQ(q.v[3].u, 1);
}

TEST(ScreenViewMath, TextureTransformForFitIsIdentityScale) {
    ScreenView sv;
    TextureInfo picture;
    picture.width = 800;
    picture.height = 600;
    sv.Place(800, 600, picture, kPictureFit, true);
    EXPECT_FLOAT_EQ(sv.inverseScaleU, 1.0f);
    EXPECT_FLOAT_EQ(sv.textureOffsetX, 0.0f);
    EXPECT_FLOAT_EQ(sv.picturePixelsPerViewPixel, 1.0f);
    EXPECT_EQ(sv.fittedRight, 800);
    // Stretch of a 4:3 picture into 16:9: u covers the pillarbox bands.
    sv.Place(1600, 900, picture, kPictureStretch, true);
    // Fitted to a height of 900 the picture would be 900 * 4 / 3 = 1200 wide. Stretching it over
    // 1600 scales u by 0.75, while the height is filled already and v keeps its scale of 1.
    EXPECT_NEAR(sv.inverseScaleU, 1200.0f / 1600.0f, 1e-5);
    EXPECT_FLOAT_EQ(sv.inverseScaleV, 1.0f);
}

}  // namespace

namespace {

TEST(TransformNodes, UpdateWorldPassesTheWorldDown) {
    QS_Frame parent, child;
    D3DXMatrixTranslation(&parent.local, 1, 0, 0);
    D3DXMatrixScaling(&child.local, 2, 2, 1);
    parent.AddChild(&child);
    D3DXMATRIX root;
    D3DXMatrixTranslation(&root, 0, 10, 0);
    parent.UpdateWorld(&root);
    const D3DXVECTOR3 p = Apply(parent.world, 0, 0);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 10);
    // The child's local matrix applies before the parent's world: (1, 1) doubles to (2, 2) and
    // then moves by (1, 10) to (3, 12). The other order would give (4, 22).
    const D3DXVECTOR3 c = Apply(child.world, 1, 1);   // (2, 2) then the parent's world
    EXPECT_FLOAT_EQ(c.x, 3);
    EXPECT_FLOAT_EQ(c.y, 12);
    EXPECT_EQ(parent.flags, 1u);
}

TEST(RegionGrids, BilinearInterpolationRowByRow) {
    const DX_V::PT c00{0, 0, 0, 0, 0}, c0N{10, 0, 0, 1, 0}, cM0{0, 20, 0, 0, 1}, cMN{10, 20, 4, 1, 1};
    // The arguments count cells, 2 columns and 4 rows, so the grid has 3 * 5 = 15 points, and the
    // point at row r and column c has index 3 * r + c. Row 1 lies a quarter of the way down, at y
    // = 20 / 4 = 5.
    const std::vector<DX_V::PT> g = InterpolateGrid(2, 4, c00, c0N, cM0, cMN);
    ASSERT_EQ(g.size(), 15u);
    EXPECT_FLOAT_EQ(g[1].x, 5);       // row 0, column 1
    EXPECT_FLOAT_EQ(g[3].y, 5);       // row 1, column 0
    EXPECT_FLOAT_EQ(g[14].z, 4);      // last row, last column
    // Only one corner has a z other than zero, so halfway along both axes z is 4 * 0.5 * 0.5 = 1.
    EXPECT_FLOAT_EQ(g[7].z, 1);       // row 2, column 1: half of the half
    EXPECT_FLOAT_EQ(g[7].u, 0.5f);
}

}  // namespace
