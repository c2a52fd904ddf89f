/*
 * Flies butterflies about a picture, each a body node with two wing nodes. The body's animator
 * holds the whole flight state: per frame it builds the body matrix, hands the wings their
 * matrices and flags, moves the position, steers speeds and angles towards their targets, and only
 * then picks new targets. Leaving the permitted rectangle sets targets that lead back in;
 * otherwise random decisions do. The constructor class stores the settings, loads the two mesh
 * batches and assembles the nodes.
 */
#include "sprites/butterfly.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "platform/win/crt_rand.h"
#include "scene/document/doc_view_info.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_ButterflyConstructor);

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRad = kPi / 180.0f;

float Uniform() { return float(crt_rand()) / 32767.0f; }

// world = m x world: m is applied to the vertices first.
void PreMultiply(D3DXMATRIX& world, const D3DXMATRIX& m) { D3DXMatrixMultiply(&world, &m, &world); }

}  // namespace

// Keeps the size of the rate and turns its sign towards the target. Call it after each change of
// target: with the wrong sign, Steer would jump to the target in one step.
void SteeredValue::PointRate() { rate = target > value ? std::fabs(rate) : -std::fabs(rate); }

void SteeredValue::Steer(float dt) {
    if (value == target) return;
    value += dt * rate;
    // Stopping exactly on the target is what lets the flight code compare value and target with
    // ==.
    if ((rate > 0.0f && value > target) || (rate < 0.0f && value < target)) value = target;
}

// The wing works out no motion itself; AC_Butterfly::Animate supplies Matrix and Flag.
void AC_ButterflyWing::Animate(QS_Frame& node) {
    D3DXMatrixMultiply(&node.world, &node.local, &Matrix);
    node.flags = Flag;
}

// --- flight -----------------------------------------------------------------------------

AC_Butterfly::AC_Butterfly(QS_ButterflyConstructor* owner) : Owner(owner) {
    const D3DXVECTOR3 p = owner->RandomPointInView();
    X = p.x;
    Y = p.y;
    Z = 0.0f;
    // Equal value and target mean the flight starts without a turn.
    Heading.value = Heading.target = Uniform() * 360.0f;
    D3DXMatrixRotationX(&Tilt, 10.0f * kRad);
    D3DXMatrixScaling(&Mirror, -1.0f, 1.0f, 1.0f);
    D3DXMatrixIdentity(&Scale);
    Controls.AddFunCtrl<unsigned int>(owner->ObjectSize, &AC_Butterfly::OnSizeChanged);
}

void AC_Butterfly::OnSizeChanged(AC_Butterfly* self, unsigned int size) {
    const float s = float(size) / 100.0f;
    D3DXMatrixScaling(&self->Scale, s, s, s);
}

