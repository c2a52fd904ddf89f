// The resource cache on a headless device: what is decoded once and what again, the
// fallback size, libraries by path and by name, meshes of two libraries, frame textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/resources/resource_library.h"
#include "scene/resources/loaders.h"
#include "scene/resources/resource_cache.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::FixtureDll;
using scene_test::Png;

class ResourceCacheTest : public scene_test::SceneDeviceTest {};

// Builds a record that has a name and its own bytes but no resource id, so that the picture can
// come from the bytes alone.
EmbeddedFileRecord NamedRecord(const char* name, const std::vector<std::uint8_t>& bytes) {
    EmbeddedFileRecord r{W(name)};
    r.SetData(bytes.data(), bytes.size());
    return r;
}

TEST_F(ResourceCacheTest, BytesCarriedWithANameAreDecodedOnEveryRequest) {
    ResourceCache cache;
    const EmbeddedFileRecord record = NamedRecord("inline.png", Png(3, 2, 0xFF00FF00));
    TextureInfo a = cache.GetTexture(record), b = cache.GetTexture(record);
    ASSERT_TRUE(a.texture && b.texture);
    // Two requests for one record give two textures: the name is no key here, so records that
    // carry different bytes under one name cannot get each other's picture.
    EXPECT_NE(a.texture.Get(), b.texture.Get());
    EXPECT_EQ(a.width, 3u);
    EXPECT_EQ(a.height, 2u);
    // The aspect is height over width, the inverse of the usual ratio; the 800 x 600 fallback
    // further down gives 0.75 in the same way.
    EXPECT_FLOAT_EQ(a.aspect, 2.0f / 3.0f);
}

TEST_F(ResourceCacheTest, AFileIsLoadedOncePerPath) {
    const std::string path = ::testing::TempDir() + "/scene_cache_picture.png";
    const auto png = Png(4, 4, 0xFFFF0000);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ResourceCache cache;
    const EmbeddedFileRecord record(Utf8ToWide(path));
    TextureInfo first = cache.GetTexture(record);
    ASSERT_TRUE(first.texture);
    // With the file gone, a second load from disk would fail, so the texture returned next can
    // only be the one kept under the path.
    std::remove(path.c_str());
    TextureInfo again = cache.GetTexture(record);
    EXPECT_EQ(again.texture.Get(), first.texture.Get());
    EXPECT_FALSE(cache.GetTexture(EmbeddedFileRecord(u"/no/such.png")).texture);
}

TEST_F(ResourceCacheTest, UnopenableLibraryGivesTheFallbackSizeUnlessTheBytesDecode) {
    ResourceCache cache;
    EmbeddedFileRecord missing(9, u"NoSuchLibrary.dll");
    TextureInfo info = cache.GetTexture(missing);
    // A null texture with a size that is not zero is a possible result, so callers have to test
    // the texture and not the width to learn whether a picture was loaded.
    EXPECT_FALSE(info.texture);
    EXPECT_EQ(info.width, 800u);
    EXPECT_EQ(info.height, 600u);
    EXPECT_FLOAT_EQ(info.aspect, 0.75f);

    const auto png = Png(5, 5, 0xFF0000FF);
    // A fresh id keeps this request apart from the one for id 9 above, which found nothing under
    // the same library name.
    EmbeddedFileRecord carried(10, u"NoSuchLibrary.dll");
    carried.SetData(png.data(), png.size());
    info = cache.GetTexture(carried);
    EXPECT_TRUE(info.texture);
    EXPECT_EQ(info.width, 5u);
    // Decoded once: the entry answers from now on.
    EXPECT_EQ(cache.GetTexture(carried).texture.Get(), info.texture.Get());
}

TEST_F(ResourceCacheTest, ALibraryByFullPathAndByNameSharesOneModuleAndItsPictures) {
    ResourceCache cache;
    const WString full = Utf8ToWide(FixtureDll("scene_lib_a.dll"));
    HMODULE byPath = nullptr, byName = nullptr, other = nullptr;
    // The full path is asked for first, so the bare name can be answered with the module that is
    // then already loaded.
    ASSERT_TRUE(cache.FindLibrary(full, &byPath));
    ASSERT_TRUE(cache.FindLibrary(u"scene_lib_a.dll", &byName));
    EXPECT_EQ(byPath, byName);
    ASSERT_TRUE(cache.FindLibrary(Utf8ToWide(FixtureDll("scene_lib_b.dll")), &other));
    EXPECT_NE(other, byPath);
    HMODULE none = nullptr;
    EXPECT_FALSE(cache.FindLibrary(u"NoSuchLibrary.dll", &none));
    // The empty name succeeds with a null handle, which Windows resource functions take as the
    // running program. A failed search leaves the handle null here as well, so only the return
    // value tells the two apart.
    EXPECT_TRUE(cache.FindLibrary(u"", &none));   // the program itself
    EXPECT_EQ(none, nullptr);

    TextureInfo a = cache.GetTexture(EmbeddedFileRecord(9, full));
    TextureInfo a2 = cache.GetTexture(EmbeddedFileRecord(9, u"scene_lib_a.dll"));
    TextureInfo b = cache.GetTexture(EmbeddedFileRecord(9, Utf8ToWide(FixtureDll("scene_lib_b.dll"))));
    ASSERT_TRUE(a.texture && b.texture);
    // Pictures are shared by module and id, not by the spelling of the library's name: the full
    // path and the bare name lead to one texture, while id 9 in the other library has its own.
    EXPECT_EQ(a.texture.Get(), a2.texture.Get());
    EXPECT_EQ(a.width, 2u);
    EXPECT_EQ(b.width, 4u);   // same id, other library: its own picture
    EXPECT_TRUE(scene_test::Near(TexturePixel(a.texture.Get(), 0, 0), 0xFFFF0000));
    EXPECT_TRUE(scene_test::Near(TexturePixel(b.texture.Get(), 0, 0), 0xFF0000FF));
}

