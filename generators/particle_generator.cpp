/*
 * Supplies what the generators have in common: nested block storage, particle emission and
 * stepping, and drawing quad layers through an effect and an off-screen target. Each class's block
 * ends with its base's block, so reading and writing must keep the same order. For drawing,
 * AttachRenderObj fetches the textures and the effect and PrepareBlendTarget the target; the
 * passes then render into blendTarget and lay the result over the scene with a picture-sized quad.
 * A missing effect or target mostly makes a pass draw nothing, so generators can run without them.
 */
#include "generators/particle_generator.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/picture_quad.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_target_pair.h"

// An effect without this technique keeps the one it had, so a caller that must not draw with a
// stale technique has to check the name first.
void SetTechnique(ID3DXEffect* effect, const char* name) {
    if (D3DXHANDLE h = effect->GetTechniqueByName(name)) effect->SetTechnique(h);
}

void SetTexture(ID3DXEffect* effect, const char* name, IDirect3DBaseTexture9* texture) {
    if (D3DXHANDLE h = effect->GetParameterByName(nullptr, name)) effect->SetTexture(h, texture);
}

void RejectNewerBlock(unsigned version, unsigned newest, const char*) {
    if (version > newest) ThrowSceneLoadFailure("a generator block newer than this player");
}

// Null marks an unknown mode, and CompositeBlend relies on it to draw nothing. Modes 1 and 2 also
// read the background, so a change here must agree with NeedsBackgroundCopy and the texture slots
// in CompositeBlend.
const char* BlendTechnique(int mode) {
    switch (mode) {
        case 0: return "CommonTex";
        case 1: return "Blend_ScreenTex";
        case 2: return "Blend_ColorDodgeTex";
        case 3: return "Blend_SumTex";
        default: return nullptr;
    }
}

// --- QS_ParticleGenerator ------------------------------------------------------------

QS_ParticleGenerator::QS_ParticleGenerator() = default;

// Clone depends on copying, so a field missing from this list would start at its default in the
// clone. Live particles are copied as well as origins.
QS_ParticleGenerator::QS_ParticleGenerator(const QS_ParticleGenerator& o)
    : QS_ABObj_Constructor(o),
      lifeTime(o.lifeTime),
      emissionRate(o.emissionRate),
      growth(o.growth),
      startSpeed(o.startSpeed),
      emitting(o.emitting),
      speed(o.speed),
      origins(o.origins),
      particles(o.particles) {}

// Only the positions of the origins are stored, not the live particles. The field order is the one
// Read expects.
void QS_ParticleGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ParticleGenerator", kVersion);
    context.WriteDword(DWORD(origins.size()));
    for (const GeneratorParticle& o : origins) {
        context.WriteFloat(o.position.x);
        context.WriteFloat(o.position.y);
        context.WriteFloat(o.position.z);
    }
    context.WriteDword(lifeTime.Get());
    context.WriteDword(emissionRate.Get());
    context.WriteDword(growth.Get());
    context.WriteDword(startSpeed.Get());
    context.WriteInt(emitting.Get());
    QS_ABObj_Constructor::WriteBlock(context);
}

// Version 1 has no origins, and versions before 3 have no emission settings and get the fixed
// values below. The base block follows in each case.
void QS_ParticleGenerator::Read(IOF_ReadContext& context, unsigned version) {
    if (version >= 2) {
        // The count is checked against the data and against what one generator may hold.
        const DWORD n = context.ReadDword();
        // An origin takes 12 bytes, three floats of 4, so a count the data cannot hold is caught
        // before the loop allocates anything.
        context.CheckCount(n, 12);
        if (n > kMaxGeneratorOrigins) ThrowSceneLoadFailure("too many generator origins");
        for (DWORD i = 0; i < n; ++i) {
            D3DXVECTOR3 p;
            p.x = context.ReadFloat();
            p.y = context.ReadFloat();
            p.z = context.ReadFloat();
            origins.emplace_back(p);
        }
    }
    if (version >= 3) {
        lifeTime.Set(context.ReadDword());
        emissionRate.Ref() = context.ReadDword();
        emissionRate.Recompute();
        growth.Set(context.ReadDword());
        startSpeed.Set(context.ReadDword());
        emitting.Load(context.ReadInt());
    } else {
        lifeTime.Set(20u);
        emissionRate.Set(30u);
        growth.Set(0u);
        startSpeed.Set(0u);
        emitting.Load(0);
    }
    ReadBaseBlock(context);
}

