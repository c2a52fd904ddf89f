/*
 * Runs the D3DX mesh calls against a real headless device, from loading a .x cube to drawing it
 * and reading the pixels back. LoadCube supplies the mesh for most tests, which then lock its
 * buffers, clone and optimise it or draw one subset. The expected numbers follow from the cube:
 * centre (1, 2, 3), sides of length 2, eight shared corners and twelve triangles in two materials.
 * The last tests take the file path route and check what callers are left with when loading fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/d3dx/d3dx_mesh.h"
#include "platform/win/wide_string.h"
#include "tests/platform/d3dx/headless_device.h"
#include "tests/platform/d3dx/x_fixtures.h"

namespace {

class D3dxMesh : public HeadlessDevice {
protected:
    // Outputs the caller leaves out are passed on as null. A failed load is recorded but does not
    // stop the test, so callers assert the returned mesh before using it.
    ComPtr<ID3DXMesh> LoadCube(ComPtr<ID3DXBuffer>* adjacency = nullptr, ComPtr<ID3DXBuffer>* materials = nullptr,
                               DWORD* numMaterials = nullptr) {
        ComPtr<ID3DXMesh> mesh;
        EXPECT_EQ(D3DXLoadMeshFromXInMemory(kCubeX.data(), DWORD(kCubeX.size()), D3DXMESH_SYSTEMMEM, device_.Get(),
                                            adjacency ? adjacency->ReleaseAndGetAddressOf() : nullptr,
                                            materials ? materials->ReleaseAndGetAddressOf() : nullptr, nullptr,
                                            numMaterials, mesh.ReleaseAndGetAddressOf()),
                  D3D_OK);
        return mesh;
    }
};

TEST_F(D3dxMesh, LoadsCubeWithMaterialsAndAdjacency) {
    ComPtr<ID3DXBuffer> adjacency, materials;
    DWORD numMaterials = 0;
    ComPtr<ID3DXMesh> mesh = LoadCube(&adjacency, &materials, &numMaterials);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetNumVertices(), 8u);
    EXPECT_EQ(mesh->GetNumFaces(), 12u);
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    ASSERT_EQ(numMaterials, 2u);
    auto* mats = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
    ASSERT_NE(mats[0].pTextureFilename, nullptr);
    EXPECT_STREQ(mats[0].pTextureFilename, "tex\\red.png");
    EXPECT_EQ(mats[1].pTextureFilename, nullptr);
    EXPECT_EQ(mats[1].MatD3D.Diffuse.b, 1.0f);
    // Three neighbours for each face, one per edge: 12 * 3 * 4 = 144 bytes.
    EXPECT_EQ(adjacency->GetBufferSize(), 12u * 3 * sizeof(DWORD));
    DWORD* attributes = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
    // One material number per face; the first and last faces belong to different materials.
    EXPECT_EQ(attributes[0], 0u);
    EXPECT_EQ(attributes[11], 1u);
    mesh->UnlockAttributeBuffer();
}

TEST_F(D3dxMesh, PlayerPipelineGivesNormalsAndSphere) {
    // Load, clone to position-normal-uv, normals, optimise, sphere: what the player does with every mesh.
    ComPtr<ID3DXBuffer> adjacency;
    // The adjacency is taken from the loaded mesh but used on the clone below. That works because
    // cloning to another vertex format keeps the faces and their order.
    ComPtr<ID3DXMesh> mesh = LoadCube(&adjacency);
    ASSERT_TRUE(mesh);
    ComPtr<ID3DXMesh> clone;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device_.Get(),
                                 clone.ReleaseAndGetAddressOf()),
              D3D_OK);
    // 0x112 is XYZ (0x002), NORMAL (0x010) and TEX1 (0x100); 12 + 12 + 8 bytes give the stride of
    // 32 that the code below relies on.
    EXPECT_EQ(clone->GetFVF(), 0x112u);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 32u);
    ASSERT_EQ(D3DXComputeNormals(clone.Get(), nullptr), D3D_OK);
    ASSERT_EQ(clone->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                     static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr),
              D3D_OK);
    EXPECT_EQ(clone->GetNumVertices(), 8u);
    EXPECT_EQ(clone->GetNumFaces(), 12u);
    DWORD ranges = 0;
    // With a null table the call only reports the number of ranges. After sorting by attribute
    // there is one for each material.
    ASSERT_EQ(clone->GetAttributeTable(nullptr, &ranges), D3D_OK);
    EXPECT_EQ(ranges, 2u);

    void* data = nullptr;
    ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    D3DXVECTOR3 centre;
    float radius = 0;
    // The position comes first in each vertex, so the locked data can be passed as vectors as long
    // as the stride of 32 steps over the normal and texture coordinates.
    ASSERT_EQ(D3DXComputeBoundingSphere(static_cast<D3DXVECTOR3*>(data), clone->GetNumVertices(), 32, &centre, &radius),
              D3D_OK);
    const float k = 1.0f / std::sqrt(3.0f);
    for (DWORD v = 0; v < clone->GetNumVertices(); ++v) {
        const float* f = reinterpret_cast<const float*>(static_cast<BYTE*>(data) + v * 32);
        // The normal starts at float 3, and c + 1 is the centre's coordinate on axis c. A corner
        // is one unit from the centre on each axis, so its normal is that offset divided by the
        // square root of 3: corner (2, 3, 4) gives about 0.577 three times.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f[3 + c], (f[c] - (c + 1.0f)) * k, 1e-5f);
    }
    clone->UnlockVertexBuffer();
    EXPECT_EQ(centre, D3DXVECTOR3(1, 2, 3));
    EXPECT_FLOAT_EQ(radius, std::sqrt(3.0f));

    // The mesh was made without the 32 bit flag, so its indices are WORDs. After compaction each
    // of the 36 must still point at one of the eight vertices.
    WORD* indices = nullptr;
    ASSERT_EQ(clone->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices)), D3D_OK);
    for (int i = 0; i < 36; ++i) EXPECT_LT(indices[i], 8u);
    clone->UnlockIndexBuffer();
}

TEST_F(D3dxMesh, DrawSubsetDrawsOnlyItsFaces) {
    ComPtr<ID3DXMesh> mesh = LoadCube();
    ASSERT_TRUE(mesh);
    D3DXMATRIX world, identity, proj;
    // Brings the cube's centre to the origin. The projection shows 4 x 4 units on 64 x 64 pixels,
    // 16 pixels a unit, so the front face covers pixels 16 to 48: (32, 32) is inside it and (2, 2)
    // well outside.
    D3DXMatrixTranslation(&world, -1, -2, -3);
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoLH(&proj, 4, 4, -5, 5);
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Only the colour target is cleared here, so the result must not depend on depth.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);   // the vertex colour: white
    auto centre = [&](DWORD subset) {
        // Clearing on each call keeps the first subset's pixels out of the second reading.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->BeginScene();
        EXPECT_EQ(mesh->DrawSubset(subset), D3D_OK);
        device_->EndScene();
        ComPtr<IDirect3DSurface9> back;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf()), D3D_OK);
        std::vector<std::uint32_t> px;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(back.Get(), &px, &w, &h), D3D_OK);
        return std::pair{px[32 * w + 32], px[2 * w + 2]};
    };
    // Subset 0 holds the face towards the camera (clockwise, so kept by the default culling);
    // subset 1 only faces seen edge-on.
    auto [inside0, corner0] = centre(0);
    EXPECT_EQ(inside0 & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(corner0 & 0xFFFFFF, 0u);
    auto [inside1, corner1] = centre(1);
    EXPECT_EQ(inside1 & 0xFFFFFF, 0u);
    (void)corner1;
}

TEST_F(D3dxMesh, FromFileOnDisk) {
    const std::string path = ::testing::TempDir() + "d3dx_cube.x";
    {
        // The inner scope closes the stream, so the whole file is on disk before the loader opens
        // it.
        std::ofstream f(path, std::ios::binary);
        f << kCubeX;
    }
    ComPtr<ID3DXMesh> mesh;
    DWORD n = 0;
    ASSERT_EQ(D3DXLoadMeshFromXW(Utf8ToWide(path).c_str(), D3DXMESH_SYSTEMMEM, device_.Get(), nullptr, nullptr, nullptr,
                                 &n, mesh.ReleaseAndGetAddressOf()),
              D3D_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 12u);
    EXPECT_EQ(n, 2u);
    std::remove(path.c_str());
}

TEST_F(D3dxMesh, DamagedMeshGivesNoMesh) {
    std::string cut = kCubeX.substr(0, kCubeX.size() / 2);
    ComPtr<ID3DXMesh> mesh;
    ComPtr<ID3DXBuffer> materials;
    // A non-zero start shows that a failed load resets the count rather than leaving it alone.
    DWORD n = 7;
    EXPECT_EQ(D3DXLoadMeshFromXInMemory(cut.data(), DWORD(cut.size()), D3DXMESH_SYSTEMMEM, device_.Get(), nullptr,
                                        materials.ReleaseAndGetAddressOf(), nullptr, &n, mesh.ReleaseAndGetAddressOf()),
              D3DXERR_INVALIDDATA);
    EXPECT_FALSE(mesh);
    EXPECT_FALSE(materials);
    EXPECT_EQ(n, 0u);
    // A missing file gives the same error code as damaged data.
    EXPECT_EQ(D3DXLoadMeshFromXW(u"/nonexistent/mesh.x", D3DXMESH_SYSTEMMEM, device_.Get(), nullptr, nullptr, nullptr,
                                 nullptr, mesh.ReleaseAndGetAddressOf()),
              D3DXERR_INVALIDDATA);
    // 70000 vertices are more than 16 bit indices can address (65536), and the 32 bit flag is not
    // given, so the call itself is invalid.
    EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, device_.Get(), mesh.ReleaseAndGetAddressOf()),
              D3DERR_INVALIDCALL);
}

}  // namespace
