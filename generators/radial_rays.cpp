/*
 * Draws a wheel of textured strips around the centre. UpdateParticles only turns the wheel's
 * matrix; BuildRays rewrites the strips of layer 0 from that matrix, the settings and the
 * timeline, once at attach and again before each draw. The first ray takes its direction from the
 * matrix, and each later one is turned on from the ray before it.
 */
#include "generators/radial_rays.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"
#include "platform/win/crt_rand.h"
#include "scene/registry/current_device.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_RadialRays);

namespace {

// A stored count is bounded by what one generator may draw.
unsigned BoundedCount(unsigned n) { return n > kMaxGeneratorParticles ? unsigned(kMaxGeneratorParticles) : n; }

}  // namespace

// The first BuildRays may come at attach, before an update has set the matrix, so the wheel has to
// start at a valid angle of 0.
QS_RadialRays::QS_RadialRays() { D3DXMatrixIdentity(&wheelRotation); }

void QS_RadialRays::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_RadialRays", kVersion);
    context.WriteDword(rayLength.Get());
    context.WriteDword(rayWidth.Get());
    context.WriteDword(rayCount.Get());
    context.WriteInt(imageIndex.Get());
    context.WriteInt(randomRays.Get());
    context.WriteDword(randomSeed.Get());
    context.WriteDword(randomMin.Get());
    context.WriteDword(rotationClock.Get());
    context.WriteInt(rotationMode.Get());
    context.WriteDword(timelineWeight.Get());
    context.WriteDword(swingAmplitude.Get());
    QS_StaticGenerator::WriteBlock(context);
}

void QS_RadialRays::Read(IOF_ReadContext& context, unsigned version) {
    // The reads follow Write field by field, and the base block with its own header comes last.
    RejectNewerBlock(version, kVersion, "QS_RadialRays");
    rayLength.Load(context.ReadDword());
    rayWidth.Load(context.ReadDword());
    rayCount.Load(context.ReadDword());
    imageIndex.Load(context.ReadInt());
    randomRays.Load(context.ReadInt());
    randomSeed.Load(context.ReadDword());
    randomMin.Set(context.ReadDword());
    rotationClock.Ref() = context.ReadDword();
    rotationClock.Recompute();
    rotationMode.Load(context.ReadInt());
    timelineWeight.Set(context.ReadDword());
    swingAmplitude.Set(context.ReadDword());
    QS_StaticGenerator::Read(context, context.ReadBlockHeader());
}

void QS_RadialRays::UpdateParticles(float t, QS_ParticlesObj&) {
    rotationClock.Advance(t);
    const float T = rotationClock.Total();
    // With T at 0.5 the wheel stands at 0.5 radians, in mode 1 at -0.5, and in mode 2 at sin(0.5),
    // about 0.48, times the amplitude, which is thus the widest swing in radians.
    float angle = T;
    if (rotationMode.Get() == 1) angle = -T;
    if (rotationMode.Get() == 2) angle = std::sin(T) * swingAmplitude.Result();
    D3DXMatrixRotationZ(&wheelRotation, angle);
}

void QS_RadialRays::BuildRays(QS_ParticlesObj& obj) {
    // The seed makes the random wheel the same in every frame; the value drawn first
    // reseeds the shared sequence afterwards so other items do not repeat themselves.
    const int r0 = crt_rand();
    const bool random = randomRays.Get() != 0;
    if (random) crt_srand(randomSeed.Get());

    const unsigned n = BoundedCount(rayCount.Get());
    obj.ResizeLayer(0, n);
    if (n > 0 && obj.LockLayer(0)) {
        float L = float(rayLength.Get()), W = float(rayWidth.Get());
        float b = float(primaryColor.Alpha());
        const float k = timelineWeight.Result();
        // The weight moves the timeline's effect towards 1: a timeline of 0.4 with k = 0.25 gives
        // 0.4 * 0.75 + 0.25 = 0.55, and k = 1 switches the timeline off.
        const float f = TimelineValue() * (1.0f - k) + k;
        const int mode = timing.timeMode.Get();
        // Time mode 0 lets the rays grow and shrink, mode 1 fades them instead, and other modes
        // leave f unused.
        if (mode == 0) {
            L *= f;
            W *= f;
        } else if (mode == 1) {
            b = std::floor(b * f);
        }
        D3DXVECTOR3 p;
        const D3DXVECTOR3 first(L, 0, 0);
        D3DXVec3TransformCoord(&p, &first, &wheelRotation);
        // Eight rays stand 45 degrees apart. The test for n above 0 keeps this division valid.
        const float step = 2.0f * kMathPi / float(n);
        D3DXMATRIX R;
        D3DXMatrixRotationZ(&R, step);
        // PackColor scales the alpha byte: b / alpha byte gives b itself.
        const float alphaByte = float(primaryColor.Alpha());
        const D3DCOLOR colour = PackColor(primaryColor, alphaByte > 0.0f ? b / alphaByte : 0.0f);
        const float a = randomMin.Result();
        for (unsigned i = 0; i < n; ++i) {
            // With a = 0.4 and a fraction of 0.5 the ray has 0.7 of its full size. Two numbers are
            // drawn per ray, the size before the spacing; another order or count would change the
            // look of a wheel with a stored seed.
            const float s = random ? a + RandomFraction() * (1.0f - a) : 1.0f;
            // Only a scaled copy of p goes into the quad; p keeps its full length, so a short ray
            // does not shorten those after it.
            GeneratorQuad quad = QuadAlongSegment(centre.Get(), p * s, L * s, W * s, W * s);
            quad.v[0].u = 0.01f, quad.v[0].v = 0.99f;
            quad.v[1].u = 0.01f, quad.v[1].v = 0.01f;
            quad.v[2].u = 0.99f, quad.v[2].v = 0.99f;
            quad.v[3].u = 0.99f, quad.v[3].v = 0.01f;
            SetQuadColor(quad, colour);
            if (random) {
                // The spacing runs from a * step to (2 - a) * step, with step in the middle: for
                // 45 degrees and a = 0.4, from 18 to 72. The sum of the spacings need not make a
                // full turn.
                const float spacing = a * step + RandomFraction() * ((2.0f - a) * step - a * step);
                D3DXMatrixRotationZ(&R, spacing);
            }
            D3DXVec3TransformCoord(&p, &p, &R);
            obj.SetQuad(0, i, quad);
        }
        obj.UnlockLayer(0);
    }
    if (random) crt_srand(unsigned(r0));
}

void QS_RadialRays::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    BuildRays(obj);
    // An index outside the pictures selects none: plain strips are not drawn.
    const int i = imageIndex.Get();
    // The sign is tested before the conversion, because -1 as size_t would be a huge index.
    IDirect3DTexture9* picture = i >= 0 ? PictureFrame(size_t(i)) : nullptr;
    if (picture) DrawMaskedLayer(renderer, obj, picture);
}

void QS_RadialRays::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_StaticGenerator::AttachRenderObj(obj);
    PrepareBlendTarget();
    // BuildRays needs this layer to exist, as ResizeLayer and LockLayer ignore an index past the
    // last one.
    obj.SetLayerCount(1);
    BuildRays(obj);
}
