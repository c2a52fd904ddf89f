#include "platform/d3dx/mesh_x.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

enum class XEncoding { Text, Binary, TextZip, BinaryZip };

// "xof 0303txt 0032": encoding in bytes 8..11, float size in 12..15.
bool CheckHeader(const BYTE* p, std::size_t n, XEncoding* encoding, std::string* error) {
    if (n < 16 || std::memcmp(p, "xof ", 4) != 0) return Fail(error, "not .X data");
    const char* kind = reinterpret_cast<const char*>(p + 8);
    if (std::memcmp(kind, "txt ", 4) == 0) *encoding = XEncoding::Text;
    else if (std::memcmp(kind, "bin ", 4) == 0) *encoding = XEncoding::Binary;
    else if (std::memcmp(kind, "tzip", 4) == 0) *encoding = XEncoding::TextZip;
    else if (std::memcmp(kind, "bzip", 4) == 0) *encoding = XEncoding::BinaryZip;
    else return Fail(error, "unknown .X encoding");
    return true;
}

// MSZIP: after the header a DWORD of the total size, then blocks of WORD
// uncompressed size, WORD compressed size + 2, "CK" and raw deflate data,
// each block using the one before as its dictionary. We inflate it here,
// bounded, rather than let the importer size its buffer from the block count.
bool InflateMsZip(const BYTE* p, std::size_t n, XEncoding encoding, std::vector<char>* out, std::string* error) {
    const char* header = encoding == XEncoding::TextZip ? "txt " : "bin ";
    out->assign(p, p + 16);
    std::memcpy(out->data() + 8, header, 4);
    if (encoding == XEncoding::TextZip) out->push_back('\n');   // the text reader skips the header line
    const std::size_t start = out->size();
    if (n < 20) return Fail(error, "compressed .X data cut short");
    std::size_t pos = 20;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail(error, "inflate failed");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::size_t previous = 0, previousSize = 0;
    while (pos < n) {
        if (n - pos < 6) return Fail(error, "compressed .X block cut short");
        std::size_t rawSize = std::size_t(p[pos] | p[pos + 1] << 8);
        std::size_t packed = std::size_t(p[pos + 2] | p[pos + 3] << 8);
        if (packed < 2 || p[pos + 4] != 'C' || p[pos + 5] != 'K') return Fail(error, "bad MSZIP block");
        packed -= 2;
        pos += 6;
        if (packed > n - pos) return Fail(error, "compressed .X block cut short");
        if (out->size() - start + rawSize > kMaxXUncompressed) return Fail(error, "compressed .X data too large");
        const std::size_t at = out->size();
        out->resize(at + rawSize);
        inflateReset(&z);
        if (previousSize)
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out->data() + previous), uInt(previousSize));
        z.next_in = const_cast<Bytef*>(p + pos);
        z.avail_in = uInt(packed);
        z.next_out = reinterpret_cast<Bytef*>(out->data() + at);
        z.avail_out = uInt(rawSize);
        int rc = inflate(&z, Z_FINISH);
        if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_out == 0) && !(rc == Z_OK && z.avail_out == 0))
            return Fail(error, "MSZIP data does not inflate");
        out->resize(at + (rawSize - z.avail_out));
        previous = at;
        previousSize = out->size() - at;
        pos += packed;
    }
    return true;
}

D3DMATRIX ToD3D(const aiMatrix4x4& m) {
    // Assimp uses column vectors; the row-vector matrix is its transpose.
    D3DMATRIX d;
    const float* a = &m.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) d.m[r][c] = a[c * 4 + r];
    return d;
}

D3DCOLORVALUE Color(const aiMaterial* m, const char* key, unsigned type, unsigned index, D3DCOLORVALUE fallback) {
    aiColor4D c;
    if (aiGetMaterialColor(m, key, type, index, &c) != AI_SUCCESS) return fallback;
    return {c.r, c.g, c.b, c.a};
}

struct Gather {
    const aiScene* scene;
    XMeshData* out;
    bool normals;
    bool uv;
    std::string* error;
    int depth = 0;

    bool Node(const aiNode* node, const D3DXMATRIX& parent) {
        if (++depth > 256) return Fail(error, ".X frames nested too deeply");
        D3DXMATRIX world = D3DXMATRIX(ToD3D(node->mTransformation)) * parent;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            if (node->mMeshes[i] >= scene->mNumMeshes) return Fail(error, "bad mesh reference");
            if (!Mesh(scene->mMeshes[node->mMeshes[i]], world)) return false;
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (!Node(node->mChildren[i], world)) return false;
        --depth;
        return true;
    }

