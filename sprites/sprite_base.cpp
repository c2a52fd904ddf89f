/*
 * Holds the settings shared by the sprite items and keeps them compatible with every stored block
 * version from 1 to 7. Reading fills the fields that a version has; embedded pictures of version 1
 * wait in the legacy lists until a document can take them, which happens before the item is
 * written or its run-time object is made. The remaining methods derive colours and frame numbers
 * for the code that fills the quads.
 */
#include "sprites/sprite_base.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "sprites/sprite_array_obj.h"

QS_BaseSpriteProp::QS_BaseSpriteProp() = default;

// The fields are listed by hand, so a new one must be added here too, or copies, including the
// clone behind each run-time object, would start with its default.
QS_BaseSpriteProp::QS_BaseSpriteProp(const QS_BaseSpriteProp& o)
    : QS_ViewObjCtrl(o),
      Count(o.Count),
      Size(o.Size),
      Transparency(o.Transparency),
      BlendMode(o.BlendMode),
      Color(o.Color),
      PulseRate(o.PulseRate),
      AlphaMin(o.AlphaMin),
      AlphaMax(o.AlphaMax),
      SizeMin(o.SizeMin),
      SizeMax(o.SizeMax),
      Image(o.Image),
      OverlayImage(o.OverlayImage),
      ReservedCount(o.ReservedCount),
      ReservedValue(o.ReservedValue),
      FrameCount(o.FrameCount),
      FrameRate(o.FrameRate),
      FrameStrip(o.FrameStrip),
      TextureSource(o.TextureSource),
      MirrorX(o.MirrorX),
      MirrorY(o.MirrorY),
      StaticGeometry(o.StaticGeometry),
      LegacyFrameDelays(o.LegacyFrameDelays),
      LegacyFrames(o.LegacyFrames),
      LegacyOverlay(o.LegacyOverlay),
      AnimSpeed(o.AnimSpeed),
      ExportFlag(o.ExportFlag) {}

// The unsigned sum makes -1 a valid start: it wraps to 0. With four frames, 3 also leads to 0.
int QS_BaseSpriteProp::NextFrame(int index) {
    if (FrameCount == 0) return 0;
    return int((unsigned(index) + 1u) % FrameCount);
}

// Without a timeline the factor is 1. A value of 0.5 turns alpha 255 into 127, as 127.5 is
// truncated; the colour bits pass through unchanged.
DWORD QS_BaseSpriteProp::ApplyTimelineAlpha(DWORD argb) {
    const KZI_Timing* timeline = timing.CurrentTimeline();
    const float v = timeline ? timeline->GetValue() : 1.0f;
    const DWORD a = argb >> 24;
    return (DWORD(TruncateToInt32(v * float(a))) & 0xFFu) << 24 | (argb & 0xFFFFFFu);
}

// A COLORREF keeps red in its low byte while ARGB keeps it in bits 16 to 23, so red and blue trade
// places. Pure red 0x0000FF with AlphaByte 200 and alpha 0.5 becomes 0x64FF0000.
DWORD QS_BaseSpriteProp::ComposeColor(float alpha) const {
    const DWORD a = DWORD(TruncateToInt32(float(AlphaByte()) * alpha)) & 0xFFu;
    const COLORREF c = Color.Get();
    const DWORD r = c & 0xFFu, g = (c >> 8) & 0xFFu, b = (c >> 16) & 0xFFu;
    return a << 24 | r << 16 | g << 8 | b;
}

void QS_BaseSpriteProp::AdvanceClocks(float t) {
    AdvanceViewClock(t);
    AnimSpeed.Advance(t);
}

PreviewInfo& QS_BaseSpriteProp::GetPreviewInfo(PreviewInfo& out) {
    out = PreviewInfo();
    // This points into the item itself, so the preview must not outlive it.
    out.picture = &Image;
    out.value = TextureSource;
    out.flag = false;
    out.scale = FrameCount ? 1.0f / float(FrameCount) : 1.0f;
    return out;
}

