/*
 * Implements the CPU mesh operations over raw vertex bytes, driven by the layout decoded from the
 * format code. Conversion, normals and format sizes look up component offsets through
 * ComputeFvfLayout; position reading assumes the position starts each vertex. Conversion builds a
 * separate mesh, normals are written into the vertices in place, adjacency only reads, and
 * optimisation replaces the mesh arrays once the new ones are complete. Indices at or beyond the
 * vertex count are tolerated by the face loops, which skip or keep them.
 */
#include "platform/d3dx/mesh_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "platform/d3d9/d3d9_types.h"

// The layout is written even when the result is false, so callers must test the result before
// using offsets.
bool ComputeFvfLayout(DWORD fvf, FvfLayout* out) {
    *out = orv::d3d9::DecodeFvf(fvf);
    return out->valid && out->position >= 0;
}

UINT D3DXGetFVFVertexSize(DWORD fvf) {
    FvfLayout l;
    return ComputeFvfLayout(fvf, &l) ? l.stride : 0;
}

// Copies bytes instead of casting, since the byte buffer promises no float alignment. The caller
// keeps v below vertexCount().
D3DXVECTOR3 MeshGeometry::position(UINT v) const {
    D3DXVECTOR3 p;
    std::memcpy(&p.x, vertices.data() + std::size_t(v) * stride, 12);
    return p;
}

// The result is built in a local mesh and moved out last, so a false return leaves the output
// untouched and both arguments may be the same mesh.
bool ConvertMeshFvf(const MeshGeometry& in, DWORD fvf, MeshGeometry* out) {
    FvfLayout from, to;
    if (!ComputeFvfLayout(in.fvf, &from) || !ComputeFvfLayout(fvf, &to)) return false;
    MeshGeometry r;
    r.fvf = fvf;
    r.stride = to.stride;
    r.indices = in.indices;
    r.attributes = in.attributes;
    const UINT n = in.vertexCount();
    r.vertices.assign(std::size_t(n) * to.stride, 0);
    // A negative offset marks a component its format lacks; skipping it leaves the zeros from the
    // assign above.
    auto copy = [&](int src, int dst, UINT bytes, UINT v) {
        if (src < 0 || dst < 0) return;
        std::memcpy(r.vertices.data() + std::size_t(v) * to.stride + dst,
                    in.vertices.data() + std::size_t(v) * in.stride + src, bytes);
    };
    for (UINT v = 0; v < n; ++v) {
        // Where the sizes differ only the shorter one is copied. Texture coordinates below follow
        // the same rule: 2 floats into 3 copy 8 bytes and the third float stays 0.
        copy(from.position, to.position, std::min(from.positionBytes, to.positionBytes), v);
        copy(from.normal, to.normal, 12, v);
        copy(from.pointSize, to.pointSize, 4, v);
        copy(from.diffuse, to.diffuse, 4, v);
        copy(from.specular, to.specular, 4, v);
        for (UINT t = 0; t < std::min(from.texCount, to.texCount); ++t)
            copy(from.texOffset[t], to.texOffset[t], 4 * std::min(from.texFloats[t], to.texFloats[t]), v);
    }
    *out = std::move(r);
    return true;
}

namespace {

float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    float la = D3DXVec3Length(&a), lb = D3DXVec3Length(&b);
    // A zero-length edge has no direction; returning 0 avoids the division and gives that corner
    // no weight.
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    float c = D3DXVec3Dot(&a, &b) / (la * lb);
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

}  // namespace

bool ComputeMeshNormals(MeshGeometry* mesh) {
    FvfLayout l;
    // Needs a normal slot to write to and a plain three-float position; otherwise the mesh is left
    // unchanged.
    if (!ComputeFvfLayout(mesh->fvf, &l) || l.normal < 0 || l.positionBytes != 12) return false;
    const UINT n = mesh->vertexCount();
    std::vector<D3DXVECTOR3> sums(n, D3DXVECTOR3(0, 0, 0));
    for (UINT f = 0; f < mesh->faceCount(); ++f) {
        DWORD i[3] = {mesh->indices[3 * f], mesh->indices[3 * f + 1], mesh->indices[3 * f + 2]};
        if (i[0] >= n || i[1] >= n || i[2] >= n) continue;
        D3DXVECTOR3 p[3] = {mesh->position(i[0]), mesh->position(i[1]), mesh->position(i[2])};
        // The corner order fixes the sign of the cross product, so reversing a face's winding
        // flips its contribution.
        D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0], fn;
        D3DXVec3Cross(&fn, &e1, &e2);
        D3DXVec3Normalize(&fn, &fn);
        for (int k = 0; k < 3; ++k) {
            // For k = 2 the other two corners are 0 and 1. Angle weights make the result
            // independent of how a flat area is split: a 90 degree corner cut into two 45 degree
            // ones adds the same total.
            float w = AngleBetween(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[k]);
            sums[i[k]] += fn * w;
        }
    }
    for (UINT v = 0; v < n; ++v) {
        D3DXVECTOR3 nn;
        D3DXVec3Normalize(&nn, &sums[v]);
        std::memcpy(mesh->vertices.data() + std::size_t(v) * mesh->stride + l.normal, &nn.x, 12);
    }
    return true;
}