    bool Mesh(const aiMesh* mesh, const D3DXMATRIX& world) {
        MeshGeometry& g = out->geometry;
        const std::size_t base = g.vertexCount();
        if (mesh->mNumVertices > kMaxXVertices - base) return Fail(error, "too many vertices");
        if (mesh->mNumFaces > kMaxXFaces - g.faceCount()) return Fail(error, "too many faces");
        const int normalAt = (g.fvf & D3DFVF_NORMAL) ? 12 : -1;
        const int uvAt = (g.fvf & D3DFVF_TEX1) ? (normalAt >= 0 ? 24 : 12) : -1;
        g.vertices.resize((base + mesh->mNumVertices) * g.stride, 0);
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            BYTE* dst = g.vertices.data() + (base + v) * g.stride;
            D3DXVECTOR3 p(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
            D3DXVec3TransformCoord(&p, &p, &world);
            std::memcpy(dst, &p.x, 12);
            if (normalAt >= 0 && mesh->mNormals) {
                D3DXVECTOR3 n(mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z);
                D3DXVec3TransformNormal(&n, &n, &world);
                std::memcpy(dst + normalAt, &n.x, 12);
            }
            if (uvAt >= 0 && mesh->mTextureCoords[0]) {
                float uv[2] = {mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y};
                std::memcpy(dst + uvAt, uv, 8);
            }
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;   // points and lines left by triangulation
            for (int k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= mesh->mNumVertices) return Fail(error, "bad vertex index");
                g.indices.push_back(DWORD(base + face.mIndices[k]));
            }
            g.attributes.push_back(mesh->mMaterialIndex);
        }
        return true;
    }
};

// The importer splits a mesh by material and repeats the vertices each part
// uses; joining identical vertices again gives back the file's shared ones,
// so that normals computed by index smooth across material borders.
void JoinIdenticalVertices(MeshGeometry* g) {
    std::unordered_map<std::string, DWORD> seen;
    std::vector<DWORD> remap(g->vertexCount());
    std::vector<BYTE> joined;
    for (UINT v = 0; v < g->vertexCount(); ++v) {
        std::string key(reinterpret_cast<const char*>(g->vertices.data()) + std::size_t(v) * g->stride, g->stride);
        auto [it, added] = seen.emplace(std::move(key), DWORD(joined.size() / g->stride));
        if (added) joined.insert(joined.end(), g->vertices.begin() + std::ptrdiff_t(v) * g->stride,
                                 g->vertices.begin() + std::ptrdiff_t(v + 1) * g->stride);
        remap[v] = it->second;
    }
    for (DWORD& i : g->indices) i = remap[i];
    g->vertices = std::move(joined);
}

}  // namespace

// Assimp 5.2's .X parser leaks the nodes it has made (about a kilobyte) when
// it gives up on a damaged file. Leak checking in our sanitizer builds and
// fuzzers leaves those allocations of the library out and still reports ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so"; }

bool LoadXMesh(const void* data, std::size_t size, XMeshData* out, std::string* error) {
    *out = XMeshData{};
    if (!data) return Fail(error, "no .X data");
    XEncoding encoding;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!CheckHeader(bytes, size, &encoding, error)) return false;
    std::vector<char> inflated;
    if (encoding == XEncoding::TextZip || encoding == XEncoding::BinaryZip) {
        if (!InflateMsZip(bytes, size, encoding, &inflated, error)) return false;
        data = inflated.data();
        size = inflated.size();
    }
    if (size > 0x7FFFFFFF) return Fail(error, ".X data too large");
    // The importer itself turns the file into a right-handed scene; converting
    // back gives exactly what the file stores.
    const unsigned flags = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;
    const aiScene* scene = aiImportFileFromMemory(static_cast<const char*>(data), unsigned(size), flags, "x");
    if (!scene) return Fail(error, aiGetErrorString());
    struct Release {
        const aiScene* s;
        ~Release() { aiReleaseImport(s); }
    } release{scene};
    if (!scene->mRootNode || scene->mNumMeshes == 0) return Fail(error, ".X data without a mesh");

    bool normals = false, uv = false;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        if (!m) return Fail(error, "bad mesh");
        if (m->mMaterialIndex >= scene->mNumMaterials) return Fail(error, "bad material reference");
        normals = normals || m->mNormals;
        uv = uv || m->mTextureCoords[0];
    }
    MeshGeometry& g = out->geometry;
    g.fvf = D3DFVF_XYZ | (normals ? D3DFVF_NORMAL : 0) | (uv ? D3DFVF_TEX1 : 0);
    g.stride = D3DXGetFVFVertexSize(g.fvf);

    Gather gather{scene, out, normals, uv, error};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (!gather.Node(scene->mRootNode, identity)) return false;
    if (g.faceCount() == 0) return Fail(error, ".X mesh without triangles");
    JoinIdenticalVertices(&g);

    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* m = scene->mMaterials[i];
        XMaterial x;
        x.material.Diffuse = Color(m, AI_MATKEY_COLOR_DIFFUSE, {1, 1, 1, 1});
        x.material.Specular = Color(m, AI_MATKEY_COLOR_SPECULAR, {0, 0, 0, 1});
        x.material.Emissive = Color(m, AI_MATKEY_COLOR_EMISSIVE, {0, 0, 0, 1});
        float power = 0;
        if (aiGetMaterialFloat(m, AI_MATKEY_SHININESS, &power) == AI_SUCCESS) x.material.Power = power;
        aiString path;
        if (aiGetMaterialTexture(m, aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) == AI_SUCCESS)
            x.textureFile.assign(path.data, path.length);
        out->materials.push_back(std::move(x));
    }
    return true;
}
