/*
 * Saves, loads and shows a block of picture glyphs. AttachRenderObj turns the stored links into
 * texture sets, then writes the quads and the scaling matrix, so a frame only advances one clock
 * and picks textures. Origins, glyph links, texture sets and quads are matched by index: entry i
 * of each belongs to the same glyph, and reordering one list would put pictures in the wrong
 * places.
 */
#include "generators/animated_font.h"

#include "core/stream/io_context.h"
#include "generators/particles_obj.h"
#include "scene/document/doc_res_manager.h"
#include "scene/links/file_link.h"
#include "scene/registry/current_device.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_AnimatedFont);

namespace {

// The smallest stored map entry: a key, an empty path's length word and a stamp.
constexpr size_t kMinGlyphEntryBytes = 2 + 4 + 8;
// An image link has no key in front: 12 bytes at least, against 14 for a map entry.
constexpr size_t kMinGlyphLinkBytes = 4 + 8;

}  // namespace

void QS_AnimatedFont::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_AnimatedFont", kVersion);
    context.WriteWideString(text.Get());
    context.WriteDword(frameClock.Get());
    context.WriteDword(textScale.Get());
    context.WriteDword(layoutValue1.Get());
    context.WriteDword(layoutValue2.Get());
    context.WriteDword(layoutValue3.Get());
    context.WriteInt(layoutFlag.Get());
    // The count goes before its entries because Read takes both lists through ReadCounted. The map
    // is walked in ascending key order, so entries are saved sorted.
    context.WriteDword(DWORD(glyphMap.size()));
    for (const auto& [key, link] : glyphMap) {
        context.WriteShort(key);
        WriteFileLinkKey(context, link);
    }
    context.WriteDword(DWORD(glyphImages.size()));
    for (QS_ImageFileLink& link : glyphImages) WriteImageFileLink(context, link);
    QS_StaticGenerator::WriteBlock(context);
}

void QS_AnimatedFont::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_AnimatedFont");
    text.Load(kzi_string(context.ReadWideString()));
    // Assigned through Ref, so Recompute has to follow before the clock is used.
    frameClock.Ref() = context.ReadDword();
    frameClock.Recompute();
    textScale.Set(context.ReadDword());
    layoutValue1.Load(context.ReadDword());
    layoutValue2.Load(context.ReadDword());
    layoutValue3.Load(context.ReadDword());
    layoutFlag.Load(context.ReadInt());
    // Emplace never overwrites, so entries left from an earlier load would win over the ones read
    // now.
    glyphMap.clear();
    context.ReadCounted(kMinGlyphEntryBytes, [&] {
        const std::int16_t key = context.ReadShort();
        FileLinkKey link;
        ReadFileLinkKey(context, link);
        glyphMap.emplace(key, std::move(link));   // a repeated key keeps its first entry
    });
    glyphImages.clear();
    context.ReadCounted(kMinGlyphLinkBytes, [&] {
        glyphImages.emplace_back();
        ReadImageFileLink(context, glyphImages.back());
    });
    QS_StaticGenerator::Read(context, context.ReadBlockHeader());
}

void QS_AnimatedFont::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_StaticGenerator::AttachRenderObj(obj);
    obj.SetLayerCount(1);
    // One set per link, in link order; without a current document the list stays empty and no
    // glyph is drawn.
    glyphSets.clear();
    if (QS_DocResManager* doc = GetCurrentDocument())
        for (const QS_ImageFileLink& link : glyphImages) glyphSets.push_back(doc->GetLibraryTextureSet(link));
    WriteGlyphQuads();
    ApplyTextScale();
}

void QS_AnimatedFont::WriteGlyphQuads() {
    if (!renderObj || renderObj->LayerCount() == 0) return;
    // Sized by pictures, not by placed glyphs: with 5 pictures and 3 origins the layer has 5
    // quads, 3 are written here, and DrawParticles stops after those 3.
    const unsigned n = unsigned(std::min(glyphSets.size(), kMaxGeneratorParticles));
    renderObj->ResizeLayer(0, n);
    if (n == 0 || !renderObj->LockLayer(0)) return;
    unsigned k = 0;
    for (const GeneratorParticle& origin : origins) {
        if (k >= n) break;
        const TextureSet& set = glyphSets[k];
        renderObj->SetQuad(0, k, QuadFromCorner(origin.position, float(set.width), float(set.height)));
        ++k;
    }
    renderObj->UnlockLayer(0);
}

void QS_AnimatedFont::ApplyTextScale() {
    if (!renderObj || renderObj->LayerCount() == 0) return;
    const D3DXVECTOR3 c = centre.Get();
    const float s = textScale.Result();
    D3DXMATRIX toOrigin, scale, back;
    D3DXMatrixTranslation(&toOrigin, -c.x, -c.y, -c.z);
    D3DXMatrixScaling(&scale, s, s, s);
    D3DXMatrixTranslation(&back, c.x, c.y, c.z);
    // D3DX matrices apply from left to right. With s = 0.5 and c.x = 100, a corner at x = 140 goes
    // to 40, then 20, then 120.
    D3DXMATRIX m = toOrigin * scale * back;
    renderObj->layers[0].local = m;
    renderObj->layers[0].world = m;
}

void QS_AnimatedFont::UpdateParticles(float t, QS_ParticlesObj&) {
    frameClock.Advance(t);
    for (TextureSet& set : glyphSets) set.AdvanceFrame(frameClock.Total());
}

void QS_AnimatedFont::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (obj.LayerCount() == 0) return;
    IDirect3DDevice9* device = GetCurrentDevice();
    const size_t n = std::min(PlacedGlyphs(), size_t(obj.quadCounts[0]));
    for (size_t i = 0; i < n; ++i) {
        if (device) device->SetTexture(0, glyphSets[i].CurrentFrame());
        // Each glyph has its own texture, hence one draw call per quad, made after its texture is
        // set.
        renderer.DrawQuadRange(obj.layers[0], effect ? effect.GetAddressOf() : nullptr, int(i), 1);
    }
}
