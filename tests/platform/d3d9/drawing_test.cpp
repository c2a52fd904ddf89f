// Pixels drawn by the device, read back at chosen points.
#include <algorithm>
#include <cstring>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Draws small scenes through the device and compares chosen pixels with colours worked out
// beforehand. Each test starts on a fresh device from the fixture, sets the states it depends on,
// draws with clockwise strips or lists, and then reads pixels back; states it leaves alone keep
// their Direct3D defaults, such as point filtering and culling of counter-clockwise faces. The
// blend and addressing tests run once per table entry, and the blend test recomputes the blend
// equation on the CPU to get its expected colour. Tolerance is 0 where the result must be exact
// and a few steps where filtering or blending rounds.
D3DMATRIX OrthoOffCenter(float l, float r, float b, float t) {   // left-handed, z 0..1
    D3DMATRIX m{};
    // For l = 0, r = 64, b = 64, t = 0 this gives _11 = 1/32, _22 = -1/32, _41 = -1 and _42 = 1,
    // so the point (10, 12) lands at (-0.6875, 0.625). The negative _22 turns y-down pixel
    // coordinates into y-up clip space, and z passes through unchanged.
    m._11 = 2 / (r - l);
    m._22 = 2 / (t - b);
    m._33 = 1;
    m._41 = (l + r) / (l - r);
    m._42 = (t + b) / (b - t);
    m._44 = 1;
    return m;
}

TEST_F(DeviceTest, ClearFillsTheViewportOnly) {
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    // Position 8, 16 and size 10 x 12, so the viewport covers x 8 to 17 and y 16 to 27. The points
    // below are its two opposite corners and their neighbours just outside.
    D3DVIEWPORT9 vp{8, 16, 10, 12, 0, 1};
    ASSERT_EQ(dev()->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF0000, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 16), 0x80FF0000, 0));
    EXPECT_TRUE(Near(Pixel(17, 27), 0x80FF0000, 0));
    EXPECT_TRUE(Near(Pixel(7, 16), 0xFF102030, 0));
    EXPECT_TRUE(Near(Pixel(18, 27), 0xFF102030, 0));
    EXPECT_TRUE(Near(Pixel(8, 28), 0xFF102030, 0));
    // Rectangles are clipped to the viewport.
    const D3DRECT r{0, 0, 12, 20};
    // Only the overlap [8, 12) x [16, 20) may turn green. Pixel (5, 5) is inside the rectangle but
    // outside the viewport, so it keeps the first clear colour.
    ASSERT_EQ(dev()->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(11, 19), 0xFF00FF00, 0));
    EXPECT_TRUE(Near(Pixel(12, 19), 0x80FF0000, 0));
    EXPECT_TRUE(Near(Pixel(5, 5), 0xFF102030, 0));
}

// Edges on integer coordinates run through pixel centres; the top-left rule keeps the left and top
// edges and drops the right and bottom ones, so [10, 20) x [12, 30) is covered exactly.
TEST_F(DeviceTest, PixelCentresAndTopLeftFillRule) {
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Takes the colour straight from the vertices, so no texture has a part in the result.
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The alpha argument defaults to the texture, and none is set here.
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawScreenQuad(10, 12, 20, 30, 0xFFFFFFFF), D3D_OK);
    // The scan goes two pixels beyond the left and top edges and three beyond the right and bottom
    // ones, so a quad shifted or grown by one pixel is caught on any side.
    for (int y = 10; y < 33; ++y)
        for (int x = 8; x < 23; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 12 && y < 30;
            EXPECT_TRUE(Near(Pixel(x, y), inside ? 0xFFFFFFFF : 0xFF000000, 0)) << x << "," << y;
        }
}

