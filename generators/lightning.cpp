/*
 * Builds a branching bolt as nested node lists and turns it into three layers of quads at each
 * update. Regenerate runs on attach and at each activation: it deals out the branch specs, and
 * GenerateBolt displaces, smooths and recurses into the branches. FillLayers then sizes the layers
 * and has FillPolyline walk the same tree, with colours from Brightness. The geometry stays until
 * the next Regenerate, while the colours follow the time kept in rememberedTime. All randomness
 * comes from crt_rand, so adding, dropping or reordering a draw changes the shape a fixed seed
 * gives.
 */
#include "generators/lightning.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/stream/io_context.h"
#include "core/timing/timing.h"
#include "core/util/math_util.h"
#include "generators/fireworks.h"
#include "generators/particles_obj.h"
#include "platform/win/crt_rand.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_LightningGN);

namespace {

// The CRT generator's largest value is 32767, so both 0 and 1 can come out.
float Draw01() { return float(crt_rand()) / 32767.0f; }

// Coincident points give a zero vector instead of a division by zero; a cap built from it just has
// no length.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    return length > 0.0f ? v / length : D3DXVECTOR3(0, 0, 0);
}

// Returns segments, not nodes, and adds to polylines, which the caller must start at zero. A bolt
// of 5 nodes with one branch of 3 gives 4 + 2 = 6 segments and 2 polylines.
size_t CountNodes(const BoltPolyline& polyline, size_t& polylines) {
    ++polylines;
    size_t segments = polyline.empty() ? 0 : polyline.size() - 1;
    for (const BoltNode& node : polyline)
        if (!node.branch.empty()) segments += CountNodes(node.branch, polylines);
    return segments;
}

D3DCOLOR Faded(const ColorWithAlpha& color, float brightness) { return PackColor(color, brightness); }

void SetTex(DX_V::PCT& v, float u, float w) {
    v.u = u;
    v.v = w;
}

}  // namespace

// --- QS_StringGenerator ---------------------------------------------------------------

void QS_StringGenerator::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StringGenerator", kVersion);
    for (const D3DXVECTOR3& p : {startPoint.Get(), endPoint.Get()}) {
        context.WriteFloat(p.x);
        context.WriteFloat(p.y);
        context.WriteFloat(p.z);
    }
    QS_TexParticleGenerator::WriteBlock(context);
}

// Reads in the order WriteBlock writes: both points, then the nested base block, whose own header
// supplies the version passed to the base.
void QS_StringGenerator::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_StringGenerator");
    D3DXVECTOR3 p[2];
    for (D3DXVECTOR3& v : p) {
        v.x = context.ReadFloat();
        v.y = context.ReadFloat();
        v.z = context.ReadFloat();
    }
    startPoint.Load(p[0]);
    endPoint.Load(p[1]);
    QS_TexParticleGenerator::Read(context, context.ReadBlockHeader());
}

// --- QS_LightningGN -------------------------------------------------------------------

QS_LightningGN::QS_LightningGN() = default;

void QS_LightningGN::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_LightningGN", kVersion);
    context.WriteDword(coreWidth.Get());
    context.WriteDword(subdivisionSteps.Get());
    context.WriteDword(jaggedness.Get());
    context.WriteDword(seed.Get());
    context.WriteDword(branchLength.Get());
    context.WriteDword(branchAngle.Get());
    context.WriteDword(endWidth.Get());
    context.WriteDword(branches.Get());
    context.WriteDword(subBranches.Get());
    context.WriteDword(twigs.Get());
    context.WriteDword(flicker.Get());
    context.WriteDword(glowWidth.Get());
    context.WriteInt(randomMode.Get());
    QS_StringGenerator::WriteBlock(context);
}