// The render object works on a clone, so particles moved during playback do not change this
// generator. Clone is virtual and keeps the derived type.
QS_ABObj* QS_ParticleGenerator::CreateRenderObj() {
    return new QS_ParticlesObj(static_cast<QS_ParticleGenerator*>(Clone()));
}

// Origins move by the same time step as the particles, which is how a moving origin comes to leave
// a trail. No particles are made here; that is left to EmitFromOrigins.
void QS_ParticleGenerator::UpdateParticles(float t, QS_ParticlesObj&) {
    speed.Advance(t);
    const float dt = speed.Step();
    StepParticles(origins, dt);
    StepParticles(particles, dt);
}

// Makes n particles per origin, spread over the path since its stored previous position so that a
// fast origin leaves no clumps. With n = 3 and a move from x = 0 to 40 the step is 10 and they
// start at 10, 20 and 30; dividing by n + 1 keeps both ends free.
void QS_ParticleGenerator::EmitFromOrigins(float t) {
    const int n = emissionRate.Count(t);
    // Returning here also skips the StorePreviousPosition loop at the end.
    if (emitting.Get() == 0 || n <= 0) return;
    for (GeneratorParticle& origin : origins) {
        const D3DXVECTOR3 step = (origin.position - origin.previousPosition) / float(n + 1);
        for (int k = 1; k <= n; ++k) {
            // A live-particle bound: a huge stored rate must not exhaust memory.
            if (particles.size() >= kMaxGeneratorParticles) break;
            GeneratorParticle particle(origin.previousPosition + step * float(k));
            InitParticle(particle, origin);
            particles.push_back(std::move(particle));
        }
    }
    // Runs even when the particle limit cut the emission short, so the next call does not cover
    // the same path again.
    for (GeneratorParticle& origin : origins) origin.StorePreviousPosition();
}

// Without a timeline the generator counts as fully on.
float QS_ParticleGenerator::TimelineValue() const {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

// The particle takes over the origin's current alpha and gets an age, a fade and a movement
// process. The random factor on the start speed makes particles from one origin spread out instead
// of moving as a shell.
void QS_ParticleGenerator::InitParticle(GeneratorParticle& particle, const GeneratorParticle& origin) {
    const float L = lifeTime.Result(), S = startSpeed.Result();
    particle[Alpha] = origin[Alpha];
    particle.AddProcess(new PAgeConst(L));
    particle.AddProcess(new PFade(Alpha, 0.0f, L, -1.0f));
    const float length = RandomFraction() * S;
    particle.AddProcess(new PKinetic(RandomDirection3D(length, 0.0f, 360.0f), D3DXVECTOR3(0, 0, 0)));
}

// --- QS_TexParticleGenerator -----------------------------------------------------------

QS_TexParticleGenerator::QS_TexParticleGenerator() {
    GUID g{};
    CoCreateGuid(&g);
    targetKey = GuidKey(g, WString(), true);
}

void QS_TexParticleGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_TexParticleGenerator", kVersion);
    WriteImageLinkList(context, images);
    WriteFileLink(context, effectFile);
    WriteColorWithAlpha(context, primaryColor);
    WriteColorWithAlpha(context, secondaryColor);
    context.WriteInt(blendMode.Get());
    context.WriteInt(flipVertical.Get());
    context.WriteInt(flipHorizontal.Get());
    context.WriteInt(libraryFrameSets);
    QS_ParticleGenerator::WriteBlock(context);
}