// The same rectangle as transformed XYZ vertices through an off-centre orthographic projection
// covers the same pixels as the pre-transformed one.
TEST_F(DeviceTest, TransformedVerticesMatchPretransformedOnes) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Top is 0 and bottom is 64, so vertex positions can be given directly in pixels with y
    // downwards.
    const D3DMATRIX proj = OrthoOffCenter(0, float(kSize), float(kSize), 0);
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1;
    world._41 = 5;   // moved right by 5 pixels through the world matrix
    dev()->SetTransform(D3DTS_PROJECTION, &proj);
    dev()->SetTransform(D3DTS_WORLD, &world);
    // Spans x 5 to 15 before the world matrix and 10 to 20 after it. If the translation were lost
    // or applied in the wrong place, pixels 15 to 19 would stay black.
    const V quad[4] = {{5, 30, 0.5f, 0xFF00FF00}, {5, 12, 0.5f, 0xFF00FF00}, {15, 30, 0.5f, 0xFF00FF00},
                       {15, 12, 0.5f, 0xFF00FF00}};
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    for (int y = 10; y < 33; ++y)
        for (int x = 8; x < 23; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 12 && y < 30;
            EXPECT_TRUE(Near(Pixel(x, y), inside ? 0xFF00FF00 : 0xFF000000, 0)) << x << "," << y;
        }
}

// Texture coordinates: v = 0 is the top row, and texel centres line up with pixel centres when a
// texture is drawn 1:1 with the usual -0.5 offset.
TEST_F(DeviceTest, TextureIsDrawnOneToOneWithTheHalfPixelOffset) {
    std::vector<std::uint32_t> texels(16 * 16);
    // Red encodes the column and green the row, so texel (3, 5) is 0xFF305000. All texels differ,
    // which exposes swapped axes or a flipped image.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + size_t(x)] = 0xFF000000u | (x * 16u) << 16 | (y * 16u) << 8;
    auto tex = MakeTexture(16, 16, texels);
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The left edge is at 19.5 and the centre of pixel 20 is at 20, so u there is 0.5 / 16, the
    // centre of texel 0. Without the offset, linear filtering would mix neighbours that differ by
    // 16 steps, far more than the tolerance of 1.
    ASSERT_EQ(DrawScreenQuad(20 - 0.5f, 30 - 0.5f, 36 - 0.5f, 46 - 0.5f, 0xFFFFFFFF), D3D_OK);
    // Steps of 5 and 3 both end on 15, so the first and last rows and columns are included.
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 3)
            EXPECT_TRUE(Near(Pixel(20 + x, 30 + y), texels[size_t(y) * 16 + size_t(x)], 1)) << x << "," << y;
}

// One blend setup. The name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct BlendCase {
    const char* name;
    DWORD src, dst, op;
};

// Gives the weight of one channel, with s and d as source and destination in r, g, b, a order from
// 0 to 1. The colour factors apply to alpha too: SRCCOLOR on channel 3 is the source alpha.
// BOTHSRCALPHA has no case and has to be replaced before the call, or it yields -1.
float Factor(DWORD f, int channel, const float s[4], const float d[4]) {   // channel 3 = alpha
    switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 1;
        case D3DBLEND_SRCCOLOR: return s[channel];
        case D3DBLEND_INVSRCCOLOR: return 1 - s[channel];
        case D3DBLEND_SRCALPHA: return s[3];
        case D3DBLEND_INVSRCALPHA: return 1 - s[3];
        case D3DBLEND_DESTALPHA: return d[3];
        case D3DBLEND_INVDESTALPHA: return 1 - d[3];
        case D3DBLEND_DESTCOLOR: return d[channel];
        case D3DBLEND_INVDESTCOLOR: return 1 - d[channel];
        default: return -1;
    }
}

class BlendTest : public DeviceTest, public ::testing::WithParamInterface<BlendCase> {};

