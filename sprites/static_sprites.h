// Sprite items whose sprites stay in place: the static object, centred on an anchor
// with a fixed rotation and hit-tested on its bounding box; the discharge, a static
// object whose frame strip jumps to a random other frame; the flower, a static object
// swaying about its foot; and grass, blades planted along the bottom of the item
// rectangle, each swaying with its own phase.
#pragma once

#include "sprites/sprite_base.h"

class QS_StatObjConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 2;

    QS_StatObjConstructor() { D3DXMatrixIdentity(&SpinRotation); }
    QS_StatObjConstructor(const QS_StatObjConstructor& o)
        : QS_ParticleSystemCtrl(o), PlaceRect(o.PlaceRect), SpinAngle(o.SpinAngle), SpinRotation(o.SpinRotation) {}

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_StatObjConstructor" v2: place rectangle with the anchor, angle, sprite block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_StatObjConstructor(*this); }

    ViewQuad GetPixelRect() override;
    bool HitTest(float x, float y) override { return PlaceRect.ContainsPoint(x, y); }
    bool EndsExportRun(int*) override { return false; }
    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord&) override {}
    // An item not read from a scene anchors at the middle of the document once.
    QS_ABObj* CreateRenderObj() override;

    // Anchor in document pixels (the rectangle's two further values).
    MediaParamTB<int>& AnchorX() { return PlaceRect.extraA; }
    MediaParamTB<int>& AnchorY() { return PlaceRect.extraB; }

    // The bounding box of the last set-up sprite, in document pixels.
    MediaRectangle PlaceRect;
    // Degrees counter-clockwise on screen.
    MediaParamT<unsigned int> SpinAngle{0u};
    D3DXMATRIX SpinRotation;
};

class QS_DischargeConstructor : public QS_StatObjConstructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_DischargeConstructor() = default;
    QS_DischargeConstructor(const QS_DischargeConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_DischargeConstructor(*this); }

    // A random frame other than index; 0 with fewer than two frames.
    int NextFrame(int index) override;
};

class QS_FlowerConstructor : public QS_StatObjConstructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_FlowerConstructor() { timing.timeMode.Load(2); }
    QS_FlowerConstructor(const QS_FlowerConstructor& o) : QS_StatObjConstructor(o), SwayAmplitude(o.SwayAmplitude) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_FlowerConstructor(*this); }

    void UpdateSprite(SpriteRecord& s) override;
    // The timeline's value fades the flower only in time mode 1.
    DWORD ApplyTimelineAlpha(DWORD argb) override;

    // Degrees.
    float SwayAmplitude = 1.5f;
};

class QS_GrassConstructor : public QS_ParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_GrassConstructor() { timing.timeMode.Load(2); }
    QS_GrassConstructor(const QS_GrassConstructor& o) : QS_ParticleSystemCtrl(o), SwayAmplitude(o.SwayAmplitude) {}

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_GrassConstructor(*this); }

    void InitSprite(SpriteRecord& s) override;
    void UpdateSprite(SpriteRecord& s) override;
    DWORD ApplyTimelineAlpha(DWORD argb) override;

    // Degrees.
    float SwayAmplitude = 3.0f;
};
