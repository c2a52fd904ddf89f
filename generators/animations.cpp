/*
 * Animates picture 0 in three ways: in a fixed quad, on randomly wandering walkers, or on a sprite
 * that follows a path. Each UpdateParticles advances the clocks and lets StepPictureFrames choose
 * the frame; the walkers and the path sprite then rewrite the quads of layer 0, which
 * DrawParticles draws with that frame. The playing position is kept in the texture set itself, the
 * walkers in origins, and the sprite's place in segmentStart, segmentDistance and backward.
 * AttachRenderObj resets the walkers and the path state and creates the layer the later calls
 * need.
 */
#include "generators/animations.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_StaticAnimation);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_BrownAnimation);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PathAnimtion);

// Moves at most one frame per call and measures the next delay from now, so lost time is not made
// up: with delays of 0.1, a call at 0.25 after a switch at 0 advances one frame, and the next
// switch comes after 0.35.
void StepPictureFrames(TextureSet& set, float total, bool backwards) {
    // A total below the last switch means the clock was restarted. Without this the frame would
    // stand still until the clock had caught up with the old time.
    if (total - set.lastSwitch < 0.0f) set.lastSwitch = total;
    // The frames shown are those that both have a delay and a texture.
    const int count = int(set.frames.empty() ? set.delays.size() : std::min(set.delays.size(), set.frames.size()));
    if (count == 0) return;
    // Must come before the delay lookup, since the index may date from a longer frame list.
    if (set.frameIndex < 0 || set.frameIndex >= count) set.frameIndex = 0;
    // The negated test holds the frame while the delay is exactly reached, and also if either
    // number is NaN.
    if (!(total - set.lastSwitch > set.delays[size_t(set.frameIndex)])) return;
    set.lastSwitch = total;
    // Both directions wrap: four frames run 0, 1, 2, 3, 0 forwards and 0, 3, 2, 1, 0 backwards.
    set.frameIndex = backwards ? (set.frameIndex == 0 ? count - 1 : set.frameIndex - 1) : (set.frameIndex + 1) % count;
}

// All quads of the layer share one picture, so a single texture and a single draw call serve every
// copy.
void DrawFirstPictureLayer(QS_TexParticleGenerator& g, QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (obj.LayerCount() == 0) return;
    if (IDirect3DDevice9* device = GetCurrentDevice()) device->SetTexture(0, g.PictureFrame(0));
    renderer.DrawQuadRange(obj.layers[0], g.effect ? g.effect.GetAddressOf() : nullptr, 0, int(obj.quadCounts[0]));
}

// --- static ----------------------------------------------------------------------------

QS_StaticAnimation::QS_StaticAnimation() { effectFile = QS_HLSLEffectFile(kEffectId, u"Parvenna.dll"); }

void QS_StaticAnimation::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StaticAnimation", kVersion);
    context.WriteDword(frameClock.Get());
    context.WriteInt(playBackwards.Get());
    QS_SingleRectGN::WriteBlock(context);
}

void QS_StaticAnimation::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_StaticAnimation");
    frameClock.Ref() = context.ReadDword();
    frameClock.Recompute();
    playBackwards.Load(context.ReadInt());
    QS_SingleRectGN::Read(context, context.ReadBlockHeader());
}

// Only the frame changes here; no quad is written.
void QS_StaticAnimation::UpdateParticles(float t, QS_ParticlesObj&) {
    frameClock.Advance(t);
    if (!textureSets.empty()) StepPictureFrames(textureSets[0], frameClock.Total(), playBackwards.Get() != 0);
}

void QS_StaticAnimation::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (obj.LayerCount() == 0) return;
    if (ID3DXEffect* e = effect.Get()) {
        // A COLORREF keeps red in its low byte, while the effect takes red, green, blue and alpha
        // as fractions. 0x000080FF becomes red 1.0, green about 0.5 and blue 0. The timeline's
        // value scales the alpha alone.
        const COLORREF c = primaryColor.color.Get();
        const D3DXVECTOR4 colour(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                 float((c >> 16) & 0xFF) / 255.0f,
                                 TimelineValue() * float(primaryColor.Alpha()) / 255.0f);
        // Each handle is null when the effect has no such name, and that setting is then skipped
        // while the quad is still drawn.
        if (D3DXHANDLE h = e->GetTechniqueByName("Blend_Normal")) e->SetTechnique(h);
        if (D3DXHANDLE h = e->GetParameterByName(nullptr, "Texture")) e->SetTexture(h, PictureFrame(0));
        if (D3DXHANDLE h = e->GetParameterByName(nullptr, "Color")) e->SetVector(h, &colour);
    }
    renderer.DrawQuadRange(obj.layers[0], effect ? effect.GetAddressOf() : nullptr, 0, int(obj.quadCounts[0]));
}