// A textured, vertex-coloured quad (texture x diffuse) over a cleared target under each blend mode.
TEST_P(BlendTest, TexturedVertexColouredQuad) {
    const BlendCase& c = GetParam();
    const D3DCOLOR background = 0xC0406080;
    // Alphas of 0x80, 0xFF and 0x40 make the alpha-based factors differ between texels.
    const std::vector<std::uint32_t> texels = {0x80FF8040, 0xFF20C0FF, 0x40FFFFFF, 0xFF000000};
    const D3DCOLOR diffuse = 0xC0FFFF80;
    auto tex = MakeTexture(2, 2, texels);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev()->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev()->SetRenderState(D3DRS_DESTBLEND, c.dst);
    dev()->SetRenderState(D3DRS_BLENDOP, c.op);
    // Two texels across 32 pixels make each texel a flat block of 16 x 16, as point filtering is
    // the default.
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 32, diffuse), D3D_OK);
    for (int i = 0; i < 4; ++i) {
        const Rgba t = Split(texels[size_t(i)]), dv = Split(diffuse), bg = Split(background);
        // Dividing by 65025, which is 255 * 255, multiplies the two bytes as fractions. Texel 0
        // has alpha 0x80 and the diffuse 0xC0, so 128 * 192 / 65025 is about 0.378.
        const float s[4] = {t.r * dv.r / 65025.0f, t.g * dv.g / 65025.0f, t.b * dv.b / 65025.0f, t.a * dv.a / 65025.0f};
        const float d[4] = {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f};
        float out[4];
        DWORD src = c.src, dst = c.dst;
        // This source mode sets both factors and overrides the destination one, so the value in
        // the table is dropped.
        if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
        for (int k = 0; k < 4; ++k) {
            const float a = s[k] * Factor(src, k, s, d), b = d[k] * Factor(dst, k, s, d);
            // REVSUBTRACT is destination minus source, while MIN and MAX compare the unweighted
            // colours. For texel 0 in the subtract case, red is 64/255 - 1, which clamps to 0, and
            // blue is 128/255 - 0.126, which rounds to 96.
            float v = c.op == D3DBLENDOP_ADD ? a + b
                      : c.op == D3DBLENDOP_SUBTRACT ? a - b
                      : c.op == D3DBLENDOP_REVSUBTRACT ? b - a
                      : c.op == D3DBLENDOP_MIN ? std::min(s[k], d[k])
                                               : std::max(s[k], d[k]);
            // The target stores 0 to 1, so sums above 1 saturate: in one_one, texel 1 has alpha
            // 0.753 + 0.753 and ends at 1.
            out[k] = std::clamp(v, 0.0f, 1.0f);
        }
        const auto byte = [](float f) { return std::uint32_t(std::lround(f * 255)); };
        const std::uint32_t expected = byte(out[3]) << 24 | byte(out[0]) << 16 | byte(out[1]) << 8 | byte(out[2]);
        // The centre of texel i's block: column i % 2, row i / 2, so texel 3 is read at (24, 24),
        // well away from the block edges.
        const int x = (i % 2) * 16 + 8, y = (i / 2) * 16 + 8;
        EXPECT_TRUE(Near(Pixel(x, y), expected, 3)) << c.name << " texel " << i;
    }
}

