/*
 * Simulates stars and their trails and writes them into four quad layers. Each update steps the
 * particles, lets the existing stars emit trails, adds new stars and refills the layers. Stars are
 * kept in origins and trails in particles, each list feeding one core layer and one glow layer.
 * AttachRenderObj has to create the four layers first: filling and drawing both do nothing with
 * fewer.
 */
#include "generators/falling_stars.h"

#include "core/stream/io_context.h"
#include "core/util/math_util.h"
#include "generators/particles_obj.h"
#include "platform/win/crt_rand.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_FallingStars);

namespace {

// Recompute comes last so that the result takes up both new factors.
void Rescale(UINTSclaleTo<float>& p, float scale, float offset) {
    p.SetScale(scale);
    p.SetOffset(offset);
    p.Recompute();
}

}  // namespace

QS_FallingStars::QS_FallingStars() {
    Rescale(starRate, 0.02f, 0.0f);
    Rescale(lifeTime, 0.01f, 0.0f);
    Rescale(emissionRate, 2.0f, 0.0f);
    Rescale(growth, 0.01f, 0.0f);
    Rescale(startSpeed, 1.0f, 0.0f);
}

void QS_FallingStars::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_FallingStars", kVersion);
    // The order is the stored format: Read takes these eight values in the same sequence.
    for (DWORD v : {starSpeed.Get(), starRate.Get(), starDirection.Get(), starSize.Get(), glowFactor.Get(),
                    holdTime.Get(), fadeInTime.Get(), fadeOutTime.Get()})
        context.WriteDword(v);
    // The region's base block goes without its header.
    WriteMediaQuad(context, region);
    QS_TexParticleGenerator::WriteBlock(context);
}

void QS_FallingStars::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_FallingStars");
    starSpeed.Set(context.ReadDword());
    starRate.Ref() = context.ReadDword();
    starRate.Recompute();
    starDirection.Load(context.ReadDword());
    // SpawnStars flies the stars along the vector from Direction(), which has to be brought up to
    // date after the raw value is loaded.
    starDirection.UpdateVectors();
    starSize.Load(context.ReadDword());
    glowFactor.Set(context.ReadDword());
    holdTime.Set(context.ReadDword());
    fadeInTime.Set(context.ReadDword());
    fadeOutTime.Set(context.ReadDword());
    // Write puts no header in front of the region, so there is none to read here and the version
    // is passed as a plain 1.
    QS_ParticleRctRgnGenerator::Read(context, 1);
}

void QS_FallingStars::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_ParticleRctRgnGenerator::AttachRenderObj(obj);
    PrepareBlendTarget();
    origins.clear();
    obj.SetLayerCount(4);
}

void QS_FallingStars::UpdateParticles(float t, QS_ParticlesObj& obj) {
    QS_ParticleGenerator::UpdateParticles(t, obj);
    SpawnStars();
    FillLayers(obj);
}

