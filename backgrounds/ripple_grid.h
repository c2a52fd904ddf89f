// The water surface of the water-ring light: a height field of columns x rows vertices
// in the XZ plane, simulated as damped waves excited by random drops, and turned every
// step into a lit, refracting triangle strip (position, normal, colour, texture) whose
// texture coordinates bend through the surface onto an imagined round bottom.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

struct RippleVertex {   // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1
    static constexpr DWORD FVF = 0x152;
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(RippleVertex) == 36);

class RippleGrid {
public:
    // Per viewing angle: the refraction factors and the colour (black, alpha by the angle).
    struct RefractionEntry {
        float a, b;
        D3DCOLOR color;
    };
    static constexpr unsigned kTableSize = 256;
    static constexpr unsigned kMaxVertices = 65536;   // 16-bit indices
    // The smallest grid: a drop needs an interior cell with neighbours on every side.
    static constexpr unsigned kMinSide = 4;

    RippleGrid() = default;
    RippleGrid(const RippleGrid&) = delete;
    RippleGrid& operator=(const RippleGrid&) = delete;

    // The process-wide table, built on first use.
    static const RefractionEntry* SharedRefractionTable();
    void BuildRefractionTable();

    // Density d, surface width x height, row factor k: the resolution, a zeroed surface
    // and new buffers.
    void Resize(float density, float width, float height, float rowFactor);
    HRESULT CreateBuffers();
    void ReleaseBuffers();
    // A drop at a random interior vertex (two draws of the C runtime's rand).
    void AddDrop();
    // Four simulation passes, then the vertices for the eye position.
    HRESULT Step(const float eye[3]);
    HRESULT Draw();

    unsigned Columns() const { return columns_; }
    unsigned Rows() const { return rows_; }
    unsigned VertexCount() const { return vertexCount_; }
    unsigned IndexCount() const { return indexCount_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    float HeightAt(unsigned row, unsigned column) const { return state_[2 * (row * columns_ + column)]; }
    float VelocityAt(unsigned row, unsigned column) const { return state_[2 * (row * columns_ + column) + 1]; }
    // The vertices of the last step (also kept when the vertex buffer cannot be written).
    const std::vector<RippleVertex>& Vertices() const { return vertices_; }
    IDirect3DIndexBuffer9* IndexBuffer() const { return indexBuffer_.Get(); }
    IDirect3DVertexBuffer9* VertexBuffer() const { return vertexBuffer_.Get(); }

    // The strip's indices for columns x rows (also what the index buffer holds).
    static std::vector<WORD> StripIndices(unsigned columns, unsigned rows);

    float timeStep = 1.0f;
    float dropStrength = 0.5f;
    float damping = 0.99f;
    float refractionDepth = 0.2f;

private:
    void Pass();
    void BuildVertices(const float eye[3]);

    float width_ = 0.0f, height_ = 0.0f;
    float invWidth_ = 1.0f, invHeight_ = 1.0f;
    unsigned indexCount_ = 0;
    unsigned vertexCount_ = 16;
    std::vector<float> state_;   // height, velocity per vertex, row-major
    const RefractionEntry* table_ = nullptr;
    unsigned columns_ = 4, rows_ = 4;
    ComPtr<IDirect3DIndexBuffer9> indexBuffer_;
    ComPtr<IDirect3DVertexBuffer9> vertexBuffer_;
    std::vector<RippleVertex> vertices_;
};
