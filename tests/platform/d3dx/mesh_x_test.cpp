#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3dx/mesh_x.h"
#include "tests/platform/d3dx/x_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

XMeshData Load(const Bytes& b) {
    XMeshData mesh;
    std::string error;
    EXPECT_TRUE(LoadXMesh(b.data(), b.size(), &mesh, &error)) << error;
    return mesh;
}

D3DXVECTOR3 Normal(const MeshGeometry& g, UINT v) {
    D3DXVECTOR3 n;
    std::memcpy(&n.x, g.vertices.data() + std::size_t(v) * g.stride + 12, 12);
    return n;
}

void CheckCube(const XMeshData& mesh) {
    const MeshGeometry& g = mesh.geometry;
    EXPECT_EQ(g.fvf, DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_EQ(g.stride, 20u);
    // The eight shared corners survive the split by material.
    EXPECT_EQ(g.vertexCount(), 8u);
    ASSERT_EQ(g.faceCount(), 12u);
    // The frame moves the cube by (1, 2, 3).
    for (UINT v = 0; v < 8; ++v) {
        D3DXVECTOR3 p = g.position(v);
        EXPECT_EQ(std::fabs(p.x - 1), 1.0f);
        EXPECT_EQ(std::fabs(p.y - 2), 1.0f);
        EXPECT_EQ(std::fabs(p.z - 3), 1.0f);
    }
    // Winding as stored: each face normal points away from the centre.
    for (UINT f = 0; f < 12; ++f) {
        D3DXVECTOR3 a = g.position(g.indices[3 * f]), b = g.position(g.indices[3 * f + 1]),
                    c = g.position(g.indices[3 * f + 2]), n, e1 = b - a, e2 = c - a;
        D3DXVec3Cross(&n, &e1, &e2);
        D3DXVECTOR3 out = (a + b + c) / 3.0f - D3DXVECTOR3(1, 2, 3);
        EXPECT_GT(D3DXVec3Dot(&n, &out), 0.0f) << "face " << f;
    }
    // Six triangles of each material.
    int red = 0;
    for (DWORD a : g.attributes) red += a == 0;
    EXPECT_EQ(red, 6);
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].material.Diffuse.r, 1.0f);
    EXPECT_EQ(mesh.materials[0].material.Power, 10.0f);
    EXPECT_EQ(mesh.materials[0].material.Specular.g, 0.5f);
    EXPECT_EQ(mesh.materials[0].textureFile, "tex\\red.png");
    EXPECT_EQ(mesh.materials[1].material.Diffuse.b, 1.0f);
    EXPECT_EQ(mesh.materials[1].material.Diffuse.a, 0.5f);
    EXPECT_TRUE(mesh.materials[1].textureFile.empty());
    // Texture coordinates as stored (v not flipped): corner (-1,-1,-1) has (0, 1).
    for (UINT v = 0; v < 8; ++v) {
        D3DXVECTOR3 p = g.position(v);
        if (p.x == 0 && p.y == 1 && p.z == 2) {
            float uv[2];
            std::memcpy(uv, g.vertices.data() + std::size_t(v) * g.stride + 12, 8);
            EXPECT_EQ(uv[0], 0.0f);
            EXPECT_EQ(uv[1], 1.0f);
        }
    }
}

TEST(MeshX, TextBinaryAndCompressedCubesLoadAlike) {
    CheckCube(Load(Text(kCubeX)));
    CheckCube(Load(CubeXBinary()));
    CheckCube(Load(XCompress(Text(kCubeX))));
    CheckCube(Load(XCompress(CubeXBinary())));
    CheckCube(Load(XCompress(Text(kCubeX), 200)));   // several blocks, each using the last as dictionary
}

TEST(MeshX, NormalsByIndexAndBoundingSphere) {
    XMeshData mesh = Load(Text(kCubeX));
    MeshGeometry g;
    ASSERT_TRUE(ConvertMeshFvf(mesh.geometry, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, &g));
    EXPECT_EQ(g.stride, 32u);
    ASSERT_TRUE(ComputeMeshNormals(&g));
    // Each corner joins three faces at right angles; weighting by angle gives the diagonal.
    const float k = 1.0f / std::sqrt(3.0f);
    for (UINT v = 0; v < g.vertexCount(); ++v) {
        D3DXVECTOR3 p = g.position(v) - D3DXVECTOR3(1, 2, 3), n = Normal(g, v);
        EXPECT_NEAR(n.x, p.x * k, 1e-5f);
        EXPECT_NEAR(n.y, p.y * k, 1e-5f);
        EXPECT_NEAR(n.z, p.z * k, 1e-5f);
    }
    D3DXVECTOR3 c;
    float r = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(g.vertices.data()), g.vertexCount(),
                                        g.stride, &c, &r),
              D3D_OK);
    EXPECT_EQ(c, D3DXVECTOR3(1, 2, 3));
    EXPECT_FLOAT_EQ(r, std::sqrt(3.0f));
    EXPECT_EQ(D3DXComputeBoundingSphere(&c, 0, 12, &c, &r), D3DERR_INVALIDCALL);
}