void QS_LightningGN::Read(IOF_ReadContext& context, unsigned version) {
    RejectNewerBlock(version, kVersion, "QS_LightningGN");
    coreWidth.Load(context.ReadDword());
    subdivisionSteps.Load(context.ReadDword());
    jaggedness.Set(context.ReadDword());
    seed.Load(context.ReadDword());
    branchLength.Set(context.ReadDword());
    branchAngle.Set(context.ReadDword());
    endWidth.Set(context.ReadDword());
    branches.Load(context.ReadDword());
    subBranches.Load(context.ReadDword());
    twigs.Load(context.ReadDword());
    // Blocks before version 2 hold seven more values at this place. All seven must be consumed,
    // even those not used below, or flicker and everything after it would be read from the wrong
    // position.
    DWORD legacy[7] = {};
    if (version < 2)
        for (DWORD& l : legacy) l = context.ReadDword();
    flicker.Set(context.ReadDword());
    glowWidth.Load(context.ReadDword());
    randomMode.Load(context.ReadInt());
    QS_StringGenerator::Read(context, context.ReadBlockHeader());
    if (version >= 2) return;
    // The oldest blocks kept their own on, off and fade times: they become the item's
    // random timeline.
    std::unique_ptr<KZI_Timing> created(CreateTimeLineByName(W("KZI_RandomTimeLine")));
    auto* timeline = dynamic_cast<KZI_RandomTimeLine*>(created.get());
    // Ownership is given up only once the cast has succeeded; otherwise created frees the object
    // and the item keeps the timing it has read.
    if (!timeline) return;
    created.release();
    // Integer division drops the remainder, so 1234 becomes 123. Range B gets the same value for
    // both ends, which leaves it no spread.
    timeline->settings.rangeA.minimum.Load(legacy[3] / 10);
    timeline->settings.rangeA.maximum.Load(legacy[4] / 10);
    timeline->settings.rangeB.minimum.Load(legacy[2] / 10);
    timeline->settings.rangeB.maximum.Load(legacy[2] / 10);
    timeline->settings.fadeIn.Set(legacy[0] / 10);
    timeline->settings.fadeOut.Set(legacy[1] / 10);
    timing.Ref() = kTimelineRandom;
    timing.SetTimeLine(timeline);
}

// Being off only clears generated; the first update in another state then makes one new bolt. An
// item without a timeline is never off and keeps its bolt. The layers are refilled every time
// because brightness changes even when the shape does not.
void QS_LightningGN::UpdateParticles(float t, QS_ParticlesObj& obj) {
    rememberedTime = t;
    const KZI_Timing* timeline = timing.CurrentTimeline();
    if (timeline && timeline->GetState() == kTimingOff) {
        generated = false;
    } else if (!generated) {
        Regenerate();
        generated = true;
    }
    FillLayers(obj);
}

void QS_LightningGN::DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) {
    QS_Firework::DrawCoresAndGlows(*this, renderer, obj);
}

// The base call fetches the textures and the effect. The bolt is made here so that it is not empty
// before the first update, and FillLayers does nothing until there are three layers.
void QS_LightningGN::AttachRenderObj(QS_ParticlesObj& obj) {
    QS_TexParticleGenerator::AttachRenderObj(obj);
    Regenerate();
    PrepareBlendTarget();
    obj.SetLayerCount(3);
}

void QS_LightningGN::Regenerate() {
    // Reseeding before the first draw makes the whole tree repeatable; in other modes the running
    // sequence simply continues.
    if (randomMode.Get() == 0) crt_srand(seed.Get());
    bolt.clear();
    nodeBudget_ = kMaxBoltNodes;
    const unsigned nB = std::min(branches.Get(), kMaxBranchSpecs);
    const unsigned nS = std::min(subBranches.Get(), kMaxBranchSpecs);
    const unsigned nT = std::min(twigs.Get(), kMaxBranchSpecs);
    std::vector<BranchSpec> first;
    if (nB > 0) {
        std::vector<BranchSpec> second;
        if (nS > 0) {
            second.resize(nS);
            // Twigs are dealt at random over the sub-branches, and those over the branches below.
            // Specs are copied with their sub-specs, so second must be complete before it is
            // handed out. A level with no parents is dropped: twigs without sub-branches produce
            // nothing, and the checks also keep the modulo from dividing by zero.
            for (unsigned i = 0; i < nT; ++i) second[unsigned(crt_rand()) % nS].subSpecs.emplace_back();
        }
        first.resize(nB);
        for (const BranchSpec& s : second) first[unsigned(crt_rand()) % nB].subSpecs.push_back(s);
    }
    // Stored steps beyond what the node budget allows stop early anyway.
    const int steps = int(std::min(subdivisionSteps.Get(), 64u));
    GenerateBolt(startPoint.Get(), endPoint.Get(), bolt, steps, 1.0f, first, 1.0f);
}

