// The vertex-format decoder that the device, the fixed-function keys and the meshes share.
#include <gtest/gtest.h>

#include "platform/d3d9/fixed_function.h"
#include "platform/d3d9/fvf_layout.h"

namespace {

using namespace orv::d3d9;

TEST(FvfLayout, OffsetsFollowDirect3DsOrder) {
    const struct {
        const char* name;
        DWORD fvf;
        UINT stride;
        int normal, pointSize, diffuse, specular;
        std::vector<int> tex;
        std::vector<UINT> floats;
    } cases[] = {
        {"screen quad", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28, -1, -1, 16, -1, {20}, {2}},
        {"every part", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 |
                           D3DFVF_TEXCOORDSIZE3(1),
         56, 12, 24, 28, 32, {36, 44}, {2, 3}},
        {"blend weights", D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 36, 24, -1, -1, -1, {}, {}},
        {"eight sets of 1 to 4 floats",
         D3DFVF_XYZW | D3DFVF_TEX8 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(3) | D3DFVF_TEXCOORDSIZE3(7), 88,
         -1, -1, -1, -1, {16, 20, 28, 36, 52, 60, 68, 76}, {1, 2, 2, 4, 2, 2, 2, 3}},
        {"no position", D3DFVF_DIFFUSE | D3DFVF_TEX1, 12, -1, -1, 0, -1, {4}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FvfLayout l = DecodeFvf(c.fvf);
        ASSERT_TRUE(l.valid);
        EXPECT_EQ(l.stride, c.stride);
        EXPECT_EQ(l.normal, c.normal);
        EXPECT_EQ(l.pointSize, c.pointSize);
        EXPECT_EQ(l.diffuse, c.diffuse);
        EXPECT_EQ(l.specular, c.specular);
        ASSERT_EQ(l.texCount, c.tex.size());
        for (size_t i = 0; i < c.tex.size(); ++i) {
            EXPECT_EQ(l.texOffset[i], c.tex[i]) << "set " << i;
            EXPECT_EQ(l.texFloats[i], c.floats[i]) << "set " << i;
        }
    }
}

// The count field holds up to 15; Direct3D 9 has eight sets, and every user of the layout
// refuses the rest instead of reading eight of them.
TEST(FvfLayout, MoreThanEightTextureSetsAreNoFormat) {
    for (DWORD sets = 9; sets <= 15; ++sets) {
        const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (sets << D3DFVF_TEXCOUNT_SHIFT);
        EXPECT_FALSE(DecodeFvf(fvf).valid) << sets;
        DeviceState s;
        s.SetDefaults(false);
        s.fvf = fvf;
        VertexKey key;
        std::string why;
        EXPECT_FALSE(BuildVertexKey(s, &key, &why));
        EXPECT_NE(why.find("more than 8 texture-coordinate sets"), std::string::npos) << why;
    }
    EXPECT_FALSE(DecodeFvf(0x4004).valid);   // XYZW's bit on a position type it does not extend
}

}  // namespace