void QS_BaseSpriteProp::ConvertLegacyImages() {
    // A link already set wins over the embedded frames. Without a document the lists stay filled,
    // so a later call can still convert them; clearing them at the end makes further calls do
    // nothing.
    if (!Image.Path().empty() || LegacyFrames.empty()) return;
    QS_DocResManager* doc = GetCurrentDocument();
    if (!doc) return;
    const QS_ImageFileLink frames = doc->AddFrameImageFiles(LegacyFrames, LegacyFrameDelays);
    Image.AssignValue(frames.Path(), frames.Stamp());
    if (LegacyOverlay.Id() != 0) {
        const QS_ImageFileLink overlay = doc->AddImageFile(LegacyOverlay);
        OverlayImage.AssignValue(overlay.Path(), overlay.Stamp());
    }
    LegacyFrames.clear();
    LegacyFrameDelays.clear();
}

void QS_BaseSpriteProp::WriteBlock(IOF_WriteContext& context) {
    // Only the newest form is written: pictures of the oldest one become document
    // links first, or a rewritten scene would lose them.
    ConvertLegacyImages();
    context.WriteBlockHeader("QS_BaseSpriteProp", kVersion);
    QS_ViewObjCtrl::WriteBlock(context);
    context.WriteDword(Count.Get());
    context.WriteDword(Size.Get());
    context.WriteDword(Transparency.Get());
    context.WriteInt(BlendMode.Get());
    context.WriteDword(Color.Get());
    for (float f : {PulseRate, AlphaMin, AlphaMax, SizeMin, SizeMax}) context.WriteFloat(f);
    WriteImageFileLink(context, Image);
    WriteImageFileLink(context, OverlayImage);
    context.WriteDword(ReservedCount);
    context.WriteFloat(ReservedValue);
    context.WriteDword(FrameCount);
    context.WriteFloat(FrameRate);
    context.WriteBool(FrameStrip);
    context.WriteInt(TextureSource);
    context.WriteInt(MirrorX.Get());
    context.WriteInt(MirrorY.Get());
    context.WriteInt(StaticGeometry.Get());
    context.WriteDword(AnimSpeed.Get());
}

// The order must mirror WriteBlock, with the version tests covering older layouts. A version 4
// block, for example, supplies TextureSource but leaves mirroring, StaticGeometry and AnimSpeed as
// they were.
void QS_BaseSpriteProp::Read(IOF_ReadContext& context, unsigned version) {
    const DWORD baseVersion = context.ReadBlockHeader();
    QS_ViewObjCtrl::Read(context, baseVersion);
    Count.Load(context.ReadDword());
    // Before version 3 the view speed was stored here, between the count and the size; skipping it
    // would shift every later field.
    if (version < 3) ViewSpeed.Load(context.ReadDword());
    Size.Load(context.ReadDword());
    Transparency.Set(context.ReadDword());
    BlendMode.Load(context.ReadInt());
    Color.Load(context.ReadDword());
    PulseRate = context.ReadFloat();
    AlphaMin = context.ReadFloat();
    AlphaMax = context.ReadFloat();
    SizeMin = context.ReadFloat();
    SizeMax = context.ReadFloat();
    if (version == 1) {
        context.ReadEmbeddedFileList(LegacyFrames);
        LegacyOverlay = context.ReadEmbeddedFile();
    } else {
        ReadImageFileLink(context, Image);
        ReadImageFileLink(context, OverlayImage);
    }
    ReservedCount = context.ReadDword();
    ReservedValue = context.ReadFloat();
    FrameCount = context.ReadDword();
    FrameRate = context.ReadFloat();
    FrameStrip = context.ReadBool();
    if (version == 1) {
        // In version 1 the frame delays close the block, so nothing more may be read after them.
        context.ReadCounted(sizeof(float), [&] { LegacyFrameDelays.push_back(context.ReadFloat()); });
        return;
    }
    if (version > 3) TextureSource = context.ReadInt();
    if (version > 4) {
        MirrorX.Load(context.ReadInt());
        MirrorY.Load(context.ReadInt());
    }
    if (version > 5) StaticGeometry.Load(context.ReadInt());
    if (version > 6) AnimSpeed.Set(context.ReadDword());
}

QS_ABObj* QS_ParticleSystemCtrl::CreateRenderObj() {
    // Converting before cloning gives the copy the finished links and empties the lists here, so
    // the next object made from this item does not add the same pictures again.
    ConvertLegacyImages();
    return new QS_SpriteArrayObj(static_cast<QS_BaseSpriteProp*>(Clone()));
}