// both_src_alpha must look exactly like normal although its destination factor is ZERO, and max
// must ignore its factors.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(BlendCase{"normal", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                      BlendCase{"additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"one_one", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
                      BlendCase{"screen", D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
                      BlendCase{"multiply", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{"dest_alpha", D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD},
                      BlendCase{"both_src_alpha", D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{"opaque", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
                      BlendCase{"subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
                      BlendCase{"max", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

// An addressing mode with the colours expected at four sample points, two within the texture and
// two past its right edge.
struct AddressCase {
    const char* name;
    DWORD mode;
    std::uint32_t at[4];   // u = 0.25, 0.75, 1.25, 1.75
};

class AddressTest : public DeviceTest, public ::testing::WithParamInterface<AddressCase> {};

// A two-texel texture (red, green) drawn with u from 0 to 2.
TEST_P(AddressTest, UBeyondOne) {
    const AddressCase& c = GetParam();
    auto tex = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    dev()->SetTexture(0, tex.Get());
    // The colour argument stays at its default, the texture, so the white of the vertices does not
    // show.
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    dev()->SetSamplerState(0, D3DSAMP_ADDRESSV, c.mode);
    // u runs from 0 to 2 over 64 pixels, so each texel is 16 pixels wide and pixel 8 + 16 * i is
    // at about the middle of one. At u = 1.25, wrap reads 0.25 (red), mirror reads 0.75 (green)
    // and clamp stays on the last texel (green).
    ASSERT_EQ(DrawScreenQuad(0, 0, 64, 8, 0xFFFFFFFF, 0, 0, 2, 1), D3D_OK);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(Pixel(8 + 16 * i, 4), c.at[i], 0)) << c.name << " " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AddressTest,
    ::testing::Values(AddressCase{"wrap", D3DTADDRESS_WRAP, {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00}},
                      AddressCase{"mirror", D3DTADDRESS_MIRROR, {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000}},
                      AddressCase{"clamp", D3DTADDRESS_CLAMP, {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// Front faces are clockwise as seen. The quad helper winds clockwise.
TEST_F(DeviceTest, CullModes) {
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The mode names the winding that is removed, so D3DCULL_CCW leaves the clockwise quad
    // visible.
    const struct {
        DWORD mode;
        bool drawnClockwise, drawnCounter;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const auto& c : cases) {
        // Cleared on each pass, or a quad drawn under the previous mode would hide that this one
        // was culled.
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev()->SetRenderState(D3DRS_CULLMODE, c.mode);
        DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF);
        // The mirrored quad (left and right swapped) winds counter-clockwise.
        DrawScreenQuad(48, 0, 32, 16, 0xFFFFFFFF);
        EXPECT_TRUE(Near(Pixel(8, 8), c.drawnClockwise ? 0xFFFFFFFF : 0xFF000000, 0)) << c.mode;
        // With left 48 and right 32 the mirrored quad covers x 32 to 48, so 40 is its middle.
        EXPECT_TRUE(Near(Pixel(40, 8), c.drawnCounter ? 0xFFFFFFFF : 0xFF000000, 0)) << c.mode;
    }
}

// Every part of a wide format is read at its own offset: the point size is skipped, the
// specular colour after the diffuse one is added with SPECULARENABLE, and stage 0 samples the
// eighth coordinate set. Nine sets or more are no format, and are refused.
TEST_F(DeviceTest, WideVertexFormatsAreReadAtTheirOffsets) {
    // The fields follow the fixed order of the vertex format: position, point size, diffuse,
    // specular, then coordinate sets. A different order would not match kFvf.
    struct V {
        float x, y, z, rhw, size;
        D3DCOLOR diffuse, specular;
        float uv[8][2];
    };
    constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8;
    // 16 bytes of position, 4 each for size, diffuse and specular, and 64 of coordinates. Padding
    // would move the fields away from the offsets the format implies.
    static_assert(sizeof(V) == 92);
    auto tex = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    dev()->SetTexture(0, tex.Get());
    // Makes stage 0 read the last set, so its offset depends on every part before it being
    // counted.
    dev()->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 7);
    dev()->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    V quad[4];
    const float corners[4][2] = {{0, 16}, {0, 0}, {16, 16}, {16, 0}};
    for (int i = 0; i < 4; ++i) {
        // The default stage multiplies the green texel by diffuse 0x80 to give (0, 0x80, 0), and
        // specular adds (0x20, 0, 0x40), hence 0xFF208040. Reading another coordinate set would
        // pick the red texel and give 0xFFA00040.
        quad[i] = V{corners[i][0], corners[i][1], 0.5f, 1, 64.0f, 0xFF808080, 0x00200040, {}};
        for (auto& set : quad[i].uv) set[0] = 0.25f;   // the red texel
        quad[i].uv[7][0] = 0.75f;                      // the green one
    }
    dev()->SetFVF(kFvf);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF208040, 2));
    // A stride shorter than the format would read past the vertices.
    EXPECT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V) - 4), D3DERR_INVALIDCALL);

    ComPtr<IDirect3DVertexBuffer9> vb;
    // Created without a format of its own, so the one set by SetFVF alone decides how the bytes
    // are read.
    ASSERT_EQ(dev()->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, vb.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The count field is four bits wide, so 15 is the largest value it can hold.
    for (DWORD sets = 9; sets <= 15; ++sets) {
        dev()->SetFVF((kFvf & ~D3DFVF_TEXCOUNT_MASK) | (sets << D3DFVF_TEXCOUNT_SHIFT));
        EXPECT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3DERR_INVALIDCALL) << sets;
        // Bound inside the loop because a user pointer draw can leave stream 0 empty. The refusal
        // must come from the format and not from a missing buffer.
        dev()->SetStreamSource(0, vb.Get(), 0, sizeof(V));
        EXPECT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << sets;
    }
    // The refused draws left the cleared target untouched.
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF000000, 0));
    // The same buffer draws correctly once the format is valid again, so the format was the reason
    // for the refusals.
    dev()->SetFVF(kFvf);
    ASSERT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF208040, 2));
}

