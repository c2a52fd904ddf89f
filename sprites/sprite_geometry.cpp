/*
 * Keeps the list of sprite records in step with the item's count and turns each record into four
 * vertices or a piece of export text. A change of the count resizes the buffers, then adds or
 * drops records; FillQuads later writes the records into the buffer, and only if its size fits the
 * count. The edge tests and the alpha pulse work on single records, and both outputs take their
 * corners from SpriteRecord::Corners and their alpha through ApplyTimelineAlpha.
 */
#include "sprites/sprite_geometry.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/win/crt_rand.h"
#include "scene/document/doc_res_manager.h"
#include "scene/render/render_context.h"
#include "sprites/sprite_base.h"

namespace {

void DocSize(float& w, float& h) {
    const DocViewInfo& info = GetDocViewInfo();
    w = float(info.pictureWidth);
    h = float(info.pictureHeight);
}

// The aspect of one frame of the item's picture; a picture without a usable size is square.
float PictureAspect(QS_BaseSpriteProp& c) {
    float aspect = 1.0f;
    if (QS_DocResManager* doc = GetCurrentDocument()) aspect = doc->GetTextureSet(c.Image).aspect;
    // The aspect is height over width and the frames lie side by side, so a strip of aspect 0.25
    // with four frames has square frames.
    if (c.FrameStrip) aspect *= float(std::max(c.FrameCount, 1u));
    // Written as a negation so that NaN is caught as well as zero and negative values; the sizes
    // are later divided by the aspect.
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
    return aspect;
}

}  // namespace

// Position is the centre. At (100, 100) with half sizes 20 and 10 and unturned axes, the corners
// are (80, 110), (80, 90), (120, 110) and (120, 90). Texture coordinates are written in this same
// order, so the two must change together.
void SpriteRecord::Corners(D3DXVECTOR3 out[4]) const {
    const D3DXVECTOR3 c = Position - HalfWidth * AxisX - HalfHeight * AxisY;
    out[0] = c + 2.0f * HalfHeight * AxisY;
    out[1] = c;
    out[2] = c + 2.0f * HalfWidth * AxisX + 2.0f * HalfHeight * AxisY;
    out[3] = c + 2.0f * HalfWidth * AxisX;
}

void InitSpriteGeometry(SpriteRecord& s, QS_BaseSpriteProp& c) {
    s.DirSign = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    s.Position = D3DXVECTOR3(100.0f, 100.0f, 0.0f);
    s.Aspect = PictureAspect(c);
    s.AxisX = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    s.AxisY = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    // A random scale from SizeMin, at a draw of 0, to SizeMax, at 32767.
    s.SizeScale = float(crt_rand()) / 32767.0f * (c.SizeMax - c.SizeMin) + c.SizeMin;
    const float half = float(c.Size.Get()) * s.SizeScale * 0.5f;
    // Size sets the longer side. For Size 100 and scale 1, aspect 0.5 gives half sizes of 50
    // across and 25 down, while aspect 2 gives 25 across and 50 down.
    if (s.Aspect < 1.0f) {
        s.HalfWidth = half;
        s.HalfHeight = half * s.Aspect;
    } else {
        s.HalfHeight = half;
        s.HalfWidth = half / s.Aspect;
    }
    s.V0 = 0.0f, s.V1 = 1.0f, s.U0 = 0.0f, s.U1 = 1.0f;
    D3DXMatrixIdentity(&s.SpinMatrix);
}

void InitSpriteAlpha(SpriteRecord& s, QS_BaseSpriteProp& c) {
    s.Alpha = 1.0f;
    s.LastTime = s.Delay = 0.0f;
    s.EdgeReturning = 0;
    s.WaitUntil = s.WaitClock = 0.0f;
    s.EdgeState = -1;
    s.Waiting = 0;
    // A random bit decides whether the sprite starts by fading or brightening, so the sprites of
    // one item do not all pulse in step.
    s.PulseVelocity = (crt_rand() & 1) ? -c.PulseRate : c.PulseRate;
    s.VertexColor = c.ComposeColor(s.Alpha);
}