// --- Brownian --------------------------------------------------------------------------

QS_BrownAnimation::QS_BrownAnimation() : walkerSettings{region, walkSpeed, retargetTime, steerTime} {}

// Written by hand so that walkerSettings is built from this object's own members instead of being
// copied from the source. A member added to the class has to be added to this list too, or a clone
// silently gets its default. The settings are declared last in the class, so the members they are
// built from are initialised before them.
QS_BrownAnimation::QS_BrownAnimation(const QS_BrownAnimation& o)
    : QS_ParticleRctRgnGenerator(o),
      walkerCount(o.walkerCount),
      walkerScale(o.walkerScale),
      walkSpeed(o.walkSpeed),
      frameClock(o.frameClock),
      retargetTime(o.retargetTime),
      steerTime(o.steerTime),
      walkerSettings{region, walkSpeed, retargetTime, steerTime} {
    // A copied walker would still steer by the source's settings.
    for (GeneratorParticle& walker : origins)
        for (auto& process : walker.processes)
            if (auto* brownian = dynamic_cast<PBrownian*>(process.get())) brownian->settings = &walkerSettings;
}

void QS_BrownAnimation::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BrownAnimation", kVersion);
    context.WriteDword(walkerCount.Get());
    context.WriteDword(walkerScale.Get());
    context.WriteDword(walkSpeed.Get());
    context.WriteDword(retargetTime.Get());
    context.WriteDword(steerTime.Get());
    // Present since version 2, after the older fields and before the base block, which is where
    // Read looks for it.
    context.WriteDword(frameClock.Get());
    QS_ParticleRctRgnGenerator::WriteBlock(context);
}

void QS_BrownAnimation::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_BrownAnimation");
    walkerCount.Load(context.ReadDword());
    walkerScale.Set(context.ReadDword());
    walkSpeed.Set(context.ReadDword());
    retargetTime.Set(context.ReadDword());
    steerTime.Set(context.ReadDword());
    // A version 1 block goes straight on to the base block's header here. Reading a clock anyway
    // would swallow part of that header; the constructor's clock value stays instead.
    if (version >= 2) {
        frameClock.Ref() = context.ReadDword();
        frameClock.Recompute();
    }
    QS_ParticleRctRgnGenerator::Read(context, context.ReadBlockHeader());
}

void QS_BrownAnimation::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_ParticleRctRgnGenerator::AttachRenderObj(obj);
    // Walkers do not survive a new attachment: the next update scatters a full set again.
    origins.clear();
    obj.SetLayerCount(1);
}

void QS_BrownAnimation::UpdateParticles(float t, QS_ParticlesObj& obj) {
    frameClock.Advance(t);
    if (!textureSets.empty()) StepPictureFrames(textureSets[0], frameClock.Total(), false);
    // Runs before the list is topped up, so a walker created below is first drawn at its spawn
    // point.
    QS_ParticleGenerator::UpdateParticles(t, obj);

    // A stored count is bounded like any generator's particles.
    const size_t wanted = std::min<size_t>(walkerCount.Get(), kMaxGeneratorParticles);
    // Opposite corners of the region. With x from 100 to 300, a random fraction of 0.25 gives 150;
    // swapped corners work as well, since the difference then turns negative.
    const D3DXVECTOR3 c1 = region.corners[0].Get(), c4 = region.corners[3].Get();
    while (origins.size() < wanted) {
        const float y = c1.y + RandomFraction() * (c4.y - c1.y);
        const float x = c1.x + RandomFraction() * (c4.x - c1.x);
        GeneratorParticle walker(D3DXVECTOR3(x, y, 0.0f));
        // The process keeps pointing at walkerSettings, so the settings have to live as long as
        // the walkers. Both are members of this object, and the copy constructor redirects the
        // pointers of a clone.
        walker.AddProcess(new PBrownian(walkerSettings));
        origins.push_back(std::move(walker));
    }
    while (origins.size() > wanted) origins.pop_back();

    // The count can change from frame to frame, so the layer is resized before it is locked. A
    // count of 0 leaves it empty.
    obj.ResizeLayer(0, unsigned(origins.size()));
    if (!obj.LockLayer(0)) return;
    const TextureSet* set = textureSets.empty() ? nullptr : &textureSets[0];
    // Without a picture the quads get no size, but the walkers are still kept and moved.
    const float w = set ? float(set->width) * walkerScale.Result() : 0.0f;
    const float h = set ? float(set->height) * walkerScale.Result() : 0.0f;
    const D3DCOLOR colour = PackColor(primaryColor, 1.0f);
    unsigned k = 0;
    for (const GeneratorParticle& walker : origins) {
        GeneratorQuad quad = QuadCentered(walker.position, w, h);
        SetQuadColor(quad, colour);
        obj.SetQuad(0, k++, quad);
    }
    obj.UnlockLayer(0);
}

