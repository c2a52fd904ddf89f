// Parser of the DirectX .X file format, text and binary (after any MSZIP
// layer has been inflated), for what D3DX loads as one mesh: the frame
// hierarchy with its matrices, the meshes in it with their normals, texture
// coordinates and material lists, and materials with texture file names.
// Templates and data objects it does not use are skipped.
//
// Meshes are built as D3DX builds them: the file's vertices in their order,
// a vertex repeated at the end wherever a face gives it another normal,
// polygons split into fans, one attribute (material index) per triangle,
// positions and normals placed by the frames' matrices.
//
// The input is untrusted: every count is checked against the bytes that are
// left before anything is allocated, nesting is bounded, and any damage ends
// the parse with an error.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3dx/mesh_x.h"

bool ParseXFile(const char* data, std::size_t size, XMeshData* out, std::string* error);