// The scissor rectangle limits draws and, while the test is on, Clear.
TEST_F(DeviceTest, ScissorRectangleLimitsDrawsAndClear) {
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // Left, top, right and bottom, unlike the viewport's position and size: this covers [10, 30) x
    // [20, 40). The black clear ran before the test was switched on and so filled the whole
    // target.
    const RECT r{10, 20, 30, 40};
    ASSERT_EQ(dev()->SetScissorRect(&r), D3D_OK);
    ASSERT_EQ(dev()->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // Covers x 0 to 20 over the full height, so inside the rectangle the left half turns green and
    // the right half stays red.
    ASSERT_EQ(DrawScreenQuad(0, 0, 20, 64, 0xFF00FF00), D3D_OK);
    const struct {
        int x, y;
        std::uint32_t expected;
    } points[] = {
        {10, 20, 0xFF00FF00}, {19, 39, 0xFF00FF00},   // drawn inside
        {20, 20, 0xFFFF0000}, {29, 39, 0xFFFF0000},   // cleared inside, right of the quad
        {9, 30, 0xFF000000},  {30, 30, 0xFF000000}, {15, 19, 0xFF000000}, {15, 40, 0xFF000000},
    };
    for (const auto& p : points) EXPECT_TRUE(Near(Pixel(p.x, p.y), p.expected, 0)) << p.x << "," << p.y;
    // Off again, both reach the whole target.
    ASSERT_EQ(dev()->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
    // Lies wholly outside the old rectangle, so it shows only if the test is really off.
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 8, 0xFF0000FF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(2, 2), 0xFF0000FF, 0));
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(63, 63), 0xFFFFFFFF, 0));
}

TEST_F(DeviceTest, AlphaTestDiscardsFragments) {
    // One texel has alpha below the reference value set later, 0x80, and the other above it. Stage
    // 0 takes alpha from the texture by default.
    auto tex = MakeTexture(2, 1, {0x40FF0000, 0xC000FF00});
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTexture(0, tex.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    dev()->SetRenderState(D3DRS_ALPHAREF, 0x80);
    ASSERT_EQ(DrawScreenQuad(0, 0, 32, 8, 0xFFFFFFFF), D3D_OK);
    // 0x40 > 0x80 fails, so the background remains. The other half passes and, with blending off,
    // its alpha 0xC0 is written as it is.
    EXPECT_TRUE(Near(Pixel(8, 4), 0xFF000000, 0));
    EXPECT_TRUE(Near(Pixel(24, 4), 0xC000FF00, 0));
}

TEST_F(DeviceTest, DepthTestAgainstTheAutomaticDepthBuffer) {
    // SetUp turned the depth test off for the other tests.
    dev()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Depth has to start at 1.0, the far end, so that the first quad passes.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // DrawScreenQuad fixes z at 0.5, so depth needs a quad of its own.
    auto quad = [&](float z, D3DCOLOR c) {
        const ScreenVertex v[4] = {{0, 16, z, 1, c, 0, 0}, {0, 0, z, 1, c, 0, 0}, {16, 16, z, 1, c, 0, 0},
                                   {16, 0, z, 1, c, 0, 0}};
        dev()->SetFVF(kScreenFvf);
        return dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    };
    quad(0.3f, 0xFFFF0000);
    quad(0.6f, 0xFF00FF00);   // behind: rejected by LESSEQUAL
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFF0000, 0));
    // Nearer than the stored 0.3, so it passes. The rejected quad at 0.6 must not have changed
    // that depth.
    quad(0.1f, 0xFF0000FF);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF0000FF, 0));
}

