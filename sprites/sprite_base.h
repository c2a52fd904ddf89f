// The settings base of every sprite item: how many sprites, how big, which picture and
// frames, colour, transparency, alpha pulsing and an animation clock. The concrete
// constructors move their sprites through InitSprite and UpdateSprite; the run-time
// object (sprite_array_obj.h) owns the records and draws them.
#pragma once

#include <list>
#include <vector>

#include "core/params/compound_param.h"
#include "core/params/scaled_param.h"
#include "core/stream/embedded_file.h"
#include "scene/links/file_link.h"
#include "sprites/view_obj_ctrl.h"

struct SpriteRecord;

class QS_BaseSpriteProp : public QS_ViewObjCtrl {
public:
    static constexpr DWORD kVersion = 7;

    QS_BaseSpriteProp();
    QS_BaseSpriteProp(const QS_BaseSpriteProp& o);

    // "QS_BaseSpriteProp" v7: unlike other blocks, the rectangle block comes first.
    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    PreviewInfo& GetPreviewInfo(PreviewInfo& out) override;

    virtual bool EndsExportRun(int* counter) { return *counter > 10; }
    virtual void InitSprite(SpriteRecord&) {}
    virtual void UpdateSprite(SpriteRecord&) {}
    // (index + 1) modulo FrameCount; 0 without frames.
    virtual int NextFrame(int index);
    virtual unsigned int SpriteCount() { return Count.Get(); }
    // The alpha byte scaled by the item's timeline value.
    virtual DWORD ApplyTimelineAlpha(DWORD argb);

    // The item clock, then the animation clock.
    void AdvanceClocks(float t);
    // Pictures of the oldest block form become links of the current document, once.
    void ConvertLegacyImages();
    // ARGB from the colour and AlphaByte x alpha (the low byte of the truncated product).
    DWORD ComposeColor(float alpha) const;
    unsigned char AlphaByte() const { return Transparency.Result(); }

    MediaParamT<unsigned int> Count{1u};
    MediaParamT<unsigned int> Size{0u};
    UINTSclaleTo<unsigned char> Transparency{-2.55f, 255.0f, 0};
    MediaParamT<int> BlendMode{0};
    SmartCOLORREF Color{0xFFFFFFu};
    float PulseRate = 0.0f;
    float AlphaMin = 0.0f;
    float AlphaMax = 1.0f;
    float SizeMin = 1.0f;
    float SizeMax = 1.0f;
    QS_ImageFileLink Image;
    QS_ImageFileLink OverlayImage;
    unsigned int ReservedCount = 1;
    float ReservedValue = 0.0f;
    unsigned int FrameCount = 1;
    float FrameRate = 0.0f;
    bool FrameStrip = false;
    int TextureSource = 0;
    MediaParamT<int> MirrorX{0};
    MediaParamT<int> MirrorY{0};
    MediaParamT<int> StaticGeometry{0};
    std::vector<float> LegacyFrameDelays;
    std::list<EmbeddedFileRecord> LegacyFrames;
    EmbeddedFileRecord LegacyOverlay;
    MediaSpeedParam AnimSpeed{0.01f, 100u};
    bool ExportFlag = false;
};

// The abstract class between the sprite base and the concrete sprite constructors;
// their run-time object is a sprite array.
class QS_ParticleSystemCtrl : public QS_BaseSpriteProp {
public:
    QS_ParticleSystemCtrl() = default;
    QS_ParticleSystemCtrl(const QS_ParticleSystemCtrl& o) = default;

    QS_ABObj* CreateRenderObj() override;
};