// Fills line from start to end, at least two nodes even with no steps. A branch calls this again
// with one step fewer and the next level of specs, so the nesting of the specs bounds the depth.
// All calls draw on the same nodeBudget_. With three steps and enough budget, 2 nodes become 9 and
// smoothing makes them 16.
void QS_LightningGN::GenerateBolt(const D3DXVECTOR3& start, const D3DXVECTOR3& end, BoltPolyline& line, int steps,
                                  float w0, std::vector<BranchSpec>& specs, float b0) {
    line.clear();
    line.push_back(BoltNode{start});
    line.push_back(BoltNode{end});
    nodeBudget_ = nodeBudget_ > 2 ? nodeBudget_ - 2 : 0;

    const float jag = jaggedness.Result();
    for (int pass = 0; pass < steps; ++pass) {
        // A pass adds one node per segment and smoothing doubles them again.
        if (line.size() - 1 > nodeBudget_ / 2) break;
        nodeBudget_ -= line.size() - 1;
        // The new node goes in before c, and c then moves to the next old node, so a pass splits
        // each segment once and never its own new nodes.
        for (auto c = std::next(line.begin()); c != line.end(); ++c) {
            const D3DXVECTOR3 P = std::prev(c)->position, C = c->position;
            const float a = Draw01() * jag;
            const float s = (crt_rand() & 1) ? -1.0f : 1.0f;
            // The segment turned by 90 degrees in the xy plane, at the same length, so the shift
            // shrinks with the segments. With jag 0.2, a flat segment of 100 moves its midpoint by
            // at most 20, and its halves move theirs by about 10.
            const D3DXVECTOR3 offset(C.y - P.y, -(C.x - P.x), 0.0f);
            line.insert(c, BoltNode{(P + C) / 2.0f + offset * (a * s)});
        }
    }

    // Corner cutting: P0, Q1, R1, ..., Q(m-1), R(m-1), Qm.
    {
        // Each inner corner is replaced by a point 67% along the segment before it and one 33%
        // along the segment after it. Points at x = 0, 100, 200 become 0, 67, 133, 167: the first
        // is kept, and the line ends at Qm, short of the last point.
        constexpr float k = 0.67f;
        std::vector<D3DXVECTOR3> P;
        P.reserve(line.size());
        for (const BoltNode& n : line) P.push_back(n.position);
        const size_t m = P.size() - 1;
        // The m + 1 points become 2m, which is m - 1 more; the budget stops at zero instead of
        // wrapping.
        nodeBudget_ = nodeBudget_ > m - 1 ? nodeBudget_ - (m - 1) : 0;
        line.clear();
        line.push_back(BoltNode{P[0]});
        for (size_t j = 1; j <= m; ++j) {
            line.push_back(BoltNode{P[j - 1] + (P[j] - P[j - 1]) * k});
            if (j < m) line.push_back(BoltNode{P[j + 1] + (P[j] - P[j + 1]) * k});
        }
    }

    const size_t n = line.size();
    // Two specs may draw the same index. The search below takes the first of them, so the other
    // makes no branch.
    for (BranchSpec& spec : specs) spec.attachIndex = int(unsigned(crt_rand()) % unsigned(n));

    const D3DXVECTOR3 d = Unit(start - end);
    const D3DXVECTOR3 p(d.y, -d.x, 0.0f);
    const float endW = endWidth.Result();
    float r = endW * w0;
    // Walks from the end back to the start with i as the node's index. Width grows towards the
    // start and brightness runs from 0 at the end to b0 at the start. With n = 5, endW = 0.2 and
    // w0 = b0 = 1, the widths are 0.2, 0.36, 0.52, 0.68, 0.84 and the brightnesses 0, 0.25, 0.5,
    // 0.75, 1.
    int i = int(n) - 1;
    for (auto node = line.rbegin(); node != line.rend(); ++node, --i) {
        node->widthFactor = r;
        node->brightness = b0 * float(int(n) - 1 - i) / float(n - 1);
        auto spec = std::find_if(specs.begin(), specs.end(), [i](const BranchSpec& s) { return s.attachIndex == i; });
        if (spec != specs.end() && nodeBudget_ >= 2) {
            // A branch aims at the bolt's end, turned to either side by the branch angle, so
            // branches get shorter towards the end. With L = 200 and a branch length of 0.5 it is
            // about 50 to 100 long, since kk lies between 0.5 and 1.
            const D3DXVECTOR3 D = end - node->position;
            const float L = D3DXVec3Length(&D);
            const float side = (crt_rand() & 1) ? -1.0f : 1.0f;
            const float kk = 0.5f + 0.5f * Draw01();
            const float angle = branchAngle.Result();
            const D3DXVECTOR3 tip =
                node->position + (D * std::cos(angle) + p * (L * side * std::sin(angle))) * (kk * branchLength.Result());
            // The branch starts with this node's width and brightness, so it is never wider than
            // the line it leaves and lights up after that point is reached.
            GenerateBolt(node->position, tip, node->branch, steps - 1, node->widthFactor, spec->subSpecs,
                         node->brightness);
        }
        r = std::min(r + (1.0f - endW) * w0 / float(n), 1.0f);
    }
}

