/*
 * Walks a single textured quad along a polyline. Each update advances the clocks and the distance
 * walked, takes position and heading from the path, and rewrites the quad's corners, colour and
 * texture coordinates in layer 0. AttachMech must run first, since it builds the polyline and
 * makes that layer. In storage the blocks nest: the object's own values, then the path's points,
 * then the controller's block.
 */
#include "particles/path_object.h"

#include "core/stream/io_context.h"
#include "particles/particle_system_mech.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_SigleObjectPath);

void KZI_ParticlePathCtrl::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    path.RebuildCurve();
}

void KZI_ParticlePathCtrl::WritePathBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ParticlePathCtrl", kVersion);
    WriteSmartPointVector(context, path.Points());
    WriteCtrlBlock(context);
}

// The path block's header must already be consumed; Read does that just before the call.
void KZI_ParticlePathCtrl::ReadPath(IOF_ReadContext& context) {
    ReadSmartPointVector(context, path.Points());
    ReadCtrlBlock(context);
}

void KZI_SigleObjectPath::AttachMech(KZI_ParticleSystemMech* m) {
    KZI_ParticlePathCtrl::AttachMech(m);
    static const FrameSet kNoFrames;
    const FrameSet* frames = appearance.FirstFrameSet();
    // Without a picture an empty frame set stands in, so that layer 0 exists and can be locked.
    m->ResizeLayer(0, 1, frames ? *frames : kNoFrames, appearance);
    path.ResetWalk();
}

void KZI_SigleObjectPath::UpdateParticles(float t) {
    // The clocks run before the lock is tried, so time moves on even in an update that cannot
    // draw.
    speed.Advance(t);
    appearance.Tick(t);
    pathSpeed.Advance(t);
    DX_V::PCT* v = mech ? mech->LockLayer(0) : nullptr;
    if (!v) return;
    // Without a segment to follow there is nothing to show.
    const bool walkable = path.Polyline().size() >= 2;
    mech->layers.counts[0] = walkable ? 1 : 0;
    // A speed of 0.5 per frame and a step of 0.1 s add 0.5 * 60 * 0.1 = 3 pixels.
    path.walkDistance += pathSpeed.Result() * kFramesPerSecond * speed.Step();
    D3DXVECTOR3 P(0, 0, 0);
    if (walkable) path.WalkPosition(&P);
    D3DXVECTOR3 U(1, 0, 0), V(0, 1, 0);
    const D3DXVECTOR3 d = path.WalkDirection();
    switch (orientation.Get()) {
        case 1:
            // Coincident points give no heading: the picture stays upright.
            if (d != D3DXVECTOR3(0, 0, 0)) {
                U = d;
                V = D3DXVECTOR3(d.y, -d.x, 0);
            }
            break;
        case 2:
            // Reversing U swaps the left and right corners while the texture coordinates stay with
            // their corner, which mirrors the picture. A vertical heading (d.x = 0) leaves it as
            // it is.
            if (d.x < 0) U = D3DXVECTOR3(-1, 0, 0);
            break;
        case 3:
            if (d.y > 0) V = D3DXVECTOR3(0, -1, 0);
            break;
        default: break;
    }
    static const FrameSet kNoFrames;
    const FrameSet* frames = appearance.FirstFrameSet();
    const FrameSet& f = frames ? *frames : kNoFrames;
    const unsigned base = appearance.baseSize.Get();
    // The base size is a percentage of the picture: 50 with a width of 200 gives 100.
    const float w = float(base * f.pictureWidth) * 0.01f, h = float(base * f.pictureHeight) * 0.01f;
    const D3DXVECTOR3 X = U * (w / 2.0f), Y = V * (h / 2.0f);
    // The order is left side, then right side, +V before -V. Upright at (100, 100) and 40 by 20 in
    // size: (80, 110), (80, 90), (120, 110), (120, 90).
    const D3DXVECTOR3 corners[4] = {P - X + Y, P - X - Y, P + X + Y, P + X - Y};
    for (int i = 0; i < 4; ++i) {
        v[i].x = corners[i].x;
        v[i].y = corners[i].y;
        v[i].z = corners[i].z;
    }
    // The colour is written through v, so it has to come before the unlock.
    mech->SetQuadColor(v, 1.0f);
    mech->UnlockLayer(0);
    mech->FillLayerUVs(0, f, appearance);
}

void KZI_SigleObjectPath::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_SigleObjectPath", kVersion);
    context.WriteUInt(pathSpeed.Get());
    context.WriteInt(orientation.Get());
    WritePathBlock(context);
}

void KZI_SigleObjectPath::Read(IOF_ReadContext& context, unsigned) {
    pathSpeed.Ref() = context.ReadUInt();
    // Ref() takes the bare stored number; Recompute brings the result the walk uses in line with
    // it.
    pathSpeed.Recompute();
    orientation.Load(context.ReadInt());
    context.ReadBlockHeader();
    ReadPath(context);
}
