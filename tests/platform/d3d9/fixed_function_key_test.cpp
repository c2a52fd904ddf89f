// The fixed-function keys: which state reaches the generated programs, and what is refused.
#include <gtest/gtest.h>

#include "platform/d3d9/fixed_function.h"

namespace {

using namespace orv::d3d9;

// The shared starting state of the key tests. Lighting is on by default, so it is switched off
// here; a test that wants lights turns it on again and enables the lights itself, which keeps
// every other case independent of the light table.
DeviceState Defaults() {
    DeviceState s;
    s.SetDefaults(false);
    s.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    s.renderStates[D3DRS_LIGHTING] = FALSE;
    return s;
}

TEST(FixedFunctionKey, DefaultsAreDirect3DsDefaults) {
    DeviceState s;
    s.SetDefaults(true);
    EXPECT_EQ(s.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(s.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_ONE));
    EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_ZERO));
    EXPECT_EQ(s.renderStates[D3DRS_LIGHTING], DWORD(TRUE));
    EXPECT_EQ(s.renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
    EXPECT_EQ(s.renderStates[D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(s.stageStates[0][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(s.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
    // Each stage starts with the coordinate set of its own index, so stage 3 is checked rather
    // than stage 0, where a plain zero fill would pass too.
    EXPECT_EQ(s.stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_MINFILTER], DWORD(D3DTEXF_POINT));
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_MIPFILTER], DWORD(D3DTEXF_NONE));
}

TEST(FixedFunctionKey, StagesEndAtTheFirstDisabledColourOperation) {
    DeviceState s = Defaults();
    s.stageStates[2][D3DTSS_COLOROP] = D3DTOP_DOTPRODUCT3;   // after a disabled stage 1: never read
    PixelKey key;
    std::string why;
    ASSERT_TRUE(BuildPixelKey(s, 1, &key, &why)) << why;
    // Stage 0 keeps its default MODULATE and stage 1 its default DISABLE, so the count stops at 1.
    // The DOTPRODUCT3 in stage 2 would be refused in a live stage, so the successful build also
    // shows that later stages are not validated.
    EXPECT_EQ(key.stageCount, 1);
    // Arguments an operation does not use do not split the cache.
    PixelKey other;
    // SELECTARG1 reads only its first argument. The first key is taken before COLORARG2 changes
    // and the second after, so equal keys mean the unused argument is left out of the key.
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    ASSERT_TRUE(BuildPixelKey(s, 1, &key, &why));
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR;
    ASSERT_TRUE(BuildPixelKey(s, 1, &other, &why));
    EXPECT_TRUE(KeyEquals(key, other));
}

TEST(FixedFunctionKey, RefusesWhatIsNotBuilt) {
    const struct {
        // Serves twice: as the label of a failing case and as text that must occur in the reported
        // reason. Rewording a refusal message therefore means changing this table too.
        const char* what;
        void (*change)(DeviceState&);
        bool vertex;
    } cases[] = {
        {"DOTPRODUCT3", [](DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_DOTPRODUCT3; }, false},
        {"alpha operation", [](DeviceState& s) { s.stageStates[0][D3DTSS_ALPHAOP] = D3DTOP_BUMPENVMAP; }, false},
        {"texture argument", [](DeviceState& s) { s.stageStates[0][D3DTSS_COLORARG1] = D3DTA_TEMP; }, false},
        {"generated texture coordinates",
         [](DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_SPHEREMAP; }, true},
        {"spot light",
         [](DeviceState& s) {
             // A light counts only with lighting on and its own enable flag set, so all three are
             // needed. Using slot 2 shows that the check goes beyond the first light.
             s.renderStates[D3DRS_LIGHTING] = TRUE;
             s.lights[2].Type = D3DLIGHT_SPOT;
             s.lightEnabled[2] = true;
         },
         true},

        {"position", [](DeviceState& s) { s.fvf = D3DFVF_XYZB2 | D3DFVF_DIFFUSE; }, true},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so that one refused setting cannot cause the next case's
        // refusal.
        DeviceState s = Defaults();
        c.change(s);
        std::string why;
        VertexKey vk;
        PixelKey pk;
        const bool built = c.vertex ? BuildVertexKey(s, &vk, &why) : BuildPixelKey(s, 1, &pk, &why);
        EXPECT_FALSE(built) << c.what;
        EXPECT_NE(why.find(c.what), std::string::npos) << why;
    }
}

TEST(FixedFunctionKey, VertexKeyFollowsTheFvf) {
    DeviceState s = Defaults();
    // TEXCOORDSIZE3(1) widens set 1 to three floats; set 0 has no size bits, which in an FVF means
    // two. Hence the sizes 2 and 3 below.
    s.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
    s.renderStates[D3DRS_LIGHTING] = TRUE;   // never applies to pre-transformed vertices
    VertexKey k;
    std::string why;
    ASSERT_TRUE(BuildVertexKey(s, &k, &why)) << why;
    EXPECT_EQ(k.position, 1);
    EXPECT_EQ(k.lighting, 0);
    EXPECT_EQ(k.texCount, 2);
    EXPECT_EQ(k.texSize[0], 2);
    EXPECT_EQ(k.texSize[1], 3);
    EXPECT_NE(VertexSource(k).find("a_TexCoord1.xyz, 1.0"), std::string::npos);
}

// What the backgrounds use reaches the keys: a bump map and the stage it moves, camera-space
// coordinates, and the enabled directional lights with the specular switch.
TEST(FixedFunctionKey, BumpMapsGeneratedCoordinatesAndLightsAreBuilt) {
    DeviceState s = Defaults();
    s.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_BUMPENVMAP;
    s.stageStates[1][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
    // The generation mode sits in the upper 16 bits and the set index in the lower ones: 0x20000 |
    // 1 yields the stageGen value 2 expected below.
    s.stageStates[1][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEPOSITION | 1;
    s.stageStates[1][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
    s.renderStates[D3DRS_LIGHTING] = TRUE;
    s.renderStates[D3DRS_SPECULARENABLE] = TRUE;
    // Enabled lights form a bit mask: slots 0 and 3 give 1 + 8 = 0x9.
    s.lightEnabled[0] = s.lightEnabled[3] = true;
    std::string why;
    PixelKey pk;
    ASSERT_TRUE(BuildPixelKey(s, 3, &pk, &why)) << why;
    // Stage 1 had to be enabled above, since it is disabled by default; stage 2 still is, which
    // ends the count at 2.
    EXPECT_EQ(pk.stageCount, 2);
    EXPECT_NE(PixelSource(pk).find("bumpOffset0"), std::string::npos);
    VertexKey vk;
    ASSERT_TRUE(BuildVertexKey(s, &vk, &why)) << why;
    EXPECT_EQ(vk.lights, 0x9);
    EXPECT_EQ(vk.specularLight, 1);
    EXPECT_EQ(vk.stageGen[1], 2);
    EXPECT_NE(VertexSource(vk).find("vec4(cameraPos, 1.0)"), std::string::npos);
    // A bump map's unused arguments do not split the cache.
    PixelKey other;
    s.stageStates[0][D3DTSS_COLORARG2] = D3DTA_TFACTOR;
    ASSERT_TRUE(BuildPixelKey(s, 3, &other, &why));
    EXPECT_TRUE(KeyEquals(pk, other));
}

}  // namespace