// Only the timers go back to zero; position, size and alpha stay as they are.
void RestartSprite(SpriteRecord& s) { s.WaitUntil = s.WaitClock = s.Delay = s.LastTime = 0.0f; }

// Moves alpha by one clock step and turns round at either limit. From 0.04 at velocity -0.5 with a
// step of 0.1 it reaches -0.01, is set to an AlphaMin of 0 and rises from then on. VertexColor is
// not recomposed here.
void PulseAlpha(SpriteRecord& s, QS_BaseSpriteProp& c, bool reinit) {
    s.Alpha += c.ViewStep * s.PulseVelocity;
    if (s.Alpha < c.AlphaMin) {
        // At its faintest the sprite can be set up anew. This comes before the clamp so that the
        // alpha ends at AlphaMin whatever InitSprite stored.
        if (reinit) c.InitSprite(s);
        s.Alpha = c.AlphaMin;
        s.PulseVelocity = -s.PulseVelocity;
    } else if (s.Alpha > c.AlphaMax) {
        s.Alpha = c.AlphaMax;
        s.PulseVelocity = -s.PulseVelocity;
    }
}

// The "beyond" tests need the whole sprite outside the edge, the "crosses" tests only a part. With
// a picture height of 600, TopFraction 0.1 and HalfHeight 20, the edge is at 60: the sprite
// crosses it below y = 80 and is beyond it below y = 40. The beyond tests take absolute half sizes
// because a mirrored sprite may have negative ones.
bool IsBeyondTop(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return h * c.TopFraction > s.Position.y + std::fabs(s.HalfHeight);
}
bool CrossesTop(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return h * c.TopFraction > s.Position.y - s.HalfHeight;
}
bool IsBeyondBottom(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return s.Position.y - std::fabs(s.HalfHeight) > h * c.BottomFraction;
}
bool CrossesBottom(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return s.Position.y + s.HalfHeight > h * c.BottomFraction;
}
bool IsBeyondLeft(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return w * c.LeftFraction > s.Position.x + std::fabs(s.HalfWidth);
}
bool CrossesLeft(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return w * c.LeftFraction > s.Position.x - s.HalfWidth;
}
bool IsBeyondRight(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return s.Position.x - std::fabs(s.HalfWidth) > w * c.RightFraction;
}
bool CrossesRight(const SpriteRecord& s, const QS_BaseSpriteProp& c) {
    float w, h;
    DocSize(w, h);
    return s.Position.x + s.HalfWidth > w * c.RightFraction;
}

// Maps a point from the view quad to picture coordinates, then undoes the screen view's scale and
// offsets if there is one. With no screen view, a quad from 0 to 800 and a picture 1600 wide, x =
// 200 becomes 400. z passes through.
D3DXVECTOR3 ScreenToScene(float x, float y, float z) {
    const DocViewInfo& info = GetDocViewInfo();
    const ViewQuad& q = info.viewQuad;
    const float left = q.v[0].x, right = q.v[3].x, top = q.v[1].y, bottom = q.v[2].y;
    float ix = 1.0f, iy = 1.0f, ox = 0.0f, oy = 0.0f, d = 1.0f, px = 0.0f, py = 0.0f;
    if (const RenderContext* context = GetRenderContext())
        if (const ScreenView* view = context->screenView) {
            ix = view->inverseScaleU, iy = view->inverseScaleV;
            ox = view->textureOffsetX, oy = view->textureOffsetY;
            d = view->scale, px = view->offset[0], py = view->offset[1];
        }
    // A quad without width or height, or a zero scale, would divide by zero below.
    if (right == left || bottom == top || d == 0.0f) return {0.0f, 0.0f, z};
    const float W = float(info.pictureWidth), H = float(info.pictureHeight);
    return {W * (x - left) / (right - left) * (ix / d) - (ox / d + px),
            H * (y - top) / (bottom - top) * (iy / d) - (oy / d + py), z};
}

// --- the record list --------------------------------------------------------------------

