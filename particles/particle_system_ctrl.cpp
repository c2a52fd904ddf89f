/*
 * Runs a particle effect from timeline to screen and stores its settings. An update advances the
 * speed clock, lets Simulate step the old particles and emit new ones, and turns the list into
 * quads in layer 0, which DrawParticles shows. Reset uses the same Simulate to fill the effect in
 * advance, without building quads. AttachBase has to come before drawing, since it supplies the
 * mech, textures and effects.
 */
#include "particles/particle_system_ctrl.h"

#include "core/stream/io_context.h"
#include "particles/particle_system_mech.h"
#include "platform/win/crt_rand.h"
#include "scene/items/renderer.h"

const char16_t* LegacyShapeName(int index) {
    static const char16_t* const kNames[] = {u"Particle shape 1", u"Particle shape 2", u"Particle shape 3",
                                             u"Sphere", u"Bubble", u"Rain dreop"};
    // Null for an unknown index lets ReadCtrl leave the appearance's name alone.
    return index >= 0 && index < 6 ? kNames[index] : nullptr;
}

KZI_ParticleSystemCtrl::KZI_ParticleSystemCtrl() = default;

KZI_ParticleSystemCtrl::KZI_ParticleSystemCtrl(const KZI_ParticleSystemCtrl& o)
    : QS_ABObj_Constructor(o), appearance(o.appearance), speed(o.speed), particles(o.particles), mech(o.mech) {}

KZI_ParticleSystemCtrl::~KZI_ParticleSystemCtrl() {
    controls.Clear();
    particles.clear();
}

// The mech gets a clone made through the virtual Clone, so it runs the concrete effect and not
// this object.
QS_ABObj* KZI_ParticleSystemCtrl::CreateRenderObj() { return new KZI_ParticleSystemMech(Clone()); }

void KZI_ParticleSystemCtrl::AttachBase(KZI_ParticleSystemMech* m) {
    mech = m;
    appearance.LoadTextures();
    appearance.LoadEffects();
    controls.SetTarget(this, false);
    // Clearing first means that a second attach does not leave two callbacks for the same texture
    // set.
    controls.Clear();
    controls.Add(new SmartCalbackCtrl<KZI_ParticleSystemCtrl>(this, &KZI_ParticleSystemCtrl::OnTextureChanged,
                                                              &appearance.textureSet));
}

void KZI_ParticleSystemCtrl::AttachMech(KZI_ParticleSystemMech* m) { AttachBase(m); }

void KZI_ParticleSystemCtrl::OnTextureChanged() {
    appearance.LoadTextures();
    const DWORD c = appearance.Columns(), r = appearance.Rows();
    for (const ParticleHandle& p : particles) {
        p->atlasCell[0] = 1.0f / float(c);
        p->atlasCell[1] = 1.0f / float(r);
        // Picks a random cell: with 4 columns a draw of 6 gives column 2, so u scale is 0.25 and u
        // offset 0.5. Both counts are divisors and must be at least 1. The column is drawn before
        // the row, and swapping them would change the pictures a given random sequence produces.
        p->atlasCell[2] = float(DWORD(crt_rand()) % c) / float(c);
        p->atlasCell[3] = float(DWORD(crt_rand()) % r) / float(r);
    }
}

void KZI_ParticleSystemCtrl::UpdateParticles(float t) {
    speed.Advance(t);
    appearance.Tick(t);
    Simulate(speed.Step());
    if (mech) appearance.BuildQuads(particles, *mech, appearance.baseSize.Get(), 0);
}

void KZI_ParticleSystemCtrl::Simulate(float dt) {
    StepParticles(particles, dt);
    const ParticleList born = EmitParticles(dt);
    const float n = float(born.size());
    int k = 0;
    // Spreads the newborns over the step so that they do not move as one clump: with dt = 0.1 and
    // four of them they step by 0, 0.025, 0.05 and 0.075. The answer is ignored, so none is
    // removed before the next step. EmitParticles must have put them into the list itself.
    for (const ParticleHandle& p : born) p->Step(float(k++) * dt / n);
}

int KZI_ParticleSystemCtrl::PrerollSteps(float seconds) {
    int steps = 0;
    // Has to sum in the same way as the loop in Reset to give its step count: 0.25 s at steps of
    // 0.1 takes 3, and 0 s takes none.
    for (float elapsed = 0.0f; elapsed < seconds; elapsed += kPrerollStep) ++steps;
    return steps;
}

