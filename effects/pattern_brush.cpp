/*
 * Lays a tiled, possibly animated pattern over the whole picture, or draws the picture again at an
 * offset. For the brush, LoadResources copies the frames, delays and size out of the document,
 * Animate picks the current frame from the phase, and DrawEffect turns size, scale, flips and
 * rotation into a transform for the shader. The second brush class adds only an outer header
 * around the same stored block. The background copy keeps no state between frames and works its
 * offset out at each draw.
 */
#include "effects/pattern_brush.h"

#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PatternBrush);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_PatternBrushC);
ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_BackgroundCopy);

namespace {

const WString kLibrary = u"Parvenna.dll";

}  // namespace

// --- pattern brush ---------------------------------------------------------------------

QS_PatternBrush::QS_PatternBrush() {
    effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary);
    speed.SetScale(0.02f);
    speed.SetOffset(0.0f);
    speed.Set(50);
    speed.Recompute();
    // The timeline's value fades the pattern in and out.
    timing.timeMode.Load(1);
    timing.flags |= 0x1;
    tag = 6;
}

void QS_PatternBrush::Write(IOF_WriteContext& context) {
    // The link is collected here and not in WriteBlock, so a derived class that nests the block
    // has to collect it itself. Without a current document the link is still written.
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->CollectImageLink(pattern);
    WriteBlock(context);
}