// Only fading in uses b. At value 0.5 a node with b = 1 is fully lit, b = 0.4 gives (0.9 - 0.666)
// x 3 = 0.70, and b = 0.1 gives a negative number that PackColor clamps to 0. So the light travels
// from the start to the end. While on, noise of -1 leaves full brightness and noise of 1 takes off
// the whole flicker amount.
float QS_LightningGN::Brightness(float b) const {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float value = timeline ? timeline->GetValue() : 1.0f;
    switch (timeline ? timeline->GetState() : kTimingOn) {
        case kTimingFadingOut: return value * value;
        case kTimingOn: {
            const float noise = float(PerlinNoise1D(4, double(rememberedTime) * 1000.0, 75.0, 0.5));
            return 1.0f - (noise + 1.0f) * flicker.Result() / 2.0f;
        }
        case kTimingFadingIn: return value > 1.0f - b ? 1.0f : (value + b - 0.666f) * 3.0f;
        default: return value;
    }
}

void QS_LightningGN::FillLayers(QS_ParticlesObj& obj) {
    if (obj.LayerCount() < 3 || bolt.empty()) return;
    size_t polylines = 0;
    const size_t S = CountNodes(bolt, polylines);
    // Every polyline has two caps and two end glows. With 6 segments and 2 polylines the layers
    // hold 10, 6 and 4 quads. These sizes must match what FillPolyline puts, so a quad added there
    // has to be counted here.
    const size_t C = 2 * polylines;
    obj.ResizeLayer(0, unsigned(S + C));
    obj.ResizeLayer(1, unsigned(S));
    obj.ResizeLayer(2, unsigned(C));
    bool locked[3];
    for (size_t l = 0; l < 3; ++l) locked[l] = obj.LockLayer(l);
    LayerCursor cursor;
    FillPolyline(obj, bolt, 0.0f, cursor);
    for (size_t l = 0; l < 3; ++l)
        if (locked[l]) obj.UnlockLayer(l);
}

