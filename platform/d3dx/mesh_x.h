// DirectX .X mesh data (text, binary, MSZIP-compressed) gathered into one
// mesh the way D3DX loads it: every mesh of the frame hierarchy, placed by
// its frames' matrices, with one attribute id per face (the index of its
// material). Positions, normals, texture coordinates and the face winding are
// those stored in the file. The bytes are untrusted.
//
// The parser is x_file_parser.h, which checks every count against the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx/mesh_geometry.h"

struct XMaterial {
    D3DMATERIAL9 material;
    std::string textureFile;   // as stored, empty when none
};

struct XMeshData {
    MeshGeometry geometry;     // XYZ, NORMAL when the file has normals, TEX1 when it has uv
    std::vector<XMaterial> materials;
};

// Upper bounds on what one file may expand to.
constexpr std::size_t kMaxXVertices = std::size_t(1) << 22;
constexpr std::size_t kMaxXFaces = std::size_t(1) << 22;
constexpr std::size_t kMaxXUncompressed = std::size_t(64) << 20;

bool LoadXMesh(const void* data, std::size_t size, XMeshData* out, std::string* error = nullptr);