// Only timing kind 0 is filled in advance, and particles already in the list are kept and stepped
// further; any other kind starts empty.
void KZI_ParticleSystemCtrl::Reset() {
    if (timing.Kind() != 0) {
        particles.clear();
        return;
    }
    // The elapsed time is summed in single precision, as stored scenes were timed:
    // 5 s is 51 steps, since 50 steps of 0.1 sum to just below 5.
    for (float elapsed = 0.0f; elapsed < PrerollSeconds(); elapsed += kPrerollStep) Simulate(kPrerollStep);
}

void KZI_ParticleSystemCtrl::DrawParticles(QS_ABRender& renderer, int* backgroundCopies) {
    if (!mech) return;
    if (appearance.glowMode.Get() == 2) renderer.AdvanceBackgroundTarget(backgroundCopies);
    // The glow goes first, so the pictures are drawn over it, and it does not depend on the checks
    // below.
    appearance.DrawGlow(*mech, 0, renderer);
    // Without a picture there is nothing to show.
    ID3DXEffect* e = appearance.effectObject.Get();
    if (!e || appearance.frameSets.empty()) return;
    e->SetTexture("Texture0", appearance.CurrentTexture());
    mech->DrawLayer(renderer, e, appearance.BlendTechnique(), 0);
}

// --- Stored block ----------------------------------------------------------------

void KZI_ParticleSystemCtrl::WriteCtrlBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("KZI_ParticleSystemCtrl", kVersion);
    // The appearance carries its own version number, so its format can change apart from this
    // block's. The order here is the one ReadCtrl expects from version 5 on.
    context.WriteInt(ParticleAppearance::kVersion);
    context.WriteWideString(appearance.name.Get());
    appearance.Write(context);
    context.WriteUInt(speed.Get());
    WriteBlock(context);
}

void KZI_ParticleSystemCtrl::ReadCtrlBlock(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    ReadCtrl(context, version);
}

void KZI_ParticleSystemCtrl::ReadCtrl(IOF_ReadContext& context, unsigned version) {
    ParticleAppearance& a = appearance;
    if (version >= 5) {
        const int appearanceVersion = context.ReadInt();
        a.name.Ref() = context.ReadWideString();
        a.Read(context, appearanceVersion);
    } else {
        QS_NamedFileLinkData& set = a.textureSet.Ref();
        set.links.clear();
        ReadImageLinkList(context, set.links);
        if (!set.links.empty()) {
            // Older blocks store only the links, so the set takes its path and stamp from the
            // first one.
            set.path = set.links.front().Path();
            set.stamp = set.links.front().Stamp();
        }
        int shape = -1;
        if (version <= 2) {
            shape = context.ReadInt();
        } else {
            bool first = true;
            // Every entry must be read to keep the stream in place, but only the first counts; an
            // empty list leaves shape at -1 and sets no name.
            context.ReadCounted(4, [&] {
                const int v = context.ReadInt();
                if (first) shape = v;
                first = false;
            });
        }
        if (const char16_t* preset = LegacyShapeName(shape)) a.name.Set(kzi_string(WString(preset)));
        ReadFileLink(context, a.effect);
        a.clock.Ref() = context.ReadUInt();
        // Ref writes the raw value only, so the result derived from it has to be recomputed.
        a.clock.Recompute();
        a.baseSize.Load(context.ReadUInt());
        std::vector<COLORREF>& colors = a.color.colors.Ref();
        const COLORREF firstColor = context.ReadDword();
        // Only the first colour is stored in these versions; further colours already in the list
        // stay.
        if (colors.empty())
            colors.push_back(firstColor);
        else
            colors[0] = firstColor;
        a.color.transparency.Set(context.ReadUInt());
        if (version >= 2) {
            a.reversePlayback.Load(context.ReadInt());
            a.verticalMirror.Load(context.ReadInt());
            a.horizontalMirror.Load(context.ReadInt());
        }
    }
    // Blocks before version 4 hold no speed and keep the value the object already has.
    if (version >= 4) {
        speed.Ref() = context.ReadUInt();
        speed.Recompute();
    }
    ReadBaseBlock(context);
}