TEST(MeshX, PyramidSphereUsesJoinedVertices) {
    // Square base at y = 0 and apex (0, 2, 0): five joined vertices, centre (0, 0.4, 0), radius 1.6.
    const std::string pyramid = R"(xof 0303txt 0032
Mesh {
  5;
  -1.0;0.0;-1.0;, 1.0;0.0;-1.0;, 1.0;0.0;1.0;, -1.0;0.0;1.0;, 0.0;2.0;0.0;;
  6;
  3;0,4,1;, 3;1,4,2;, 3;2,4,3;, 3;3,4,0;, 3;0,1,2;, 3;0,2,3;;
}
)";
    XMeshData mesh = Load(Text(pyramid));
    const MeshGeometry& g = mesh.geometry;
    ASSERT_EQ(g.vertexCount(), 5u);
    D3DXVECTOR3 c;
    float r = 0;
    ASSERT_EQ(D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(g.vertices.data()), 5, g.stride, &c, &r),
              D3D_OK);
    EXPECT_NEAR(c.y, 0.4f, 1e-6f);
    EXPECT_NEAR(r, 1.6f, 1e-6f);
}

TEST(MeshX, OptimizeSortsByAttributeAndCompacts) {
    MeshGeometry g;
    g.fvf = D3DFVF_XYZ;
    g.stride = 12;
    for (int v = 0; v < 5; ++v) {
        float p[3] = {float(v), 0, 0};
        g.vertices.insert(g.vertices.end(), (BYTE*)p, (BYTE*)p + 12);
    }
    g.indices = {4, 3, 2, 2, 3, 4};   // vertices 0 and 1 unused
    g.attributes = {1, 0};
    std::vector<DWORD> faceRemap, vertexRemap;
    OptimizeMeshGeometry(&g, D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, &faceRemap,
                         &vertexRemap);
    EXPECT_EQ(g.attributes, (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(faceRemap, (std::vector<DWORD>{1, 0}));
    EXPECT_EQ(g.vertexCount(), 3u);
    EXPECT_EQ(vertexRemap, (std::vector<DWORD>{2, 3, 4}));
    EXPECT_EQ(g.indices, (std::vector<DWORD>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(g.position(0).x, 2.0f);
}

TEST(MeshX, AdjacencyAcrossSharedEdges) {
    XMeshData mesh = Load(Text(kCubeX));
    std::vector<DWORD> adj = ComputeMeshAdjacency(mesh.geometry);
    ASSERT_EQ(adj.size(), 36u);
    for (std::size_t f = 0; f < 12; ++f)
        for (int e = 0; e < 3; ++e) {
            DWORD g = adj[3 * f + e];
            ASSERT_LT(g, 12u) << "a closed cube has a neighbour on every edge";
            EXPECT_NE(g, f);
            // The relation is symmetric.
            EXPECT_TRUE(adj[3 * g] == f || adj[3 * g + 1] == f || adj[3 * g + 2] == f);
        }
}

TEST(MeshX, DamagedInputIsAnError) {
    const Bytes inputs[] = {Text(kCubeX), CubeXBinary(), XCompress(Text(kCubeX)), XCompress(CubeXBinary())};
    for (const Bytes& full : inputs) {
        // Cuts well inside the data; the very end may only lose closing braces.
        for (std::size_t n = 0; n + 40 < full.size(); n += 7) {
            XMeshData mesh;
            std::string error;
            EXPECT_FALSE(LoadXMesh(full.data(), n, &mesh, &error)) << "length " << n << " of " << full.size();
            EXPECT_EQ(mesh.geometry.vertexCount(), 0u);
        }
    }
    Bytes notX = Text("o cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");   // an OBJ file is not handed to other importers
    XMeshData mesh;
    EXPECT_FALSE(LoadXMesh(notX.data(), notX.size(), &mesh));
    // A compressed header announcing blocks that are not there.
    Bytes bomb = XCompress(Text(kCubeX));
    bomb.resize(20);
    for (int i = 0; i < 1000; ++i) bomb.insert(bomb.end(), {0x00, 0x80, 0x02, 0x00, 'C', 'K'});
    EXPECT_FALSE(LoadXMesh(bomb.data(), bomb.size(), &mesh));
}

}  // namespace

namespace {

TEST(MeshX, FramesNormalsPolygonsAndMaterialsAsD3dxBuildsThem) {
    // A child frame scales by 2 inside a root that moves by (10, 0, 0); one
    // pentagon (a fan of three triangles) and a triangle that give two of
    // their shared corners different normals; one material index for
    // all faces; a template, a header and an unknown object on the way.
    const std::string x = R"(xof 0303txt 0032
template Foo { <11111111-2222-3333-4444-555555555555> DWORD a; [...] }
Header { 1; 0; 1; }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
  Frame Child {
    FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
    Mesh {
      6;
      0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, -1;1;0;, 0;0;1;;
      2;
      5;0,3,4,2,1;,
      3;0,1,5;;
      MeshNormals {
        2;
        0;0;-1;, 0;-1;0;;
        2;
        5;0,0,0,0,0;,
        3;1,1,1;;
      }
      Unknown { 1; 2; { Nested } }
      MeshMaterialList {
        1; 1; 0;;
        Material { 0.5;0.5;0.5;1.0;; 0.0; 0;0;0;; 0;0;0;; }
      }
    }
  }
}
)";
    XMeshData mesh = Load(Text(x));
    const MeshGeometry& g = mesh.geometry;
    EXPECT_EQ(g.fvf, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    // Six file vertices, then vertices 0 and 1 again with the triangle's normal.
    ASSERT_EQ(g.vertexCount(), 8u);
    EXPECT_EQ(g.position(6), g.position(0));
    EXPECT_EQ(g.position(7), g.position(1));
    EXPECT_EQ(g.position(1), D3DXVECTOR3(12, 0, 0));   // v x Child x Root
    EXPECT_EQ(g.position(5), D3DXVECTOR3(10, 0, 2));
    EXPECT_EQ(Normal(g, 0), D3DXVECTOR3(0, 0, -2));   // normals go through the matrices unnormalised, as stored
    EXPECT_EQ(Normal(g, 6), D3DXVECTOR3(0, -2, 0));
    // The pentagon as a fan from its first corner, then the triangle with the repeated vertex.
    EXPECT_EQ(Normal(g, 5), D3DXVECTOR3(0, -2, 0));
    EXPECT_EQ(g.indices, (std::vector<DWORD>{0, 3, 4, 0, 4, 2, 0, 2, 1, 6, 7, 5}));
    EXPECT_EQ(g.attributes, (std::vector<DWORD>{0, 0, 0, 0}));
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_EQ(mesh.materials[0].material.Diffuse.r, 0.5f);
}

TEST(MeshX, InconsistentFilesAreErrors) {
    const std::string head = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n";
    const std::string cases[] = {
        // A material list announcing two materials and holding one.
        head + "MeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
        // A material index past the list.
        head + "MeshMaterialList { 1; 1; 3;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
        // A reference to a material that does not exist.
        head + "MeshMaterialList { 1; 1; 0;; { Missing } } }",
        // A face index past the vertices.
        "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }",
        // Texture coordinates for fewer vertices than there are.
        head + "MeshTextureCoords { 2; 0;0;, 1;1;; } }",
        // A vertex count far beyond the data.
        "xof 0303txt 0032\nMesh { 99999999; 0;0;0;; 1; 3;0,1,2;; }",
        // Braces nested beyond reason.
        "xof 0303txt 0032\nFoo {" + std::string(10000, '{'),
        // Unknown encoding and float size.
        "xof 0303abc 0032\nMesh {}",
        "xof 0303txt 0016\nMesh {}",
    };
    for (const std::string& c : cases) {
        XMeshData mesh;
        std::string error;
        EXPECT_FALSE(LoadXMesh(c.data(), c.size(), &mesh, &error)) << c;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(mesh.geometry.vertexCount(), 0u);
    }
    XMeshData mesh;
    const std::string ok = head + "}";
    EXPECT_TRUE(LoadXMesh(ok.data(), ok.size(), &mesh));
}

}  // namespace
