/*
 * Fills a picture with drifting, tumbling copies of one model. The run-time object loads the mesh
 * into a batch and hangs one node per copy under it, each with its own animator, while the
 * animators share one settings block inside the object's private clone. Update stores the time in
 * DriftClock before it walks the nodes; an animator then steps its position and builds the node's
 * world matrix from scale, turns and position. Draw only hands the batch to the renderer.
 */
#include "sprites/array3d_in_2d.h"

#include <cmath>
#include "platform/win/crt_rand.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"
#include "scene/resources/resource_cache.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_3D_in_2D_array_Constructor);

namespace {

constexpr float kPi = 3.14159265f;

float Uniform() { return float(crt_rand()) / 32767.0f; }

void DocSize(float& w, float& h) {
    const DocViewInfo& info = GetDocViewInfo();
    w = float(info.pictureWidth);
    h = float(info.pictureHeight);
}

// A sign from the parity of one draw: odd is negative.
float SignDraw() { return (crt_rand() & 1) ? -1.0f : 1.0f; }

}  // namespace

// A single static serves the arrays in turn, so the value belongs to whichever array wrote it
// last.
float& DriftClock() {
    static float clock = 0.0f;
    return clock;
}

// At 90 degrees Forward is (0, -1), straight up the picture. Both vectors have unit length; speed
// enters later, in Animate.
void DriftDirection::SetAngle(int a) {
    DirectionAngle = a;
    const D3DXVECTOR4 x(1.0f, 0.0f, 0.0f, 0.0f);
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, float(unsigned(a)) * kPi / 180.0f);
    D3DXVec4Transform(&Forward, &x, &r);
    // Unsigned arithmetic: a scene may store any angle, and the quarter turn wraps
    // rather than overflows.
    D3DXMatrixRotationZ(&r, float(unsigned(a) + 90u) * kPi / 180.0f);
    D3DXVec4Transform(&Across, &x, &r);
    Forward.y = -Forward.y;
    Across.y = -Across.y;
}

// --- animators --------------------------------------------------------------------------

QS_SreamAnim::QS_SreamAnim(const DriftSettings* settings) : Settings(settings) {
    float w, h;
    DocSize(w, h);
    const float x = Uniform() * w;
    const float y = Uniform() * h;
    D3DXMatrixTranslation(&PositionMatrix, x, y, 0.0f);
    SwayFactor = Uniform() * 2.0f - 1.0f;
    // Ranges from 0.07 to 0.13, so copies under the same settings gradually spread out.
    SpeedFactor = 0.07f + Uniform() * 0.06f;
}

void QS_SreamAnim::Animate(QS_Frame&) {
    const float now = DriftClock();
    // The absolute difference keeps copies drifting forward when the clock jumps back, and the cap
    // limits long gaps: a jump from 12 to 0 counts as a step of 0.2.
    TimeStep = std::fabs(now - LastTime);
    if (TimeStep > 0.2f) TimeStep = 0.2f;
    LastTime = now;

    const DriftSettings& s = *Settings;
    const float r = float(s.ModelSize.Get()) * 0.5f;
    // Sway 50 with SwayFactor 1 gives 1: as much sideways as forward, a course 45 degrees off.
    const float w = float(s.Sway.Get()) * 0.02f * SwayFactor;
    const float speed = float(s.Speed.Get());
    // Speed 50, factor 0.1 and a time step of 0.02 give 50 x 0.1 x 0.02 x 50 = 5 picture units.
    const float step = speed * SpeedFactor * TimeStep * 50.0f;
    const D3DXVECTOR4& f = s.Direction.Forward;
    const D3DXVECTOR4& a = s.Direction.Across;
    const float dx = step * (f.x + w * a.x);
    const float dy = step * (f.y + w * a.y);

    float W, H;
    DocSize(W, H);
    float& x = PositionMatrix.m[3][0];
    float& y = PositionMatrix.m[3][1];
    // Testing the direction of travel as well keeps a copy that has just entered from being sent
    // back. With height 600 and size 40, r is 20: a sinking copy beyond 620 reappears at -20 in a
    // random column. A copy that wraps skips its drift for that frame.
    if (dy > 0.0f && y > H + r) {
        y = -r;
        x = Uniform() * W;
    } else if (dy < 0.0f && y < -r) {
        x = Uniform() * W;
        y = H + r;
    } else if (dx > 0.0f && x > W + r) {
        x = -r;
        y = Uniform() * H;
    } else if (dx < 0.0f && x < -r) {
        x = W + r;
        y = Uniform() * H;
    } else {
        x += dx;
        y += dy;
    }

    // With no change rate the right side is infinite and no new sway is ever picked.
    const float rate = float(s.ChangeRate.Get());
    // Speed 50 and rate 10 compare 5 x elapsed time with 10, so a change comes up after 2 time
    // units. The wait restarts even if the coin toss below keeps the old sway.
    if (rate > 0.0f && (now - LastChangeTime) * speed * 0.1f > 100.0f / rate) {
        LastChangeTime = now;
        if (crt_rand() & 1) SwayFactor = Uniform() * 2.0f - 1.0f;
    }
}

