// The fixed-function paths of the moving backgrounds, against values computed here: bump
// environment mapping, camera-space positions as texture coordinates, directional lights with
// a material, and the formats and buffers those draws use.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

std::uint32_t Argb(float r, float g, float b, float a = 1.0f) {
    const auto byte = [](float f) { return std::uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// An 8 x 8 texture whose texel (column, row) is red 32 x column, green 32 x row.
constexpr UINT kGrid = 8;
std::uint32_t GridTexel(int column, int row) { return 0xFF000000u | std::uint32_t(column * 32) << 16 | std::uint32_t(row * 32) << 8; }

class FixedFunctionStages : public DeviceTest {
protected:
    ComPtr<IDirect3DTexture9> GridTexture() {
        std::vector<std::uint32_t> texels;
        for (UINT r = 0; r < kGrid; ++r)
            for (UINT c = 0; c < kGrid; ++c) texels.push_back(GridTexel(int(c), int(r)));
        return MakeTexture(kGrid, kGrid, texels);
    }

    // A managed 1 x 1 texture of a bump format holding `bytes`.
    ComPtr<IDirect3DTexture9> BumpTexel(D3DFORMAT format, const void* bytes, size_t size) {
        ComPtr<IDirect3DTexture9> t;
        EXPECT_EQ(dev()->CreateTexture(1, 1, 1, 0, format, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr), D3D_OK);
        if (!t) return t;
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.pBits, bytes, size);
        t->UnlockRect(0);
        return t;
    }

    void PointSampled(DWORD stage) {
        dev()->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev()->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        dev()->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev()->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    // The grid texel a pixel of the full-target quad shows at texture coordinates (u, v).
    static std::uint32_t TexelAt(float u, float v) {
        const auto cell = [](float t) { return std::clamp(int(std::floor(t * kGrid)), 0, int(kGrid) - 1); };
        return GridTexel(cell(u), cell(v));
    }
};

// ---- bump environment mapping -----------------------------------------------------------------

struct BumpCase {
    const char* name;
    D3DFORMAT format;
    std::uint8_t texel[4];   // du, dv (V8U8: one byte each; V16U16: two each, little-endian)
    float du, dv;            // what the texel holds, as signed fractions
    DWORD op;
    float m00, m01, m10, m11, lumScale, lumOffset;
};

class BumpEnvMapTest : public FixedFunctionStages, public ::testing::WithParamInterface<BumpCase> {};

// Stage 0 reads (du, dv) from its bump map; stage 1's coordinates move by the 2 x 2 matrix times
// them (u + m00 du + m10 dv, v + m01 du + m11 dv), and with luminance its texel is scaled by
// lscale x l + loffset (formats without a luminance channel read l as 1).
TEST_P(BumpEnvMapTest, MovesTheNextStagesCoordinates) {
    const BumpCase& c = GetParam();
    auto bump = BumpTexel(c.format, c.texel, c.format == D3DFMT_V8U8 ? 2 : 4);
    auto grid = GridTexture();
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTexture(0, bump.Get());
    dev()->SetTexture(1, grid.Get());
    PointSampled(0);
    PointSampled(1);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    const float values[6] = {c.m00, c.m01, c.m10, c.m11, c.lumScale, c.lumOffset};
    const D3DTEXTURESTAGESTATETYPE states[6] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                                D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET};
    for (int i = 0; i < 6; ++i) dev()->SetTextureStageState(0, states[i], std::bit_cast<DWORD>(values[i]));
    dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev()->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ASSERT_EQ(DrawScreenQuad(0, 0, float(kSize), float(kSize), 0xFFFFFFFF), D3D_OK);

    const bool luminance = c.op == D3DTOP_BUMPENVMAPLUMINANCE;
    const float l = luminance ? std::clamp(c.lumScale * 1.0f + c.lumOffset, 0.0f, 1.0f) : 1.0f;
    for (const auto& [x, y] : {std::pair{12, 20}, std::pair{28, 44}, std::pair{36, 12}}) {
        // Direct3D's pixel centres lie on whole coordinates: pixel x shows u = x / 64.
        const float u = float(x) / kSize, v = float(y) / kSize;
        const std::uint32_t texel = TexelAt(u + c.m00 * c.du + c.m10 * c.dv, v + c.m01 * c.du + c.m11 * c.dv);
        const Rgba t = Split(texel);
        const std::uint32_t expected = Argb(t.r / 255.0f * l, t.g / 255.0f * l, t.b / 255.0f * l);
        EXPECT_TRUE(Near(Pixel(x, y), expected, 2)) << c.name << " at " << x << ", " << y;
        if (!luminance) {
            EXPECT_NE(texel, TexelAt(u, v)) << c.name << ": the case does not move the texel";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BumpEnvMapTest,
    ::testing::Values(
        // V8U8: 64 / 127 and -32 / 127.
        BumpCase{"v8u8_diagonal", D3DFMT_V8U8, {64, 0xE0}, 64 / 127.0f, -32 / 127.0f, D3DTOP_BUMPENVMAP, 0.25f, 0.0f,
                 0.0f, 0.5f, 0, 0},
        BumpCase{"v8u8_crossed", D3DFMT_V8U8, {64, 0xE0}, 64 / 127.0f, -32 / 127.0f, D3DTOP_BUMPENVMAP, 0.0f, 0.3f,
                 -0.4f, 0.0f, 0, 0},
        // V16U16: 16384 / 32767 and -8192 / 32767.
        BumpCase{"v16u16", D3DFMT_V16U16, {0x00, 0x40, 0x00, 0xE0}, 16384 / 32767.0f, -8192 / 32767.0f,
                 D3DTOP_BUMPENVMAP, 0.3f, 0.1f, 0.2f, 0.5f, 0, 0},
        BumpCase{"luminance", D3DFMT_V8U8, {64, 0xE0}, 64 / 127.0f, -32 / 127.0f, D3DTOP_BUMPENVMAPLUMINANCE, 0.25f,
                 0.0f, 0.0f, 0.5f, 0.5f, 0.25f}),
    [](const ::testing::TestParamInfo<BumpCase>& info) { return std::string(info.param.name); });

// Without a bump map the next stage reads its own coordinates.
TEST_F(FixedFunctionStages, BumpStageWithoutTextureMovesNothing) {
    auto grid = GridTexture();
    dev()->SetTexture(1, grid.Get());
    PointSampled(1);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    dev()->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, std::bit_cast<DWORD>(0.5f));
    dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ASSERT_EQ(DrawScreenQuad(0, 0, float(kSize), float(kSize), 0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(20, 36), TexelAt(20.0f / kSize, 36.0f / kSize), 1));
}

// ---- camera-space positions as texture coordinates --------------------------------------------

struct CameraSpaceCase {
    const char* name;
    DWORD flags;        // D3DTSS_TEXTURETRANSFORMFLAGS of stage 1
    float divide;       // the third output of the transform (read only when projected)
};

class CameraSpacePositionTest : public FixedFunctionStages, public ::testing::WithParamInterface<CameraSpaceCase> {};

// Untransformed vertices at picture pixels, a view that halves them and an orthographic
// projection of the halved square: stage 1 reads its texture at the camera-space position
// through D3DTS_TEXTURE1, which here swaps the axes: u = y_cam / 32, v = x_cam / 32.
TEST_P(CameraSpacePositionTest, StageReadsItsTextureAtTheTransformedPosition) {
    const CameraSpaceCase& c = GetParam();
    auto grid = GridTexture();
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DMATRIX view = Identity();
    view._11 = view._22 = view._33 = 0.5f;
    D3DMATRIX projection = Identity();   // x_cam 0..32 to -1..1, y_cam 0..32 to 1..-1
    projection._11 = 1.0f / 16, projection._41 = -1.0f;
    projection._22 = -1.0f / 16, projection._42 = 1.0f;
    projection._33 = 0.0f, projection._43 = 0.5f;
    dev()->SetTransform(D3DTS_VIEW, &view);
    dev()->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATRIX texture{};
    texture._21 = 1.0f / 32;   // u from y
    texture._12 = 1.0f / 32;   // v from x
    texture._43 = c.divide;    // third output, the divisor when projected
    texture._44 = 1.0f;
    dev()->SetTransform(D3DTS_TEXTURE1, &texture);
    dev()->SetTexture(1, grid.Get());
    PointSampled(1);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
    dev()->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    struct V {
        float x, y, z;
    };
    const V quad[4] = {{0, 64, 1}, {0, 0, 1}, {64, 64, 1}, {64, 0, 1}};
    dev()->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    const bool projected = (c.flags & D3DTTFF_PROJECTED) != 0;
    for (const auto& [x, y] : {std::pair{10, 50}, std::pair{42, 20}, std::pair{54, 30}}) {
        float u = y / 2.0f / 32, v = x / 2.0f / 32;
        if (projected) u /= c.divide, v /= c.divide;
        EXPECT_TRUE(Near(Pixel(x, y), TexelAt(u, v), 1)) << c.name << " at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, CameraSpacePositionTest,
    ::testing::Values(CameraSpaceCase{"count2", D3DTTFF_COUNT2, 2.0f},
                      CameraSpaceCase{"count3_projected", D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, 2.0f}),
    [](const ::testing::TestParamInfo<CameraSpaceCase>& info) { return std::string(info.param.name); });

// ---- directional lights --------------------------------------------------------------------------

struct LitVertex {   // FVF 0x152: position, normal, colour, one coordinate set (36 bytes)
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(LitVertex) == 36 && kLitFvf == 0x152);

struct Vec3 {
    float x, y, z;
};
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalized(Vec3 a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

constexpr D3DCOLOR kVertexColor = 0xFF804020;
constexpr D3DCOLOR kGlobalAmbient = 0x00202020;

class LightTest : public FixedFunctionStages {
protected:
    // A light, a material and an orthographic projection of picture pixels at depth 0..100;
    // the colour is the diffuse (vertex) colour, lit, with the specular term added.
    void SetUpLighting(Vec3 direction, bool specular, bool localViewer) {
        dev()->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev()->SetRenderState(D3DRS_AMBIENT, kGlobalAmbient);
        dev()->SetRenderState(D3DRS_SPECULARENABLE, specular);
        dev()->SetRenderState(D3DRS_LOCALVIEWER, localViewer);
        dev()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 0.5f, 1.0f, 1.0f};
        light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
        light.Direction = {direction.x, direction.y, direction.z};
        ASSERT_EQ(dev()->SetLight(0, &light), D3D_OK);
        ASSERT_EQ(dev()->LightEnable(0, TRUE), D3D_OK);
        D3DMATERIAL9 m{};
        m.Diffuse = {0, 0, 0, 1};
        m.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
        m.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
        m.Power = 10.0f;
        ASSERT_EQ(dev()->SetMaterial(&m), D3D_OK);
        D3DMATRIX projection = Identity();
        projection._11 = 2.0f / kSize, projection._41 = -1.0f;
        projection._22 = -2.0f / kSize, projection._42 = 1.0f;
        projection._33 = 0.01f;
        dev()->SetTransform(D3DTS_PROJECTION, &projection);
        dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // What the light gives a vertex with camera-space normal n (viewer along -z in camera space).
    static std::uint32_t Expected(Vec3 n, Vec3 direction, bool specular) {
        const Vec3 toLight = Normalized({-direction.x, -direction.y, -direction.z});
        const float nl = std::max(Dot(n, toLight), 0.0f);
        const Rgba vc = Split(kVertexColor);
        const float ambient = (0x20 / 255.0f + 0.1f) * 0.5f;
        float r = vc.r / 255.0f * 1.0f * nl + ambient, g = vc.g / 255.0f * 0.5f * nl + ambient,
              b = vc.b / 255.0f * 1.0f * nl + ambient;
        if (specular && nl > 0) {
            const Vec3 h = Normalized({toLight.x, toLight.y, toLight.z - 1.0f});
            const float s = 0.5f * std::pow(std::max(Dot(n, h), 0.0f), 10.0f);
            r += s, g += s, b += s;
        }
        return Argb(r, g, b);
    }

    // The quad filling the target at depth 50 from a dynamic default-pool buffer.
    void DrawQuad(Vec3 nLeft, Vec3 nRight) {
        ComPtr<IDirect3DVertexBuffer9> vb;
        ASSERT_EQ(dev()->CreateVertexBuffer(4 * sizeof(LitVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kLitFvf,
                                            D3DPOOL_DEFAULT, vb.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
        const LitVertex v[4] = {{0, 64, 50, nLeft.x, nLeft.y, nLeft.z, kVertexColor, 0, 1},
                                {0, 0, 50, nLeft.x, nLeft.y, nLeft.z, kVertexColor, 0, 0},
                                {64, 64, 50, nRight.x, nRight.y, nRight.z, kVertexColor, 1, 1},
                                {64, 0, 50, nRight.x, nRight.y, nRight.z, kVertexColor, 1, 0}};
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
        dev()->SetFVF(kLitFvf);
        dev()->SetStreamSource(0, vb.Get(), 0, sizeof(LitVertex));
        ASSERT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        dev()->SetStreamSource(0, nullptr, 0, 0);
    }
};

TEST_F(LightTest, DirectionalLightWithVertexColourAndSpecular) {
    const Vec3 direction{0.6f, 0.0f, 0.8f};
    const Vec3 facing{0, 0, -1};
    struct {
        const char* name;
        bool specular;
    } cases[] = {{"diffuse_and_ambient", false}, {"with_specular", true}};
    for (const auto& c : cases) {
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        SetUpLighting(direction, c.specular, false);
        DrawQuad(facing, facing);
        EXPECT_TRUE(Near(Pixel(32, 32), Expected(facing, direction, c.specular), 2)) << c.name;
    }
    // The literal value of the specular case: diffuse (0.40, 0.10, 0.10) + ambient 0.113 +
    // specular 0.5 x 0.9487^10.
    EXPECT_TRUE(Near(Pixel(32, 32), Argb(0.809f, 0.508f, 0.508f), 2));
}

// Normals and the light's direction both reach camera space: a world turned about Y by 30
// degrees turns the normal; a view turned about Z by 90 degrees turns the normal and the light
// alike (turning only one of them changes the light).
TEST_F(LightTest, NormalsAndLightDirectionAreTransformedToCameraSpace) {
    const Vec3 direction{0.6f, 0.0f, 0.8f};
    SetUpLighting(direction, true, false);
    const float s = 0.5f, c = std::sqrt(3.0f) / 2;
    D3DMATRIX world = Identity();   // rotation about Y, row vectors
    world._11 = c, world._13 = -s, world._31 = s, world._33 = c;
    world._41 = -30, world._43 = 30;   // x from -5 to 50, depth from 41 to 73
    dev()->SetTransform(D3DTS_WORLD, &world);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawQuad({0, 0, -1}, {0, 0, -1});
    const Vec3 turned{-s, 0, -c};   // (0, 0, -1) x world
    EXPECT_TRUE(Near(Pixel(24, 32), Expected(turned, direction, true), 2));
    EXPECT_FALSE(Near(Pixel(24, 32), Expected({0, 0, -1}, direction, true), 2));

    world = Identity();
    dev()->SetTransform(D3DTS_WORLD, &world);
    D3DMATRIX view = Identity();
    view._11 = 0, view._12 = 1, view._21 = -1, view._22 = 0, view._41 = 64;   // (x, y) to (64 - y, x)
    dev()->SetTransform(D3DTS_VIEW, &view);
    const Vec3 tilted{0.6f, 0.48f, 0.64f};
    SetUpLighting(tilted, true, false);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const Vec3 n{0.6f, 0, -0.8f};
    DrawQuad(n, n);
    const Vec3 nInCamera{-n.y, n.x, n.z}, tiltedInCamera{-tilted.y, tilted.x, tilted.z};
    EXPECT_TRUE(Near(Pixel(32, 32), Expected(nInCamera, tiltedInCamera, true), 2));
    EXPECT_FALSE(Near(Pixel(32, 32), Expected(n, tiltedInCamera, true), 2));
}

// Gouraud shading: colours are lit per vertex and interpolated, so halfway between a vertex lit
// at 0.8 and one lit at 1.0 the colour is the mean of the two.
TEST_F(LightTest, GouraudInterpolatesVertexColours) {
    const Vec3 direction{0.6f, 0.0f, 0.8f};
    const Vec3 left{0, 0, -1}, right{-0.6f, 0, -0.8f};
    SetUpLighting(direction, false, true);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawQuad(left, right);
    const Rgba a = Split(Expected(left, direction, false)), b = Split(Expected(right, direction, false));
    const std::uint32_t mean = Argb((a.r + b.r) / 510.0f, (a.g + b.g) / 510.0f, (a.b + b.b) / 510.0f);
    EXPECT_TRUE(Near(Pixel(32, 32), mean, 2));
    EXPECT_TRUE(Near(Pixel(0, 32), Expected(left, direction, false), 2));
}

// Vertices without normals (the letterbox bars drawn while the water surface's light is on)
// get the ambient part only, and keep their diffuse alpha.
TEST_F(LightTest, VerticesWithoutNormalsGetTheAmbientPart) {
    SetUpLighting({0.6f, 0.0f, 0.8f}, true, true);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    const V tri[3] = {{0, 0, 50, 0x80FFFFFF}, {128, 0, 50, 0x80FFFFFF}, {0, 128, 50, 0x80FFFFFF}};
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    const float ambient = (0x20 / 255.0f + 0.1f) * 0.5f;
    EXPECT_TRUE(Near(Pixel(16, 16), Argb(ambient, ambient, ambient, 0x80 / 255.0f), 2));
}

// Only directional lights are built: a point light is refused (nothing drawn) and reported.
TEST_F(LightTest, PointLightIsRefused) {
    SetUpLighting({0, 0, 1}, false, false);
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    dev()->SetLight(1, &point);
    dev()->LightEnable(1, TRUE);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ::testing::internal::CaptureStderr();
    const LitVertex tri[3] = {{0, 0, 50, 0, 0, -1, kVertexColor, 0, 0}, {64, 0, 50, 0, 0, -1, kVertexColor, 0, 0},
                              {0, 64, 50, 0, 0, -1, kVertexColor, 0, 0}};
    dev()->SetFVF(kLitFvf);
    EXPECT_NE(dev()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("point light 1"), std::string::npos);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF000000, 0));
}

// ---- formats, buffers and states of the backgrounds ------------------------------------------

// XYZ | TEX2: stage 1 reads the second set while stage 0 reads the first.
TEST_F(FixedFunctionStages, SecondCoordinateSetOfXyzTex2) {
    auto grid = GridTexture();
    auto white = MakeTexture(1, 1, {0xFFFFFFFF});
    dev()->SetTexture(0, white.Get());
    dev()->SetTexture(1, grid.Get());
    PointSampled(1);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev()->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev()->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    struct V {
        float x, y, z, u0, v0, u1, v1;
    };
    static_assert(sizeof(V) == 28 && (D3DFVF_XYZ | D3DFVF_TEX2) == 0x202);
    // Clip space straight through (identity transforms); set 1 holds one fixed texel's centre.
    const float u1 = 5.5f / kGrid, v1 = 2.5f / kGrid;
    const V quad[4] = {{-1, -1, 0.5f, 0, 1, u1, v1}, {-1, 1, 0.5f, 0, 0, u1, v1}, {1, -1, 0.5f, 1, 1, u1, v1},
                       {1, 1, 0.5f, 1, 0, u1, v1}};
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
    ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(5, 60), GridTexel(5, 2), 1));
    EXPECT_TRUE(Near(Pixel(60, 5), GridTexel(5, 2), 1));
}

// A dynamic default-pool buffer holds the reset up like any default-pool resource; made
// again after the reset it draws.
TEST_F(LightTest, DynamicDefaultPoolBufferAcrossAReset) {
    ComPtr<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(dev()->CreateVertexBuffer(4 * sizeof(LitVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kLitFvf,
                                        D3DPOOL_DEFAULT, vb.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    dev()->SimulateDeviceLoss();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->Reset(&pp), D3DERR_INVALIDCALL);
    ::testing::internal::GetCapturedStderr();
    vb = nullptr;
    ASSERT_EQ(dev()->Reset(&pp), D3D_OK);
    dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
    const Vec3 direction{0.6f, 0.0f, 0.8f};
    SetUpLighting(direction, true, false);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawQuad({0, 0, -1}, {0, 0, -1});
    EXPECT_TRUE(Near(Pixel(32, 32), Expected({0, 0, -1}, direction, true), 2));
}

// The depth compare the water surface sets: an equal depth passes LESSEQUAL, not LESS; the
// clip-plane, dither and ambient states read back as set, and Reset gives their defaults.
TEST_F(FixedFunctionStages, DepthCompareAndStatesTheBackgroundsSet) {
    dev()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    for (const auto& [func, passes] : {std::pair{D3DCMP_LESS, false}, std::pair{D3DCMP_LESSEQUAL, true}}) {
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        DrawScreenQuad(0, 0, 16, 16, 0xFFFF0000);
        dev()->SetRenderState(D3DRS_ZFUNC, func);
        DrawScreenQuad(0, 0, 16, 16, 0xFF00FF00);
        EXPECT_TRUE(Near(Pixel(8, 8), passes ? 0xFF00FF00 : 0xFFFF0000, 0)) << func;
    }
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_CLIPPLANEENABLE, 0x3}, {D3DRS_DITHERENABLE, TRUE}, {D3DRS_AMBIENT, 0xFF102030}};
    for (const auto& [state, value] : states) {
        DWORD saved = 1234;
        ASSERT_EQ(dev()->GetRenderState(state, &saved), D3D_OK);
        EXPECT_EQ(saved, 0u) << state;   // each defaults to 0
        dev()->SetRenderState(state, value);
        DWORD read = 0;
        dev()->GetRenderState(state, &read);
        EXPECT_EQ(read, value) << state;
        dev()->SetRenderState(state, saved);
    }
}

}  // namespace