TEST_F(ResourceCacheTest, TwoFilesWithOneFileNameShareTheModuleLoadedFirst) {
    // Library B copied under library A's file name into another folder.
    const std::string folder = ::testing::TempDir() + "/scene_same_name";
    std::filesystem::create_directories(folder);
    // Overwriting lets the test run again when an earlier run ended before it removed the folder.
    std::filesystem::copy_file(FixtureDll("scene_lib_b.dll"), folder + "/scene_lib_a.dll",
                               std::filesystem::copy_options::overwrite_existing);
    ResourceCache cache;
    // The order of these two requests decides the outcome: library A is loaded first under the
    // shared file name, and the copy's path is then answered with that module and its picture.
    const TextureInfo first = cache.GetTexture(EmbeddedFileRecord(9, Utf8ToWide(FixtureDll("scene_lib_a.dll"))));
    const TextureInfo second = cache.GetTexture(EmbeddedFileRecord(9, Utf8ToWide(folder + "/scene_lib_a.dll")));
    ASSERT_TRUE(first.texture);
    EXPECT_EQ(second.texture.Get(), first.texture.Get());
    EXPECT_EQ(second.width, 2u);   // library A's picture, not the copy's 4 x 2
    std::filesystem::remove_all(folder);
}

TEST_F(ResourceCacheTest, MeshesOfTwoLibrariesUnderOneIdStayApart) {
    ResourceCache cache;
    const WString a = Utf8ToWide(FixtureDll("scene_lib_a.dll"));
    MeshData triangle = cache.GetMesh(EmbeddedFileRecord(7, a), 32);
    MeshData square = cache.GetMesh(EmbeddedFileRecord(7, Utf8ToWide(FixtureDll("scene_lib_b.dll"))), 32);
    EXPECT_EQ(triangle.vertexCount, 3u);
    EXPECT_EQ(triangle.faceCount, 1u);
    EXPECT_EQ(square.vertexCount, 4u);
    EXPECT_EQ(square.faceCount, 2u);
    EXPECT_NEAR(square.radius, std::sqrt(2.0f), 1e-4);
    // One library asked twice, by another path: the cached mesh, buffers shared.
    MeshData again = cache.GetMesh(EmbeddedFileRecord(7, u"scene_lib_a.dll"), 32);
    // Equal buffer pointers show that the second request parsed nothing anew; the returned
    // MeshData is a separate value that refers to the same buffers.
    EXPECT_EQ(again.vertexBuffer.Get(), triangle.vertexBuffer.Get());
    D3DINDEXBUFFER_DESC desc{};
    triangle.indexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    // One face of three 16-bit indices takes 3 * 2 = 6 bytes.
    EXPECT_EQ(desc.Size, 6u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
}

// A record whose library has no mesh under its id is loaded from the bytes it carries,
// whether the library is the program (empty name) or a library file; such a mesh is not
// kept under the id, so another record's bytes under that id give their own mesh.
TEST_F(ResourceCacheTest, AMeshTheLibraryLacksComesFromTheRecordsBytes) {
    // Both meshes are X files in text form: a vertex count and the vertices, then a face count and
    // for each face its number of corners and their indices. The square has 4 vertices and 2
    // faces, the triangle 3 and 1.
    const std::string square = "xof 0303txt 0032\nMesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;; }";
    const std::string triangle = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 2;0;0;, 0;2;0;; 1; 3;0,1,2;; }";
    auto carrying = [](DWORD id, const WString& library, const std::string& x) {
        EmbeddedFileRecord r(id, library);
        r.SetData(reinterpret_cast<const BYTE*>(x.data()), x.size());
        return r;
    };
    struct Case {
        const char* what;
        EmbeddedFileRecord record;
        UINT vertices, faces;
    };
    const Case cases[] = {
        {"program, square", carrying(0, u"", square), 4, 2},
        {"program, same id, triangle", carrying(0, u"", triangle), 3, 1},
        {"library without the id", carrying(8, Utf8ToWide(FixtureDll("scene_lib_a.dll")), triangle), 3, 1},
        {"program, no bytes", EmbeddedFileRecord(0, u""), 0, 0},
        {"bytes that are no mesh", carrying(0, u"", "xof 0303txt 0032\nMesh { 9; }"), 0, 0},
    };
    // One cache serves the cases in order. Had the square from the first case been kept under id
    // 0, the second would get 4 vertices in place of 3, and the case without bytes would get a
    // mesh instead of an empty one.
    ResourceCache cache;
    for (const Case& c : cases) {
        const MeshData mesh = cache.GetMesh(c.record, 32);
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.what;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.what;
        EXPECT_EQ(bool(mesh.vertexBuffer), c.vertices != 0) << c.what;
    }
    const MeshData square2 = cache.GetMesh(carrying(0, u"", square), 32);
    // The centre of the square from (0, 0) to (1, 1) is (0.5, 0.5), and the radius reaches a
    // corner: the root of 0.25 + 0.25.
    EXPECT_NEAR(square2.radius, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(square2.center[0], 0.5f, 1e-6);
    EXPECT_NEAR(square2.center[1], 0.5f, 1e-6);
}

TEST_F(ResourceCacheTest, BrokenMeshStaysEmpty) {
    MeshData mesh;
    const char junk[] = "xof 0303txt 0032\nMesh { 999999; }";
    // The text announces 999999 vertices and then ends, so the load fails part of the way through,
    // and the mesh has to keep its empty state with no buffer.
    LoadMeshFromMemory(junk, sizeof junk, 32, mesh);
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_FALSE(mesh.vertexBuffer);
}

TEST_F(ResourceCacheTest, FrameTexturesScalesAndFormats) {
    std::list<FrameFileBytes> frames(2);
    const auto png = Png(300, 200, 0xFF808080);
    for (FrameFileBytes& f : frames) {
        f.Allocate(DWORD(png.size()));
        // The copy writes through a plain iterator and does not grow the target, so Allocate has
        // to come first with the full size.
        std::copy(png.begin(), png.end(), f.bytes->begin());
        f.delay = 0.1f;
    }
    FrameSet placed;
    // Without a filter the picture is placed unscaled in a texture whose sides are rounded up to
    // powers of two, 300 to 512 and 200 to 256. The scales give the part it covers, and quads have
    // to multiply their texture coordinates by them.
    CreateFrameTextures(placed, frames, false, D3DX_FILTER_NONE);
    ASSERT_EQ(placed.frames.size(), 2u);
    EXPECT_EQ(placed.textureWidth, 512u);
    EXPECT_EQ(placed.textureHeight, 256u);
    EXPECT_FLOAT_EQ(placed.uScale, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(placed.vScale, 200.0f / 256.0f);

    FrameSet gif;
    // The third argument selects the compressed format. With a filter the picture is stretched
    // over the whole texture, so its scales are 1 and quads can use the full range of coordinates.
    CreateFrameTextures(gif, frames, true, D3DX_DEFAULT);
    ASSERT_EQ(gif.frames.size(), 2u);
    D3DSURFACE_DESC desc{};
    gif.frames[0]->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_FLOAT_EQ(gif.uScale, 1.0f);   // stretched over the texture

    // Stretched over the whole texture, a picture needs no power-of-two texture: it keeps
    // its own size, and so the texture holds it texel for texel.
    FrameSet stretched;
    CreateFrameTextures(stretched, frames, false, D3DX_DEFAULT);
    ASSERT_EQ(stretched.frames.size(), 2u);
    EXPECT_EQ(stretched.textureWidth, 300u);
    EXPECT_EQ(stretched.textureHeight, 200u);
    EXPECT_FLOAT_EQ(stretched.uScale, 1.0f);
    EXPECT_FLOAT_EQ(stretched.vScale, 1.0f);
    const TextureInfo single = LoadTextureFromMemory(png.data(), png.size());
    ASSERT_TRUE(single.texture);
    single.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 300u);
    EXPECT_EQ(desc.Height, 200u);
    EXPECT_EQ(single.width, 300u);

    // Nothing decodes: no frames, so callers see it as not loaded.
    std::list<FrameFileBytes> junk(1);
    // Three bytes are too few for a picture of any format, so the only frame fails to decode and
    // is left out instead of being kept as a null texture.
    junk.front().Allocate(3);
    FrameSet none;
    CreateFrameTextures(none, junk, false, D3DX_DEFAULT);
    EXPECT_TRUE(none.frames.empty());
    CreateFrameTextures(none, {}, false, D3DX_DEFAULT);
    EXPECT_TRUE(none.frames.empty());
}

}  // namespace