QS_LeafFallAnim::QS_LeafFallAnim(const DriftSettings* settings) : QS_SreamAnim(settings) {
    for (DriftRotation* t : {&TumbleX, &TumbleY, &TumbleZ}) {
        // Sign and size are drawn in separate statements because C++ leaves the evaluation order
        // of a product's operands open; a single expression could reorder the random draws.
        const float sign = SignDraw();
        t->rate = sign * (7.0f + 3.0f * Uniform());
    }
    for (DriftRotation* t : {&SwingY, &SwingX}) {
        // An even draw gives 0, which holds this swing at angle 0 for good; otherwise the rate is
        // 3 to 7 either way.
        const float used = float(crt_rand() % 2);
        const float sign = SignDraw();
        t->rate = (3.0f + 4.0f * Uniform()) * used * sign;
    }
    for (DriftRotation* t : {&TumbleX, &TumbleY, &TumbleZ, &SwingY, &SwingX}) t->angle = t->rate;
}

void QS_LeafFallAnim::Animate(QS_Frame& node) {
    // Must run first: it sets TimeStep and moves PositionMatrix, both used below.
    QS_SreamAnim::Animate(node);
    const DriftSettings& s = *Settings;
    // A model without a bounding sphere cannot be scaled to the size: it collapses.
    const float radius = NodeRadius(node);
    // Makes the sphere's diameter equal ModelSize: size 40 and radius 2 give a scale of 10, hence
    // radius 20, the margin used at the edges.
    const float scale = radius > 0.0f && std::isfinite(radius) ? float(s.ModelSize.Get()) * 0.5f / radius : 0.0f;

    const float spin = TimeStep * float(s.Spin.Get()) * 0.4f;
    const float swing = TimeStep * float(s.Sway.Get()) * 0.4f;
    TumbleX.angle += TumbleX.rate * spin;
    TumbleY.angle += TumbleY.rate * spin;
    TumbleZ.angle += TumbleZ.rate * spin;
    SwingY.angle += SwingY.rate * swing;
    SwingX.angle += SwingX.rate * swing;

    constexpr float kRad = 2.0f * kPi / 360.0f;
    D3DXMATRIX m, t;
    D3DXMatrixScaling(&m, scale, scale, scale);
    D3DXMatrixRotationX(&t, TumbleX.angle * kRad);
    D3DXMatrixMultiply(&m, &m, &t);
    D3DXMatrixRotationZ(&t, TumbleZ.angle * kRad);
    D3DXMatrixMultiply(&m, &m, &t);
    D3DXMatrixRotationY(&t, TumbleY.angle * kRad);
    D3DXMatrixMultiply(&m, &m, &t);
    // With row vectors, later factors act later. This offset follows the tumbles, so the copy
    // still spins about its own centre, and precedes the swings, which use it as an arm: a SwingY
    // of 30 degrees shifts the copy 50 x sin 30 = 25 units sideways.
    D3DXMatrixTranslation(&t, 0.0f, 0.0f, 50.0f);
    D3DXMatrixMultiply(&m, &m, &t);
    D3DXMatrixRotationY(&t, SwingY.angle * kRad);
    D3DXMatrixMultiply(&m, &m, &t);
    D3DXMatrixRotationX(&t, SwingX.angle * kRad);
    D3DXMatrixMultiply(&m, &m, &t);
    D3DXMatrixMultiply(&m, &m, &PositionMatrix);
    D3DXMatrixMultiply(&node.world, &node.local, &m);
}