void QS_PatternBrush::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_PatternBrush", kVersion);
    WriteImageFileLink(context, pattern);
    context.WriteInt(flipY.Get());
    context.WriteInt(flipX.Get());
    context.WriteDword(rotation.Get());
    context.WriteDword(patternScale.Get());
    context.WriteDword(offsetX.Get());
    context.WriteDword(offsetY.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_PatternBrush::Read(IOF_ReadContext& context, unsigned) {
    ReadImageFileLink(context, pattern);
    flipY.Load(context.ReadInt());
    flipX.Load(context.ReadInt());
    rotation.Load(context.ReadDword());
    SetRaw(patternScale, context.ReadDword());
    SetRaw(offsetX, context.ReadDword());
    SetRaw(offsetY, context.ReadDword());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_PatternBrush::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    // Everything is reset before the document is looked up, so a failed lookup leaves no frames of
    // an earlier pattern, and the zero height makes DrawEffect stop early.
    frames.clear();
    frameDelays.clear();
    patternWidth = patternHeight = 0;
    setAspect = 1.0f;
    frameIndex = 0;
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    const TextureSet& set = pattern.GetExtension() == u".dll" ? doc->GetLibraryTextureSet(pattern)
                                                             : doc->GetTextureSet(pattern);
    // The frame and delay lists are copied, so the brush holds its own references to the textures.
    frames = set.frames;
    frameDelays = set.delays;
    patternWidth = set.width;
    patternHeight = set.height;
    setAspect = set.aspect;
}

void QS_PatternBrush::Animate(float t) {
    QS_FX_Constructor::Animate(t);
    // If the phase has gone back behind the last step, the frame's start moves with it; otherwise
    // the frame would stay until the phase caught up again.
    if (phase - frameStart < 0.0f) frameStart = phase;
    if (frameDelays.empty()) return;
    // A set whose delays and frames disagree in number steps within the shorter list.
    const size_t count = frames.empty() ? frameDelays.size() : std::min(frames.size(), frameDelays.size());
    // The index may be left from a longer list. The count is at least 1 here, because empty delays
    // have already returned, so the modulo below never divides by zero.
    if (size_t(frameIndex) >= count) frameIndex = 0;
    // Time beyond the delay is dropped, not carried over: with a delay of 2 and a start of 10,
    // phase 12.5 steps once and the next delay counts from 12.5. At exactly 12 the frame still
    // holds.
    if (frameDelays[size_t(frameIndex)] < phase - frameStart) {
        frameStart = phase;
        frameIndex = int((size_t(frameIndex) + 1) % count);
    }
}

void QS_PatternBrush::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    float mix[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (timing.timeMode.Get() == 1) mix[3] = TimelineValue();
    SetEffectFloats(e, "mix_color", mix, 4);
    // This also protects the division by ph further down.
    if (patternHeight == 0) return;
    // Every parameter the technique reads is set here: the compiled effect is shared by
    // all items that name it, and a frame left from another brush would show through.
    IDirect3DTexture9* frame = frames.empty() ? nullptr
                               : frames[size_t(frameIndex) < frames.size() ? size_t(frameIndex) : 0].Get();
    SetEffectTexture(e, "Pattern", frame);
    const float pw = float(patternWidth), ph = float(patternHeight), k = patternScale.Result();
    // A tile of no size would need infinitely many tiles: nothing is drawn.
    if (!(pw * k > 0.0f) || !(ph * k > 0.0f)) return;
    // The pattern's width relative to its height: 200 x 100 gives 2 and 1.
    const float scale[2] = {pw / ph, 1.0f};
    SetEffectFloats(e, "scale", scale, 2);
    const float offset[2] = {offsetX.Result(), offsetY.Result()};
    SetEffectFloats(e, "offset", offset, 2);
    // The number of tiles across the picture: 800 pixels with a 200 pixel pattern at scale 0.5
    // gives 8.
    float sx = float(renderer.ImageWidth()) / (pw * k);
    float sy = float(renderer.ImageHeight()) / (ph * k);
    // Kept before the flips are applied, so the stored tile counts carry no mirror sign.
    tileScaleX = sx;
    tileScaleY = sy;
    if (flipX.Get()) sx = -sx;
    if (flipY.Get()) sy = -sy;
    D3DXMATRIX scaling, turn, m;
    D3DXMatrixScaling(&scaling, sx, sy, 1.0f);
    // Whole turns are removed while the angle is still an integer, so a large value loses no
    // precision as a float: 450 becomes 90 degrees, about 1.571 radians.
    D3DXMatrixRotationZ(&turn, float(rotation.Get() % 360u) * 3.14159265f / 180.0f);
    // D3DX multiplies row vectors, so the scaling acts first and the turn second. For 8 by 4 tiles
    // at 90 degrees the four values passed on are about 0, 8, -4 and 0; swapping the operands
    // would stretch the turned pattern along the wrong axes.
    D3DXMatrixMultiply(&m, &scaling, &turn);
    const float transform[4] = {m._11, m._12, m._21, m._22};
    SetEffectFloats(e, "coord_transf", transform, 4);
    DrawFullFrame(renderer);
}

// --- the same, under its own name --------------------------------------------------------

void QS_PatternBrushC::Write(IOF_WriteContext& context) {
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->CollectImageLink(pattern);
    // The outer header goes first and WriteBlock adds the inner one, which is why Read below takes
    // one more header before handing over to the brush.
    context.WriteBlockHeader("QS_PatternBrushC", kVersion);
    WriteBlock(context);
}

void QS_PatternBrushC::Read(IOF_ReadContext& context, unsigned) {
    const DWORD version = context.ReadBlockHeader();
    QS_PatternBrush::Read(context, version);
}

// --- background copy ---------------------------------------------------------------------

QS_BackgroundCopy::QS_BackgroundCopy() { effectFile = QS_HLSLEffectFile(kDefaultEffectId, kLibrary); }

void QS_BackgroundCopy::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BackgroundCopy", kVersion);
    WriteMediaRectangle(context, copyRect);
    context.WriteInt(shiftY.Get());
    context.WriteInt(shiftX.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_BackgroundCopy::Read(IOF_ReadContext& context, unsigned) {
    ReadMediaRectangle(context, copyRect);
    shiftY.Load(context.ReadInt());
    shiftX.Load(context.ReadInt());
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_BackgroundCopy::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    const float w = float(renderer.ImageWidth()), h = float(renderer.ImageHeight());
    // Pixels become fractions of the picture: a shift of 80 on a width of 800 gives 0.1. A picture
    // without size gives 0 instead of a division by zero.
    float offset[2] = {w > 0.0f ? float(copyRect.extraA.Get()) / w : 0.0f,
                       h > 0.0f ? float(copyRect.extraB.Get()) / h : 0.0f};
    // A set flag adds one whole picture size on top of the pixel shift, so 0.1 becomes 1.1.
    if (shiftY.Get()) offset[1] += 1.0f;
    if (shiftX.Get()) offset[0] += 1.0f;
    SetEffectFloats(e, "offset", offset, 2);
    DrawFullFrame(renderer);
}