ParticleGeomArray::~ParticleGeomArray() {
    Sprites.clear();
    Observers.Clear();
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
}

void ParticleGeomArray::AttachConstructor(QS_BaseSpriteProp* constructor) {
    // This must be set before the count is observed, because the callback reads it.
    Constructor = constructor;
    Observers.AddFunCtrl<unsigned int>(constructor->Count, &ParticleGeomArray::OnSpriteCountChanged);
}

// The same limit as in OnSpriteCountChanged, so that the count compared with the buffer matches
// the one it was made for.
unsigned int ParticleGeomArray::QuadCount(QS_BaseSpriteProp& c) const {
    return std::min(c.Count.Get(), kMaxQuadsPerBatch);
}

void ParticleGeomArray::OnSpriteCountChanged(ParticleGeomArray* self, unsigned int n) {
    // A stored count may be anything; one batch holds all the sprites an item can draw.
    n = std::min(n, kMaxQuadsPerBatch);
    QS_BaseSpriteProp& c = *self->Constructor;
    // A count of zero makes no buffers; it only drops the records, and FillQuads returns early.
    if (n > 0) self->CreateQuadBuffers(n);
    while (self->Sprites.size() < n) {
        auto record = std::make_unique<SpriteRecord>();
        // The defaults come first so that InitSprite can override them. Both calls draw random
        // numbers, so swapping them would change the sizes and pulse directions that a given seed
        // produces.
        InitSpriteGeometry(*record, c);
        InitSpriteAlpha(*record, c);
        self->Sprites.push_back(std::move(record));
        c.InitSprite(*self->Sprites.back());
    }
    while (self->Sprites.size() > n) self->Sprites.pop_back();
}

void ParticleGeomArray::FillQuads(QS_BaseSpriteProp& c) {
    const unsigned int count = QuadCount(c);
    // Four vertices belong to each quad; a buffer made for another count is left alone.
    if (vertexCount / 4 != count || count == 0) return;
    DX_V::PCT* v = LockVertices();
    if (!v) return;
    unsigned int k = 0;
    for (auto& record : Sprites) {
        if (k >= count) break;
        const SpriteRecord& s = *record;
        D3DXVECTOR3 corner[4];
        s.Corners(corner);
        // The timeline's alpha goes into a local copy. Storing it in the record would apply it
        // again on every fill.
        const DWORD colour = c.ApplyTimelineAlpha(s.VertexColor);
        float vTop = s.V0, vBottom = s.V1, uLeft = s.U0, uRight = s.U1;
        if (c.MirrorX.Get()) std::swap(vTop, vBottom);
        if (c.MirrorY.Get()) std::swap(uLeft, uRight);
        if (c.FrameStrip) {
            const float step = 1.0f / float(std::max(c.FrameCount, 1u));
            // StripFrame is shared by the whole array: the first record that finds the time
            // elapsed advances it, and the rest then see a difference of zero. At FrameRate 10 a
            // frame lasts 0.1; a rate of 0 gives an infinite duration and holds the frame.
            if (c.ViewTotal - StripLastSwitch > 1.0f / c.FrameRate) {
                StripFrame = c.NextFrame(StripFrame);
                StripLastSwitch = c.ViewTotal;
            } else if (StripLastSwitch > c.ViewTotal) {
                // The clock has moved back, as after a restart. Keeping the old time would hold
                // the strip until the clock caught up.
                StripLastSwitch = 0.0f;
            }
            // Frame 2 of 4 covers u from 0.5 to 0.75. This replaces the record's own range, so the
            // mirroring has to be repeated.
            uLeft = float(StripFrame) * step;
            uRight = float(StripFrame + 1) * step;
            if (c.MirrorY.Get()) std::swap(uLeft, uRight);
        }
        const float uv[4][2] = {{uLeft, vBottom}, {uLeft, vTop}, {uRight, vBottom}, {uRight, vTop}};
        for (int i = 0; i < 4; ++i) {
            DX_V::PCT& out = v[4 * k + i];
            out.x = corner[i].x, out.y = corner[i].y, out.z = corner[i].z;
            out.color = colour;
            out.u = uv[i][0], out.v = uv[i][1];
        }
        ++k;
    }
    UnlockVertices();
}