// --- settings ---------------------------------------------------------------------------

void QS_3D_in_2D_array_Constructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_3D_in_2D_array_Constructor", kVersion);
    context.WriteWideString(name);
    context.WriteDword(InstanceCount.Get());
    context.WriteEmbeddedFile(MeshFile);
    context.WriteEmbeddedFile(TextureFile);
    context.WriteDword(Drift.ModelSize.Get());
    context.WriteDword(Drift.Speed.Get());
    context.WriteDword(Drift.Sway.Get());
    context.WriteDword(Drift.ChangeRate.Get());
    context.WriteDword(Drift.Spin.Get());
    context.WriteDword(DWORD(Drift.Direction.DirectionAngle));
    WriteBlock(context);
}

void QS_3D_in_2D_array_Constructor::Read(IOF_ReadContext& context, unsigned) {
    name = context.ReadWideString();
    InstanceCount.Load(context.ReadDword());
    MeshFile = context.ReadEmbeddedFile();
    TextureFile = context.ReadEmbeddedFile();
    Drift.ModelSize.Load(context.ReadDword());
    Drift.Speed.Load(context.ReadDword());
    Drift.Sway.Load(context.ReadDword());
    Drift.ChangeRate.Load(context.ReadDword());
    Drift.Spin.Load(context.ReadDword());
    // Only the angle is stored; SetAngle rebuilds both direction vectors from it.
    Drift.Direction.SetAngle(int(context.ReadDword()));
    ReadBaseBlock(context);
}

QS_ABObj* QS_3D_in_2D_array_Constructor::CreateRenderObj() {
    // The clone separates the running object from later edits to this one.
    return new QS_3D_in_2D_array(static_cast<QS_3D_in_2D_array_Constructor*>(Clone()));
}

// --- run-time object --------------------------------------------------------------------

QS_3D_in_2D_array::QS_3D_in_2D_array(QS_3D_in_2D_array_Constructor* copy) : QS_ABObj(copy), copy_(copy) {
    if (ResourceCache* cache = GetResourceCache()) {
        Batch.texture = cache->GetTexture(copy_->TextureFile).texture;
        TakeMeshData(Batch, cache->GetMesh(copy_->MeshFile, 32));
    }
    // Comes after the mesh load because new nodes copy the batch's radius and centre.
    SyncInstances();
}

QS_3D_in_2D_array::~QS_3D_in_2D_array() {
    for (QS_Frame* child : Batch.children) delete child;
    // The nodes are owned through raw pointers, so the list must not keep them once deleted.
    Batch.children.clear();
}

// Adds or removes nodes until the capped count is met; surviving copies keep their positions, and
// the oldest go first.
void QS_3D_in_2D_array::SyncInstances() {
    const size_t n = std::min(copy_->InstanceCount.Get(), kMaxMeshInstances);
    const float radius = NodeRadius(Batch);
    const D3DXVECTOR3 center = NodeCenter(Batch);
    while (Batch.children.size() < n) {
        auto* node = new QS_Frame();
        SetNodeSphere(*node, radius, center);
        // Moves the sphere's centre to the origin, so the model tumbles about its middle.
        D3DXMatrixTranslation(&node->local, -center.x, -center.y, -center.z);
        node->SetAnimator(std::make_unique<QS_LeafFallAnim>(&copy_->Drift));
        Batch.AddChild(node);
    }
    while (Batch.children.size() > n) {
        delete Batch.children.front();
        Batch.children.erase(Batch.children.begin());
    }
}

void QS_3D_in_2D_array::Update(float t) {
    DriftClock() = t;
    Batch.UpdateWorld(nullptr);
}

void QS_3D_in_2D_array::Draw(QS_ABRender& renderer) {
    // Copies scaled to nothing, or a model without buffers, leave nothing to draw.
    if (copy_->Drift.ModelSize.Get() == 0 || !Batch.vertexBuffer || !Batch.indexBuffer) return;
    const float radius = NodeRadius(Batch);
    // Written as a negation so that a NaN radius is rejected too.
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    renderer.DrawMeshInstances(Batch);
}