void QS_BrownAnimation::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawFirstPictureLayer(*this, renderer, obj);
}

// --- path ------------------------------------------------------------------------------

void QS_PathAnimtion::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PathAnimtion", kVersion);
    context.WriteDword(moveClock.Get());
    context.WriteDword(spriteScale.Get());
    context.WriteInt(orientationMode.Get());
    context.WriteInt(mirrorVertical.Get());
    context.WriteInt(mirrorHorizontal.Get());
    context.WriteDword(frameClock.Get());
    QS_PathGenerator::WriteBlock(context);
}

void QS_PathAnimtion::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_PathAnimtion");
    moveClock.Ref() = context.ReadDword();
    moveClock.Recompute();
    spriteScale.Set(context.ReadDword());
    orientationMode.Load(context.ReadInt());
    mirrorVertical.Load(context.ReadInt());
    mirrorHorizontal.Load(context.ReadInt());
    if (version >= 2) {
        frameClock.Ref() = context.ReadDword();
        frameClock.Recompute();
    }
    QS_PathGenerator::Read(context, context.ReadBlockHeader());
}

void QS_PathAnimtion::AttachRenderObj(QS_ParticlesObj& obj) {
    // With keepId 0 the stored path is replaced by a level line across the middle third of the
    // view: at 900 by 600 it runs from (300, 300) to (600, 300). If there is no render context,
    // the path stays as it is.
    if (!keepId) {
        if (const RenderContext* rc = GetRenderContext()) {
            path.Points().clear();
            path.AddPoint(DX_SmartPnt(D3DXVECTOR3(rc->viewWidth / 3, rc->viewHeight / 2, 0.0f)), nullptr);
            path.AddPoint(DX_SmartPnt(D3DXVECTOR3(2 * rc->viewWidth / 3, rc->viewHeight / 2, 0.0f)), nullptr);
        }
    }
    QS_TexParticleGenerator::AttachRenderObj(obj);
    origins.clear();
    obj.SetLayerCount(1);
    segmentStart = 0;
    segmentDistance = 0.0f;
    backward = false;
    // Both positions start equal, so the first direction of travel comes from the first step
    // alone. An empty path leaves them untouched.
    if (path.PointCount() > 0) spritePosition = previousSpritePosition = path.Point(0)->Get();
}