// The flips came with version 2 and libraryFrameSets with version 3. Older blocks get no flips,
// and libraryFrameSets keeps the value it had.
void QS_TexParticleGenerator::Read(IOF_ReadContext& context, unsigned version) {
    images.clear();
    ReadImageLinkList(context, images);
    ReadFileLink(context, effectFile);
    ReadColorWithAlpha(context, primaryColor);
    ReadColorWithAlpha(context, secondaryColor);
    blendMode.Load(context.ReadInt());
    if (version >= 2) {
        flipVertical.Load(context.ReadInt());
        flipHorizontal.Load(context.ReadInt());
    } else {
        flipVertical.Load(0);
        flipHorizontal.Load(0);
    }
    if (version >= 3) libraryFrameSets = context.ReadInt();
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_ParticleGenerator::Read(context, baseVersion);
}

// The picture pointer refers into images, so it is good only until that list changes. With no
// images it stays at its default.
PreviewInfo& QS_TexParticleGenerator::GetPreviewInfo(PreviewInfo& out) {
    out = PreviewInfo();
    if (!images.empty()) {
        out.picture = &images.front();
        out.value = libraryFrameSets;
    }
    out.scale = 1.0f;
    return out;
}

// Textures and effect are dropped first, so without a document nothing is left from an earlier
// attach. The generator keeps only a plain pointer to obj and does not own it.
void QS_TexParticleGenerator::AttachRenderObj(QS_ParticlesObj& obj) {
    renderObj = &obj;
    textureSets.clear();
    effect = nullptr;
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    textureSets = libraryFrameSets != 0 ? doc->GetLibraryTextureSets(images) : doc->GetTextureSets(images);
    effect = doc->GetEffect(effectFile);
}

bool QS_TexParticleGenerator::NeedsBackgroundCopy() { return blendMode.Get() == 1 || blendMode.Get() == 2; }

// Call again after a change of picture size: a target of the right size is kept, any other is
// created anew. The description starts zeroed, so a size that could not be read ends the call with
// no texture made, a case BeginTarget tests for.
void QS_TexParticleGenerator::PrepareBlendTarget() {
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    blendTarget = &doc->GetRenderTarget(targetKey);
    D3DSURFACE_DESC desc{};
    GetBackBufferDesc(&desc);
    if (desc.Width == 0 || desc.Height == 0) return;
    if (blendTarget->Current() && blendTarget->Width() == desc.Width && blendTarget->Height() == desc.Height) return;
    blendTarget->Create(desc.Width, desc.Height);
}

IDirect3DTexture9* QS_TexParticleGenerator::PictureFrame(size_t i) const {
    return i < textureSets.size() ? textureSets[i].CurrentFrame() : nullptr;
}

// On success the target is bound, the view pushed and the surface cleared, in that order, so the
// clear hits the target and not the scene. Each true result needs one EndTarget; after false it
// must not be called, as nothing was pushed and blendTarget may be null.
bool QS_TexParticleGenerator::BeginTarget(QS_ABRender& renderer, D3DCOLOR clear) {
    // A target that was never prepared (or could not be made) has nothing to draw into;
    // drawing would go to the scene and the composite would show a stale picture.
    if (!blendTarget || !blendTarget->Current()) return false;
    blendTarget->Begin(*blendTarget);
    renderer.PushView(int(blendTarget->Width()), int(blendTarget->Height()), 3);
    if (IDirect3DDevice9* device = GetCurrentDevice()) device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    return true;
}

void QS_TexParticleGenerator::EndTarget(QS_ABRender& renderer) {
    blendTarget->End();
    renderer.PopView();
}

