/*
 * Shows a single textured quad that fades and spins in place of emitted particles. Attaching gives
 * layer 0 one quad and writes its positions and texture coordinates; each update then changes only
 * the vertex colours and the layer's world matrix, so the spin does not alter the stored corners.
 * Saved data nests: the static object's rotation fields, then the quad's block under its own
 * header, ending with the controller's block.
 */
#include "particles/single_particle.h"

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "particles/particle_system_mech.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, KZI_StaticObject);

void KZI_SingleParticle::AttachMech(KZI_ParticleSystemMech* m) {
    AttachBase(m);
    // Stands in when the appearance has no frame set, so the layer call still receives a valid
    // reference.
    static const FrameSet kNoFrames;
    const FrameSet* frames = appearance.FirstFrameSet();
    m->ResizeLayer(0, 1, frames ? *frames : kNoFrames, appearance);
    WriteQuad();
}

void KZI_SingleParticle::WriteQuad() {
    if (!mech) return;
    DX_V::PCT* v = mech->LockLayer(0);
    if (!v) return;
    const int order[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3 c = corners.corners[order[i]].Get();
        v[i].x = c.x;
        v[i].y = c.y;
        v[i].z = c.z;
    }
    mech->UnlockLayer(0);
    static const FrameSet kNoFrames;
    const FrameSet* frames = appearance.FirstFrameSet();
    mech->FillLayerUVs(0, frames ? *frames : kNoFrames, appearance);
}

void KZI_SingleParticle::WriteSingleBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_SingleParticle", kVersion);
    WriteMediaQuad(context, corners);
    WriteCtrlBlock(context);
}

void KZI_SingleParticle::ReadSingle(IOF_ReadContext& context, unsigned) {
    ReadMediaQuad(context, corners);
    ReadCtrlBlock(context);
}

void KZI_StaticObject::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_StaticObject", kVersion);
    context.WriteUInt(rotation.Get());
    context.WriteInt(rotationDirection.Get());
    WriteSingleBlock(context);
}

void KZI_StaticObject::Read(IOF_ReadContext& context, unsigned) {
    rotation.Ref() = context.ReadUInt();
    rotation.Recompute();
    rotationDirection.Load(context.ReadInt());
    // The nested quad block carries its own header, which must be consumed here because ReadSingle
    // starts directly at the corners.
    const DWORD version = context.ReadBlockHeader();
    ReadSingle(context, version);
}

void KZI_StaticObject::UpdateParticles(float t) {
    appearance.Tick(t);
    if (DX_V::PCT* v = mech ? mech->LockLayer(0) : nullptr) {
        const KZI_Timing* timeline = timing.CurrentTimeline();
        mech->SetQuadColor(v, timeline ? timeline->GetValue() : 1.0f);
        mech->UnlockLayer(0);
    }
    if (rotation.Get() != 0) {
        rotation.Advance(t);
        angle += rotationDirection.Get() == 0 ? rotation.Step() : -rotation.Step();
    } else {
        // A rotation of zero puts the quad upright again instead of holding the last angle.
        angle = 0.0f;
    }
    const D3DXVECTOR3 c0 = corners.corners[0].Get(), c3 = corners.corners[3].Get();
    // Corners c0 (0, 0) and c3 (100, 40) give the pivot (50, 20, 0).
    const D3DXVECTOR3 centre((c3.x + c0.x) / 2.0f, (c3.y + c0.y) / 2.0f, 0.0f);
    D3DXMATRIX R;
    MatrixRotationAboutPoint(&R, centre, D3DXVECTOR3(0, 0, 1), angle);
    if (mech && !mech->layers.layers.empty()) mech->layers.layers[0].UpdateWorld(&R);
}