std::vector<DWORD> ComputeMeshAdjacency(const MeshGeometry& mesh) {
    const UINT n = mesh.vertexCount(), faces = mesh.faceCount();
    // One representative vertex per position.
    std::vector<DWORD> rep(n);
    std::map<std::tuple<float, float, float>, DWORD> byPosition;
    for (UINT v = 0; v < n; ++v) {
        D3DXVECTOR3 p = mesh.position(v);
        // emplace keeps an existing entry, so the lowest vertex index at a position represents it.
        // The match is exact, with no tolerance: nearly equal positions stay separate.
        rep[v] = byPosition.emplace(std::make_tuple(p.x, p.y, p.z), v).first->second;
    }
    std::vector<DWORD> adj(std::size_t(faces) * 3, 0xFFFFFFFF);
    std::unordered_map<std::uint64_t, std::vector<std::pair<DWORD, int>>> edges;
    // Direction is part of the key: edge 1 to 2 and edge 2 to 1 give different values, which lets
    // the second pass look for the reverse.
    auto key = [](DWORD a, DWORD b) { return std::uint64_t(a) << 32 | b; };
    for (UINT f = 0; f < faces; ++f) {
        for (int e = 0; e < 3; ++e) {
            DWORD a = mesh.indices[3 * f + e], b = mesh.indices[3 * f + (e + 1) % 3];
            if (a >= n || b >= n) continue;
            edges[key(rep[a], rep[b])].push_back({f, e});
        }
    }
    for (UINT f = 0; f < faces; ++f) {
        for (int e = 0; e < 3; ++e) {
            DWORD a = mesh.indices[3 * f + e], b = mesh.indices[3 * f + (e + 1) % 3];
            if (a >= n || b >= n) continue;
            auto it = edges.find(key(rep[b], rep[a]));   // the neighbour runs the edge the other way
            if (it == edges.end()) continue;
            for (auto [g, ge] : it->second) {
                // Excludes the face itself, which can match when two of its corners share a
                // position. Faces were added in ascending order, so the lowest-numbered match wins
                // and links need not be mutual: if faces 0 and 1 run an edge one way and 2 the
                // other, both get 2 but 2 gets 0.
                if (g != f) {
                    adj[3 * f + e] = g;
                    break;
                }
            }
        }
    }
    return adj;
}

void OptimizeMeshGeometry(MeshGeometry* mesh, DWORD flags, std::vector<DWORD>* faceRemap,
                          std::vector<DWORD>* vertexRemap) {
    const UINT faces = mesh->faceCount(), n = mesh->vertexCount();
    std::vector<DWORD> order(faces);
    std::iota(order.begin(), order.end(), 0);
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
        // Sorts face numbers, not faces: attributes {1, 0, 1, 0} give the order {1, 3, 0, 2}.
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b) { return mesh->attributes[a] < mesh->attributes[b]; });
    }
    std::vector<DWORD> indices(mesh->indices.size()), attributes(faces);
    for (UINT f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) indices[3 * f + k] = mesh->indices[3 * order[f] + k];
        attributes[f] = mesh->attributes[order[f]];
    }
    std::vector<DWORD> vorder(n);
    std::iota(vorder.begin(), vorder.end(), 0);
    if ((flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE)) && !(flags & D3DXMESHOPT_IGNOREVERTS)) {
        std::vector<DWORD> newIndex(n, 0xFFFFFFFF);
        vorder.clear();
        // Runs after the face sort so that numbering follows the new face order. Indices {5, 2, 5}
        // become {0, 1, 0} with vorder {5, 2}. An index out of range is kept and remains out of
        // range, as the vertex count cannot grow.
        for (DWORD& i : indices) {
            if (i >= n) continue;
            if (newIndex[i] == 0xFFFFFFFF) {
                newIndex[i] = DWORD(vorder.size());
                vorder.push_back(i);
            }
            i = newIndex[i];
        }
        std::vector<BYTE> vertices(vorder.size() * mesh->stride);
        for (std::size_t v = 0; v < vorder.size(); ++v)
            std::memcpy(vertices.data() + v * mesh->stride, mesh->vertices.data() + std::size_t(vorder[v]) * mesh->stride,
                        mesh->stride);
        mesh->vertices = std::move(vertices);
    }
    mesh->indices = std::move(indices);
    mesh->attributes = std::move(attributes);
    if (faceRemap) *faceRemap = std::move(order);
    // Without compaction this is the identity; with it, its length is the new vertex count.
    if (vertexRemap) *vertexRemap = std::move(vorder);
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, float* radius) {
    if (!firstPosition || !center || !radius || numVertices == 0 || stride < 12) return D3DERR_INVALIDCALL;
    const BYTE* base = reinterpret_cast<const BYTE*>(firstPosition);
    auto at = [&](DWORD i) {
        D3DXVECTOR3 p;
        std::memcpy(&p.x, base + std::size_t(i) * stride, 12);
        return p;
    };
    // The centre must be final before distances are measured. It is a mean, so the sphere encloses
    // the points but need not be the smallest: x values 0, 0 and 3 give centre 1 and radius 2.
    D3DXVECTOR3 sum(0, 0, 0);
    for (DWORD i = 0; i < numVertices; ++i) sum += at(i);
    *center = sum / float(numVertices);
    float r = 0.0f;
    for (DWORD i = 0; i < numVertices; ++i) {
        D3DXVECTOR3 d = at(i) - *center;
        r = std::max(r, D3DXVec3Length(&d));
    }
    *radius = r;
    return D3D_OK;
}