TEST_F(DeviceTest, IndexedDrawFromBuffersWithBaseVertex) {
    ComPtr<IDirect3DVertexBuffer9> vb;
    ComPtr<IDirect3DIndexBuffer9> ib;
    ASSERT_EQ(dev()->CreateVertexBuffer(8 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED,
                                        vb.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ASSERT_EQ(dev()->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                       ib.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    // Vertices 0 to 3 form a red quad at x 8 to 24 and vertices 4 to 7 a green one at x 32 to 48,
    // both from y 8 to 24.
    for (int q = 0; q < 2; ++q) {
        const float l = 8.0f + 24 * q;
        const D3DCOLOR c = q ? 0xFF00FF00 : 0xFFFF0000;
        v[4 * q + 0] = {l, 24, 0.5f, 1, c, 0, 0};
        v[4 * q + 1] = {l, 8, 0.5f, 1, c, 0, 0};
        v[4 * q + 2] = {l + 16, 24, 0.5f, 1, c, 0, 0};
        v[4 * q + 3] = {l + 16, 8, 0.5f, 1, c, 0, 0};
    }
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    WORD* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    // The second triangle starts 2, 1 to keep the clockwise winding of the first; 1, 2, 3 would be
    // culled by default.
    const WORD quadIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quadIndices, sizeof quadIndices);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->SetFVF(kScreenFvf);
    dev()->SetStreamSource(0, vb.Get(), 0, sizeof(ScreenVertex));
    dev()->SetIndices(ib.Get());
    // The base vertex 4 is added to each index, so indices 0 to 3 fetch vertices 4 to 7. Only the
    // green quad may appear; red at (16, 16) would mean the base was ignored.
    ASSERT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), 0xFF000000, 0));
    EXPECT_TRUE(Near(Pixel(40, 16), 0xFF00FF00, 0));
    // Part of the buffer rewritten through a partial lock.
    ASSERT_EQ(vb->Lock(4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), reinterpret_cast<void**>(&v), 0), D3D_OK);
    // The lock starts at byte 112, so v[0] is vertex 4. Only the colour is written, and the
    // positions must survive for the next draw to land in the same place.
    for (int i = 0; i < 4; ++i) v[i].color = 0xFF0000FF;
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(Near(Pixel(40, 16), 0xFF0000FF, 0));
    // A range past the end of the index buffer is refused.
    EXPECT_EQ(dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // Vertices 6 to 8 are asked for, but the buffer holds 8, numbered 0 to 7.
    EXPECT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 1), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, UserPointerDrawsLeaveNoStreamBound) {
    ComPtr<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(dev()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, vb.ReleaseAndGetAddressOf(), nullptr), D3D_OK);
    // Binds a buffer first, so that the draw has something to unbind.
    dev()->SetStreamSource(0, vb.Get(), 0, 28);
    ASSERT_EQ(DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF), D3D_OK);
    ComPtr<IDirect3DVertexBuffer9> bound;
    // Starts at 1 so that the 0 checked below must have been written by GetStreamSource.
    UINT offset = 1, stride = 1;
    ASSERT_EQ(dev()->GetStreamSource(0, bound.ReleaseAndGetAddressOf(), &offset, &stride), D3D_OK);
    // After a user pointer draw, code that draws from a buffer has to call SetStreamSource again.
    EXPECT_FALSE(bound);
    EXPECT_EQ(stride, 0u);
}

}  // namespace