// The sprite's place is kept as a point index, a direction and a distance walked from that point
// towards its neighbour. The distance comes from the move clock's last step, so the clock must be
// advanced before each call.
void QS_PathAnimtion::AdvanceAlongPath() {
    previousSpritePosition = spritePosition;
    const int n = path.PointCount();
    if (n < 2) return;   // no segment: the sprite stays
    segmentDistance += moveClock.Step();
    if (segmentStart < 0 || segmentStart >= n) segmentStart = 0;

    // The length is measured anew on every call, because it depends on the points' current
    // positions. A length above zero is also what lets the walking loop end: each round trip takes
    // twice that length off the distance.
    float total = 0.0f;
    for (int i = 0; i + 1 < n; ++i) {
        const D3DXVECTOR3 d = path.Point(i + 1)->Get() - path.Point(i)->Get();
        total += D3DXVec3Length(&d);
    }
    if (!(total > 0.0f)) {
        // Every point at one place: nothing to walk along.
        spritePosition = path.Point(segmentStart)->Get();
        segmentDistance = 0.0f;
        return;
    }
    // A round trip ends where it began, walking the same way: a huge step from a
    // stored speed walks only what is left of it.
    if (segmentDistance > 2.0f * total) segmentDistance = std::fmod(segmentDistance, 2.0f * total);

    // With points at x = 0, 100 and 150, a start at point 0 and a distance of 170, the first
    // segment leaves 70 and the second 20. Point 2 is the end, so the sprite turns and stops at
    // 150 - 20 = 130.
    for (;;) {
        const int next = backward ? segmentStart - 1 : segmentStart + 1;
        const D3DXVECTOR3 P = path.Point(segmentStart)->Get();
        const D3DXVECTOR3 D = path.Point(next)->Get() - P;
        const float L = D3DXVec3Length(&D);
        // A distance equal to the length stays on this segment and lands on its far point.
        // Zero-length segments are stepped over when distance is left; when none is, P is used and
        // the division avoided.
        if (!(segmentDistance > L)) {
            spritePosition = L > 0.0f ? P + D / L * segmentDistance : P;
            return;
        }
        segmentStart = next;
        // Turning here keeps the next index within the path on the following pass. As n is at
        // least 2, point 0 is never also the last one, so the second test cannot undo the first.
        if (backward && segmentStart == 0) backward = false;
        if (!backward && segmentStart == n - 1) backward = true;
        segmentDistance -= L;
    }
}

void QS_PathAnimtion::UpdateParticles(float t, QS_ParticlesObj& obj) {
    moveClock.Advance(t);
    frameClock.Advance(t);
    if (!textureSets.empty()) StepPictureFrames(textureSets[0], frameClock.Total(), false);

    obj.ResizeLayer(0, 1);
    if (!obj.LockLayer(0)) return;
    const TextureSet* set = textureSets.empty() ? nullptr : &textureSets[0];
    const float w = set ? float(set->width) * spriteScale.Result() : 0.0f;
    const float h = set ? float(set->height) * spriteScale.Result() : 0.0f;
    // Runs after the lock, so if locking fails the sprite stays put although the clocks have moved
    // on. The turning and mirroring below need both positions from this call.
    AdvanceAlongPath();
    const int mode = orientationMode.Get();
    GeneratorQuad quad;
    if (mode == 1) {
        // Mode 1 lays the picture's width along the direction of travel and its height at right
        // angles to it. Travel of (0, 1) gives a width axis of (0, w) and a height axis of (h, 0).
        // A sprite that did not move has no direction and takes (1, 0, 0).
        D3DXVECTOR3 d = spritePosition - previousSpritePosition;
        const float length = D3DXVec3Length(&d);
        d = length > 0.0f ? d / length : D3DXVECTOR3(1, 0, 0);
        quad = QuadFromAxes(spritePosition, d * w, D3DXVECTOR3(d.y, -d.x, 0.0f) * h, 1.0f);
    } else {
        quad = QuadCentered(spritePosition, w, h);
    }
    bool mirrorU = mirrorHorizontal.Get() != 0, mirrorV = mirrorVertical.Get() != 0;
    // Modes 2 and 3 toggle the stored mirror setting, so the two can cancel out. Going from x = 10
    // to 7 gives 3 and flips; standing still gives 0 and flips as well. Mode 3 flips when y grows,
    // but not at rest.
    if (mode == 2 && previousSpritePosition.x - spritePosition.x >= 0.0f) mirrorU = !mirrorU;
    if (mode == 3 && previousSpritePosition.y - spritePosition.y < 0.0f) mirrorV = !mirrorV;
    if (mirrorU) {
        // Only texture coordinates change places, so the quad keeps its outline and both
        // mirrorings can be combined.
        std::swap(quad.v[0].u, quad.v[2].u);
        std::swap(quad.v[1].u, quad.v[3].u);
    }
    if (mirrorV) {
        std::swap(quad.v[0].v, quad.v[3].v);
        std::swap(quad.v[1].v, quad.v[2].v);
    }
    SetQuadColor(quad, PackColor(primaryColor, 1.0f));
    obj.SetQuad(0, 0, quad);
    obj.UnlockLayer(0);
}

void QS_PathAnimtion::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    DrawFirstPictureLayer(*this, renderer, obj);
}