void AC_Butterfly::Animate(QS_Frame& node) {
    const float dt = Owner->ViewStep, T = Owner->ViewTotal;
    D3DXMATRIX m, &world = node.world;

    // Each PreMultiply acts on the vertices before the factors already present, so the code reads
    // in reverse: size, bob, bank, tilt, pitch, heading, then the local matrix. Only the position
    // is multiplied on at the end.
    world = node.local;
    D3DXMatrixRotationY(&m, Heading.value * kRad);
    PreMultiply(world, m);

    // Bank into a turn that still has some way to go.
    const float d = Heading.value - Heading.target;
    if (d < -5.0f || d > 5.0f) {
        Bank.target = d < -5.0f ? 25.0f : -25.0f;
        Bank.PointRate();
    }
    if (Speed.value < 100.0f) {
        // Slow flight pitches the body: speed 40 gives 0.6 x 15 = 9 degrees.
        D3DXMatrixRotationX(&m, (1.0f - Speed.value / 100.0f) * 15.0f * kRad);
        PreMultiply(world, m);
    }
    PreMultiply(world, Tilt);
    D3DXMatrixRotationZ(&m, Bank.value * kRad);
    PreMultiply(world, m);
    // A bank that has reached 25 degrees heads back to level; if the turn still has more than 5
    // degrees left, the test above renews it next frame.
    if (Bank.value == Bank.target) {
        Bank.target = 0.0f;
        Bank.PointRate();
    }

    FlapAngle += dt * 7.0f * FlapRate;
    // The rates are set, not negated, so an angle beyond its limit cannot flip direction every
    // frame. Down is faster than up: 7 x 160 = 1120 against 700 degrees per time unit.
    if (FlapAngle > FlapUpper) FlapRate = -160.0f;
    if (FlapAngle < FlapLower) FlapRate = 100.0f;
    // The body bobs against the wings: at 45 degrees it sits 3 units lower.
    D3DXMatrixTranslation(&m, 0.0f, FlapAngle * -3.0f / 45.0f, 0.0f);
    PreMultiply(world, m);

    D3DXMATRIX W;
    D3DXMatrixRotationZ(&W, FlapAngle * kRad);
    if (Wings[0]) {
        Wings[0]->Matrix = W;
        Wings[0]->Flag = FlapAngle > 0.0f ? 1 : 0;
    }
    if (Wings[1]) {
        // Flapping first and mirroring afterwards makes both wings rise together.
        D3DXMatrixMultiply(&Wings[1]->Matrix, &W, &Mirror);
        Wings[1]->Flag = FlapAngle < 0.0f ? 1 : 0;
    }

    X += Speed.value * std::cos(Heading.value * kRad) * dt;
    Y += VerticalSpeed.value * dt;
    Z = 0.0f;
    D3DXMatrixTranslation(&m, X, Y, 0.0f);
    D3DXMatrixMultiply(&world, &world, &m);

    VerticalSpeed.Steer(dt);
    Bank.Steer(dt);
    Heading.Steer(dt);
    Speed.Steer(dt);

    // Back into the rectangle: climb or sink, and turn round at a side.
    const DocViewInfo& info = GetDocViewInfo();
    const float Wd = float(info.pictureWidth), Hd = float(info.pictureHeight);
    // Y grows downwards, so a positive vertical speed sinks and a negative one climbs. These tests
    // repeat while the butterfly is outside, overriding any random target chosen meanwhile.
    if (Y < Hd * Owner->TopFraction) {
        RequestedMode = 1;
        VerticalSpeed.target = 100.0f;
        VerticalSpeed.PointRate();
    } else if (Y > Hd * Owner->BottomFraction) {
        RequestedMode = 0;
        VerticalSpeed.target = -190.0f;
        VerticalSpeed.PointRate();
    }
    if (X < Wd * Owner->LeftFraction || X > Wd * Owner->RightFraction) {
        // Heading 0 flies right and -180 left, so either target leads inwards; at rate 350 a half
        // turn takes about 0.51 time units.
        Heading.target = X < Wd * Owner->LeftFraction ? 0.0f : -180.0f;
        Heading.rate = 350.0f;
        Heading.PointRate();
        Speed.target = 300.0f;
        Speed.PointRate();
    }

    if (Mode != RequestedMode) {
        if (RequestedMode == 1) {
            FlapUpper = 0.0f;
            // Glide once the wings are well down.
            if (FlapAngle < FlapLower / 2.0f) {
                Mode = 1;
                // Nearly freezes the wings: -160 becomes -1.6, about 11 degrees per time unit,
                // until FlapLower is passed and the rate returns to 100.
                FlapRate = -std::fabs(FlapRate) / 100.0f;
            }
        } else {
            FlapUpper = -FlapLower;
            Mode = 0;
            // At speed 300 this gives -160 to 50. It lasts only until the next flap limit, which
            // sets its own rate.
            FlapRate = Speed.value > 20.0f ? Uniform() * (Speed.value / 3.0f + 110.0f) - 160.0f : 160.0f;
        }
    } else if (T - LastDecision > 0.25f) {
        switch (crt_rand() % 5) {
            case 0:
                RequestedMode = 0;
                VerticalSpeed.target = Uniform() * 190.0f - 190.0f;
                VerticalSpeed.PointRate();
                break;
            case 1:
                RequestedMode = 1;
                VerticalSpeed.target = Uniform() * 50.0f + 100.0f;
                VerticalSpeed.PointRate();
                break;
            case 2:
                RequestedMode = 0;
                Speed.target = Uniform() * 325.0f - 25.0f;
                Speed.PointRate();
                break;
            default:
                // Two draws in five land here, but a new heading needs Mode 0 and a finished turn;
                // otherwise the decision passes unused. Targets lie within 25 degrees of right or
                // left, which keeps the flight mostly sideways.
                if (Mode == 0 && Heading.value == Heading.target) {
                    const float rate = 50.0f + 300.0f * Uniform();
                    const float target = (crt_rand() & 1) ? Uniform() * 50.0f - 25.0f : Uniform() * 50.0f + 155.0f;
                    Heading.rate = rate;
                    Heading.target = target;
                    Heading.PointRate();
                }
                break;
        }
        LastDecision = T;
    }

    // Multiplied on last, so it reaches the vertices first and leaves X and Y unscaled.
    PreMultiply(world, Scale);
}

