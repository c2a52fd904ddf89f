// Mesh data on the CPU: vertices in a flexible-vertex-format layout, 32-bit
// indices (three per face) and one attribute id per face. The operations of
// the D3DX mesh (format conversion, normals, adjacency, compaction and
// attribute sorting, bounding spheres) work on this; code outside D3DX calls
// them through the mesh of d3dx_mesh.h.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/d3d9/fvf_layout.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/win/result.h"
#include "platform/win/types.h"

using orv::d3d9::FvfLayout;

// False for formats the mesh code does not handle (no position, bad bits).
bool ComputeFvfLayout(DWORD fvf, FvfLayout* out);
UINT D3DXGetFVFVertexSize(DWORD fvf);

struct MeshGeometry {
    DWORD fvf = 0;
    UINT stride = 0;
    std::vector<BYTE> vertices;        // stride bytes each
    std::vector<DWORD> indices;        // three per face
    std::vector<DWORD> attributes;     // one per face

    UINT vertexCount() const { return stride ? UINT(vertices.size() / stride) : 0; }
    UINT faceCount() const { return UINT(indices.size() / 3); }
    D3DXVECTOR3 position(UINT v) const;
};

// A copy in another vertex format: the parts both formats have are copied,
// the others are zero.
bool ConvertMeshFvf(const MeshGeometry& in, DWORD fvf, MeshGeometry* out);

// Vertex normals by index: every face adds its unit normal, weighted by the
// angle at the vertex, to its three vertices; the sums are normalised.
// Vertices that share a position but not an index are not smoothed together.
bool ComputeMeshNormals(MeshGeometry* mesh);

// Three neighbours per face (across edges 0-1, 1-2, 2-0), 0xFFFFFFFF where
// none. Vertices at the same position count as one.
std::vector<DWORD> ComputeMeshAdjacency(const MeshGeometry& mesh);

// D3DXMESHOPT_* flags that the optimiser understands.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;

// Sorts faces by attribute (stable) and, with COMPACT, drops unused vertices
// and renumbers the rest in order of first use. faceRemap[i] is the old face
// of new face i; vertexRemap[i] the old vertex of new vertex i.
void OptimizeMeshGeometry(MeshGeometry* mesh, DWORD flags, std::vector<DWORD>* faceRemap,
                          std::vector<DWORD>* vertexRemap);

// Bounding sphere: the mean of the positions and the largest distance from it.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, float* radius);