void QS_TexParticleGenerator::DrawMaskedLayer(QS_ABRender& renderer, QS_ParticlesObj& obj,
                                              IDirect3DTexture9* texture) {
    if (obj.LayerCount() == 0) return;
    const int count = int(obj.quadCounts[0]);
    // Without an effect the quads go straight to whatever target is current, with the texture on
    // stage 0 and no composite.
    if (!effect) {
        if (IDirect3DDevice9* device = GetCurrentDevice()) device->SetTexture(0, texture);
        renderer.DrawQuadRange(obj.layers[0], nullptr, 0, count);
        return;
    }
    SetTechnique(effect.Get(), "BlendMask");
    if (!BeginTarget(renderer, 0x00000000u)) return;
    SetTexture(effect.Get(), "Texture1", texture);
    renderer.DrawQuadRange(obj.layers[0], effect.GetAddressOf(), 0, count);
    EndTarget(renderer);
    CompositeBlend(renderer);
}

// Leaves the joined layers in blendTarget and does not composite them; CompositeBlend is the step
// that shows them. lastLayer is inclusive, so 2 draws up to three layers.
void QS_TexParticleGenerator::DrawJoinedLayers(size_t lastLayer, QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (!effect) return;
    SetTechnique(effect.Get(), "JoinMask");
    if (!BeginTarget(renderer, 0x00FFFFFFu)) return;
    for (size_t i = 0; i <= lastLayer && i < obj.LayerCount(); ++i) {
        // A layer whose picture is missing would draw as plain squares: it is left out.
        if (!PictureFrame(i)) continue;
        SetTexture(effect.Get(), "Texture1", PictureFrame(i));
        renderer.DrawQuadRange(obj.layers[i], effect.GetAddressOf(), 0, int(obj.quadCounts[i]));
    }
    EndTarget(renderer);
}

void QS_TexParticleGenerator::CompositeBlend(QS_ABRender& renderer) {
    // An unknown mode would draw the picture-sized quad with whatever technique the
    // effect last had (a stale pass over the whole picture): it draws nothing instead.
    const char* technique = BlendTechnique(blendMode.Get());
    if (!effect || !technique || !blendTarget || !blendTarget->Current()) return;
    ID3DXEffect* e = effect.Get();
    SetTechnique(e, technique);
    IDirect3DTexture9* target = blendTarget->Current().Get();
    // The background takes Texture1 in these modes and pushes the generator's picture to Texture2;
    // the other modes have the picture alone in Texture1.
    if (blendMode.Get() == 1 || blendMode.Get() == 2) {
        SetTexture(e, "Texture1", renderer.BackgroundTexture().Get());
        SetTexture(e, "Texture2", target);
    } else {
        SetTexture(e, "Texture1", target);
    }
    renderer.DrawWithEffect(renderer.BackgroundQuad(), effect.GetAddressOf());
}

// Draws cores and glows into the two textures of one pair, then combines both with the background.
// The callbacks issue only the draws; the target, view, clears and the BlendMask_Max technique are
// set up here.
void QS_TexParticleGenerator::CompositeCoresAndGlows(QS_ABRender& renderer, const std::function<void()>& drawCores,
                                                     const std::function<void()>& drawGlows) {
    ID3DXEffect* e = effect.Get();
    if (!e || !blendTarget || !blendTarget->Current()) return;
    RenderTargetPair& pair = *blendTarget;
    SetTechnique(e, "BlendMask_Max");
    pair.Begin(pair);
    renderer.PushView(int(pair.Width()), int(pair.Height()), 3);
    IDirect3DDevice9* device = GetCurrentDevice();
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    drawCores();
    // Flip hands back the finished cores and moves drawing to the other texture, which needs its
    // own clear or old content would mix with the glows. The smart pointer keeps the cores alive
    // until the composite.
    const ComPtr<IDirect3DTexture9> cores = pair.Flip();
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    drawGlows();
    pair.End();
    renderer.PopView();
    SetTechnique(e, "Main");
    SetTexture(e, "Texture1", renderer.BackgroundTexture().Get());
    // After the flip the pair's current texture is the one with the glows, so reading it before
    // Flip would give the cores instead.
    SetTexture(e, "Texture2", pair.Current().Get());
    SetTexture(e, "Texture3", cores.Get());
    renderer.DrawWithEffect(renderer.BackgroundQuad(), effect.GetAddressOf());
}