// Writes one polyline and, through recursion, its branches. The cursor is shared by reference so
// that each quad gets its own slot, and a branch's quads come before those of the segment leading
// to its node.
void QS_LightningGN::FillPolyline(QS_ParticlesObj& obj, const BoltPolyline& line, float u0, LayerCursor& cursor) {
    if (line.size() < 2) return;
    const float W1 = float(coreWidth.Get()), W2 = float(glowWidth.Get());
    float ratio = 1.0f;
    if (!textureSets.empty() && textureSets[0].width > 0)
        ratio = float(textureSets[0].height) / float(textureSets[0].width);
    std::vector<const BoltNode*> N;
    N.reserve(line.size());
    for (const BoltNode& node : line) N.push_back(&node);
    const size_t m = N.size() - 1;
    auto put = [&](size_t layer, const GeneratorQuad& quad) { obj.SetQuad(layer, cursor.index[layer]++, quad); };

    // End glows.
    for (const BoltNode* node : {N[0], N[m]}) {
        const float side = W2 * node->widthFactor;
        GeneratorQuad quad = QuadCentered(node->position, side, side);
        SetQuadColor(quad, Faded(secondaryColor, Brightness(node->brightness)));
        put(2, quad);
    }
    // The ribbon loop looks only at the branches of N[i + 1], so the first node's branch is drawn
    // here.
    if (!N[0]->branch.empty()) FillPolyline(obj, N[0]->branch, 0.0f, cursor);

    // Start cap, pointing away from the bolt and fading out.
    {
        const float w = W1 * N[0]->widthFactor;
        const D3DXVECTOR3 seg = Unit(N[0]->position - N[1]->position) * (0.5f * w);
        GeneratorQuad quad = QuadAlongSegment(N[0]->position, seg, D3DXVec3Length(&seg), w, w);
        // Vertices 0 and 1 lie on the bolt, 2 and 3 at the tip. This cap runs against the ribbon's
        // direction, which swaps its sides, so the second texture coordinate is swapped too.
        SetTex(quad.v[0], u0, 0.0f);
        SetTex(quad.v[1], u0, 1.0f);
        SetTex(quad.v[2], u0 + 0.5f * ratio, 0.0f);
        SetTex(quad.v[3], u0 + 0.5f * ratio, 1.0f);
        const D3DCOLOR lit = Faded(primaryColor, Brightness(N[0]->brightness)), clear = Faded(primaryColor, 0.0f);
        quad.v[0].color = quad.v[1].color = lit;
        quad.v[2].color = quad.v[3].color = clear;
        put(0, quad);
    }

    // The ribbon: every segment's core and glow, the shared corners of neighbours joined.
    std::vector<GeneratorQuad> cores(m), glows(m);
    // Quads are kept in arrays first because joining changes both neighbours before either is
    // written. u carries on from segment to segment, so the texture does not restart at each node.
    float u = u0;
    for (size_t i = 0; i < m; ++i) {
        const D3DXVECTOR3 seg = N[i + 1]->position - N[i]->position;
        const float length = D3DXVec3Length(&seg);
        const float wa = N[i]->widthFactor, wb = N[i + 1]->widthFactor;
        cores[i] = QuadAlongSegment(N[i]->position, seg, length, W1 * wa, W1 * wb);
        glows[i] = QuadAlongSegment(N[i]->position, seg, length, W2 * wa, W2 * wb);
        // Texture advance in proportion to length over core width: ratio 0.5, length 40, W1 = 20
        // and wb = 0.5 give 0.5. A core width of 0 would divide by zero, so the texture then
        // stands still.
        const float a = W1 > 0.0f ? ratio * (length / W1) * wb : 0.0f;
        for (GeneratorQuad* q : {&cores[i], &glows[i]}) {
            SetTex(q->v[0], u, 1.0f);
            SetTex(q->v[1], u, 0.0f);
            SetTex(q->v[2], u + a, 1.0f);
            SetTex(q->v[3], u + a, 0.0f);
        }
        u += a;
        const float B = Brightness(N[i]->brightness);
        SetQuadColor(cores[i], Faded(primaryColor, B));
        SetQuadColor(glows[i], Faded(secondaryColor, B));
    }
    for (size_t i = 0; i + 1 < m; ++i)
        for (std::vector<GeneratorQuad>* ribbon : {&cores, &glows}) {
            GeneratorQuad& a = (*ribbon)[i];
            GeneratorQuad& b = (*ribbon)[i + 1];
            // The far corners of one quad and the near corners of the next move to their midpoint,
            // x = 10 and 14 both becoming 12, which closes the gap or overlap at a bend.
            for (int k = 0; k < 2; ++k) {
                const float x = (a.v[2 + k].x + b.v[k].x) / 2, y = (a.v[2 + k].y + b.v[k].y) / 2,
                            z = (a.v[2 + k].z + b.v[k].z) / 2;
                a.v[2 + k].x = b.v[k].x = x;
                a.v[2 + k].y = b.v[k].y = y;
                a.v[2 + k].z = b.v[k].z = z;
            }
        }
    for (size_t i = 0; i < m; ++i) {
        if (!N[i + 1]->branch.empty()) FillPolyline(obj, N[i + 1]->branch, 0.0f, cursor);
        put(0, cores[i]);
        put(1, glows[i]);
    }

    // End cap, continuing the texture and fading out.
    {
        const float w = W1 * N[m]->widthFactor;
        const D3DXVECTOR3 seg = Unit(N[m]->position - N[m - 1]->position) * (0.7f * w);
        GeneratorQuad quad = QuadAlongSegment(N[m]->position, seg, D3DXVec3Length(&seg), w, w);
        SetTex(quad.v[0], u, 1.0f);
        SetTex(quad.v[1], u, 0.0f);
        SetTex(quad.v[2], u + 0.7f * ratio, 1.0f);
        SetTex(quad.v[3], u + 0.7f * ratio, 0.0f);
        // Uses the brightness of N[m - 1], as the last segment does, so the cap joins it without a
        // step in colour.
        const D3DCOLOR lit = Faded(primaryColor, Brightness(N[m - 1]->brightness)), clear = Faded(primaryColor, 0.0f);
        quad.v[0].color = quad.v[1].color = lit;
        quad.v[2].color = quad.v[3].color = clear;
        put(0, quad);
    }
}