void QS_FallingStars::SpawnStars() {
    const float T = speed.Total();
    // Emission comes before new stars are added, so a star leaves no trail in the frame it
    // appears. It also comes before the early return, which keeps trails going when no star is
    // due.
    EmitFromOrigins(T);
    const int count = starRate.Count(T);
    if (count <= 0) return;
    const D3DXVECTOR3 c1 = region.corners[0].Get(), c4 = region.corners[3].Get();
    const D3DXVECTOR4& d = starDirection.Direction();
    const float S = starSpeed.Result();
    const float fadeIn = fadeInTime.Seconds(), hold = holdTime.Seconds(), fadeOut = fadeOutTime.Seconds();
    // Stars beyond the limit are dropped, not carried over to the next frame.
    for (int i = 0; i < count && origins.size() < kMaxGeneratorParticles; ++i) {
        const float y = c1.y + RandomFraction() * (c4.y - c1.y);
        const float x = c1.x + RandomFraction() * (c4.x - c1.x);
        GeneratorParticle star(D3DXVECTOR3(x, y, 0.0f));
        star[Alpha] = 0.0f;
        star[Angle] = RandomFraction() * 6.2831855f;
        // The age limit matches the end of the fade-out. With a fade-in of 0.5, a hold of 2 and a
        // fade-out of 1, alpha rises from 0 to 0.5 seconds, falls from 2.5 to 3.5, and the star
        // ends at 3.5.
        star.AddProcess(new PAgeConst((fadeIn + hold) + fadeOut));
        // The direction's y runs opposite to that of the positions, hence the minus sign. The zero
        // vector means no acceleration.
        star.AddProcess(new PKinetic(D3DXVECTOR3(d.x * S, -d.y * S, d.z * S), D3DXVECTOR3(0, 0, 0)));
        star.AddProcess(new PFade(Alpha, 0.0f, fadeIn, 1.0f));
        // One random bit picks the turning sense, and faster stars spin faster: a speed of 500
        // gives 1 or -1.
        const float sign = (crt_rand() & 1) ? -1.0f : 1.0f;
        star.AddProcess(new PSpin(S * 0.002f * sign));
        star.AddProcess(new PFade(Alpha, fadeIn + hold, fadeIn + hold + fadeOut, -1.0f));
        origins.push_back(std::move(star));
    }
}

void QS_FallingStars::FillLayers(QS_ParticlesObj& obj) {
    if (obj.LayerCount() < 4) return;
    const float a = TimelineValue(), w = float(starSize.Get()), g = glowFactor.Result();
    const unsigned stars = unsigned(std::min(origins.size(), kMaxGeneratorParticles));
    const unsigned trail = unsigned(std::min(particles.size(), kMaxGeneratorParticles));
    obj.ResizeLayer(0, stars);
    obj.ResizeLayer(2, stars);
    obj.ResizeLayer(1, trail);
    obj.ResizeLayer(3, trail);
    // Both locks are attempted and quads are written only if both succeed, but each lock obtained
    // is released on its own.
    const bool cores = obj.LockLayer(0), glows = obj.LockLayer(2);
    if (cores && glows) {
        unsigned i = 0;
        for (const GeneratorParticle& star : origins) {
            // Only star cores turn with the star's angle; the glows are plain quads, g times as
            // wide.
            obj.WriteRotatedParticleQuad(i, star, w, w, a, primaryColor);
            obj.WriteParticleQuad(2, i, star, g * w, a, secondaryColor);
            ++i;
        }
    }
    if (cores) obj.UnlockLayer(0);
    if (glows) obj.UnlockLayer(2);
    const bool trailCores = obj.LockLayer(1), trailGlows = obj.LockLayer(3);
    if (trailCores && trailGlows) {
        // Trail sizes follow the star size: with w = 20, growth 0.5 and g = 2, trail cores are 10
        // wide and trail glows 20, against 40 for a star's glow.
        const float m = w * growth.Result();
        unsigned i = 0;
        for (const GeneratorParticle& p : particles) {
            obj.WriteParticleQuad(1, i, p, m, a, primaryColor);
            obj.WriteParticleQuad(3, i, p, g * m, a, secondaryColor);
            ++i;
        }
    }
    if (trailCores) obj.UnlockLayer(1);
    if (trailGlows) obj.UnlockLayer(3);
}

void QS_FallingStars::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    if (!effect || obj.LayerCount() < 4) return;
    ID3DXEffect* e = effect.Get();
    auto layer = [&](size_t l, size_t picture) {
        // A layer whose picture is missing would draw as plain squares: it is left out.
        if (!PictureFrame(picture)) return;
        // The texture is set anew for each layer because every layer has its own picture.
        SetTexture(e, "Texture1", PictureFrame(picture));
        renderer.DrawQuadRange(obj.layers[l], effect.GetAddressOf(), 0, int(obj.quadCounts[l]));
    };
    // Star and trail cores, then trail and star glows.
    CompositeCoresAndGlows(
        renderer,
        [&] {
            layer(0, 0);
            layer(1, 1);
        },
        [&] {
            layer(3, 3);
            layer(2, 2);
        });
}