// --- geometry text export ---------------------------------------------------------------

void ParticleGeomArray::ExportFrame(GeometryExport& e, bool final) {
    // Builds two texts in parallel: the key frames, and runs that each name their start key, end
    // key and number of frames. A run ends when EndsExportRun says so or the timeline state
    // changes. If the indices start at 0 and the first run lasts 11 frames, the list reads "[
    // [0,1,11],[1,2," until the next run closes.
    const KZI_Timing* timeline = Constructor->timing.CurrentTimeline();
    const int state = timeline ? timeline->GetState() : 0;
    e.RunFrameCount += 1;
    if (e.RunList.empty()) {
        e.RunList = "[ [0,1,";
        e.KeyFrames = "[ ";
        AppendFrameText(e.KeyFrames);
    } else if (final) {
        AppendFrameText(e.KeyFrames);
        e.KeyFrames += " ]";
        e.RunList += std::to_string(e.RunFrameCount) + "] ]";
    } else if (Constructor->EndsExportRun(&e.RunFrameCount) || state != LastExportState) {
        AppendFrameText(e.KeyFrames);
        e.RunIndex += 1;
        e.RunList += std::to_string(e.RunFrameCount) + "],[" + std::to_string(e.RunIndex) + "," +
                     std::to_string(e.RunIndex + 1) + ",";
        e.RunFrameCount = 0;
    }
    LastExportState = state;
}

void ParticleGeomArray::AppendFrameText(std::string& text) {
    QS_BaseSpriteProp& c = *Constructor;
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    if (const RenderContext* context = GetRenderContext()) view = context->view;
    std::ostringstream out;   // default notation: six significant digits
    out << "[ ";
    const unsigned int count = c.Count.Get();
    unsigned int k = 0;
    for (auto& record : Sprites) {
        if (k++ >= count) break;
        const SpriteRecord& s = *record;
        D3DXVECTOR3 corner[4];
        s.Corners(corner);
        const D3DXVECTOR4 cornerIn(corner[1].x, corner[1].y, corner[1].z, 1.0f);
        const D3DXVECTOR4 sizeIn(2.0f * std::fabs(s.HalfWidth), 2.0f * std::fabs(s.HalfHeight), 0.0f, 1.0f);
        D3DXVECTOR4 p, size;
        D3DXVec4Transform(&p, &cornerIn, &view);
        D3DXVec4Transform(&size, &sizeIn, &view);
        // Signs of mirrored half sizes move into the axes, since the size above is written from
        // absolute values.
        const float sx = s.HalfWidth < 0.0f ? -1.0f : 1.0f;
        const float sy = s.HalfHeight < 0.0f ? -1.0f : 1.0f;
        const D3DXMATRIX axes(sx * s.AxisX.x, sx * s.AxisX.y, sx * s.AxisX.z, 0.0f, sy * s.AxisY.x, sy * s.AxisY.y,
                              sy * s.AxisY.z, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        D3DXMATRIX m;
        // Axes that are parallel or of zero length have no inverse; the identity then stands in,
        // so the text still gets usable numbers.
        if (!D3DXMatrixInverse(&m, nullptr, &axes)) D3DXMatrixIdentity(&m);
        const float alpha = float(c.ApplyTimelineAlpha(s.VertexColor) >> 24) / 255.0f;
        out << "{x:" << TruncateToInt32(p.x) << ",y:" << TruncateToInt32(p.y) << ",cx:" << TruncateToInt32(size.x)
            << ",cy:" << TruncateToInt32(size.y) << ",tr:[" << m.m[0][0] << "," << m.m[0][1] << "," << m.m[0][2]
            << "," << m.m[1][0] << "," << m.m[1][1] << "," << m.m[1][2] << "],a:" << alpha << "},";
    }
    out << " ],";
    text += out.str();
}
