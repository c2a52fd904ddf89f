// .X mesh loading: header checks, the MSZIP inflate, the parser and the gathering
// of the frames' meshes, then the mesh processing behind the D3DX calls the player
// makes for every mesh (clone, normals, adjacency, optimise, bounding sphere).
#include <cstddef>
#include <cstdint>

#include "platform/d3dx/mesh_x.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XMeshData mesh;
    if (!LoadXMesh(data, size, &mesh)) return 0;
    MeshGeometry g;
    if (ConvertMeshFvf(mesh.geometry, 0x112, &g)) {
        ComputeMeshNormals(&g);
        ComputeMeshAdjacency(g);
        OptimizeMeshGeometry(&g, D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        D3DXVECTOR3 centre;
        float radius;
        D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(g.vertices.data()), g.vertexCount(), g.stride,
                                  &centre, &radius);
    }
    return 0;
}