// --- settings ---------------------------------------------------------------------------

QS_ButterflyConstructor::QS_ButterflyConstructor()
    : BodyImageLink(6, u"Parvenna.dll"), BodyMeshLink(68, u"Parvenna.dll") {
    MeshLink.AssignValue(u"Parvenna.dll", 69);
    ObjectSize.Assign(100u);
    ViewFlag = true;
}

void QS_ButterflyConstructor::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_ButterflyConstructor", kVersion);
    WriteImageFileLink(context, BodyImageLink);
    WriteFileLink(context, BodyMeshLink);
    context.WriteDword(StoredValueA.Get());
    context.WriteDword(StoredValueB.Get());
    context.WriteFloat(WingScale);
    WriteBlock(context);
}

void QS_ButterflyConstructor::Read(IOF_ReadContext& context, unsigned version) {
    ReadImageFileLink(context, BodyImageLink);
    ReadFileLink(context, BodyMeshLink);
    StoredValueA.Set(context.ReadDword());
    StoredValueB.Set(context.ReadDword());
    // Version 1 blocks lack this float; reading it regardless would consume the start of the base
    // block.
    if (version > 1) WingScale = context.ReadFloat();
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_3D_Obj_Ctrl::Read(context, baseVersion);
}

void QS_ButterflyConstructor::LoadMeshBatches(std::vector<MeshBatch>& batches) {
    batches.clear();
    batches.resize(2);
    SetTextureAndMesh(batches[0], BodyMeshLink, BodyImageLink);
    SetTextureAndMesh(batches[1], MeshLink, ImageLink);
    // Mirroring reverses the triangle winding of one wing, so culling by winding would treat the
    // two wings differently.
    batches[1].twoSided = true;
}

void QS_ButterflyConstructor::AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances,
                                              std::vector<MeshBatch>& batches) {
    AssignRootsAndChildren(instances, batches);
}

std::unique_ptr<QS_Frame> QS_ButterflyConstructor::CreateInstance() {
    auto root = std::make_unique<QS_Frame>();
    D3DXMATRIX s, r;
    D3DXMatrixScaling(&s, 0.5f, 0.5f, 0.5f);
    D3DXMatrixRotationY(&r, kPi / 2.0f);
    D3DXMatrixMultiply(&root->local, &s, &r);
    // The flight keeps a pointer to this object, which must therefore outlive the instance.
    auto flight = std::make_unique<AC_Butterfly>(this);
    for (AC_ButterflyWing*& wing : flight->Wings) {
        auto* node = new QS_Frame();
        D3DXMatrixScaling(&node->local, WingScale, WingScale, WingScale);
        auto animator = std::make_unique<AC_ButterflyWing>();
        // Taken before the move empties the pointer. The child node owns the animator, so the
        // flight's wing pointers hold only while the children exist.
        wing = animator.get();
        node->SetAnimator(std::move(animator));
        root->AddChild(node);
    }
    root->SetAnimator(std::move(flight));
    return root;
}
