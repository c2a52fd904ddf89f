// Compound settings: corners, rectangles, directions and sectors, colours.
#pragma once

#include <vector>

#include "core/params/media_controls.h"
#include "core/params/media_param.h"
#include "core/params/scaled_param.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/win/guid.h"
#include "platform/win/types.h"

class IOF_ReadContext;
class IOF_WriteContext;

// Four corners (no undo); corner edits notify nobody.
class MediaQuad : public MediaParam {
public:
    MediaQuad() = default;
    MediaQuad(const MediaQuad& o) : MediaParam() {
        for (int i = 0; i < 4; ++i) corners[i].Load(o.corners[i].Get());
    }
    MediaQuad& operator=(const MediaQuad& o) {
        for (int i = 0; i < 4; ++i) corners[i].Load(o.corners[i].Get());
        return *this;
    }

    // The w x h rectangle centred on c: (-,-), (-,+), (+,-), (+,+) at c's depth.
    void SetCentered(float w, float h, const D3DXVECTOR3& c);

    MediaParamTB<D3DXVECTOR3> corners[4];
};
// Twelve floats, corner 1 to 4, x y z each (48 bytes), loaded in place.
void ReadMediaQuad(IOF_ReadContext& context, MediaQuad& quad);
void WriteMediaQuad(IOF_WriteContext& context, const MediaQuad& quad);

// The view matrix of the current render context, which the scene runtime owns and
// installs here when it starts (StartSceneRuntime, scene/loader/scene_runtime.h);
// without a source the view is the identity.
using CurrentViewMatrixSource = bool (*)(D3DXMATRIX* view);
void SetCurrentViewMatrixSource(CurrentViewMatrixSource source);

// Four edges in picture pixels and two further values stored with them.
class MediaRectangle : public MediaParam {
public:
    MediaRectangle() : left(0), right(0), top(0), bottom(0), extraA(0), extraB(0) {}
    MediaRectangle(const MediaRectangle& o)
        : MediaParam(), left(o.left), right(o.right), top(o.top), bottom(o.bottom), extraA(o.extraA), extraB(o.extraB) {}

    // Screen point mapped into the picture by the inverse of the current view; edges included.
    bool ContainsPoint(float x, float y) const;
    bool ContainsPoint(float x, float y, const D3DXMATRIX& view) const;

    MediaParamT<int> left, right, top, bottom;
    MediaParamTB<int> extraA, extraB;
};
// left, right, top, bottom, extraA, extraB: six int32 (24 bytes), loaded in place.
void ReadMediaRectangle(IOF_ReadContext& context, MediaRectangle& rect);
void WriteMediaRectangle(IOF_WriteContext& context, const MediaRectangle& rect);

// An angle in degrees with its unit direction and perpendicular, kept current on
// every change of the angle (a reader that loads the angle leaves them as they were).
class MediaDirection : public MediaParamT<unsigned int> {
public:
    MediaDirection() : MediaParamT<unsigned int>(0u), callback_(this, &MediaDirection::UpdateVectors, this) {}
    explicit MediaDirection(unsigned int degrees)
        : MediaParamT<unsigned int>(degrees), callback_(this, &MediaDirection::UpdateVectors, this) {
        UpdateVectors();
    }
    MediaDirection(const MediaDirection& o)
        : MediaParamT<unsigned int>(o), callback_(this, &MediaDirection::UpdateVectors, this) {
        UpdateVectors();
    }
    MediaDirection& operator=(const MediaDirection& o) {
        Assign(o.Get());
        UpdateVectors();
        return *this;
    }

    // direction = (cos a, sin a, 0, 0), perpendicular = (-sin a, cos a, 0, 0).
    void UpdateVectors();

    const D3DXVECTOR4& Direction() const { return direction_; }
    const D3DXVECTOR4& Perpendicular() const { return perpendicular_; }

private:
    D3DXVECTOR4 direction_{1.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 perpendicular_{0.0f, 1.0f, 0.0f, 0.0f};
    SmartCalbackCtrl<MediaDirection> callback_;
};

// A direction with a spread in degrees.
class MediaSector : public MediaDirection {
public:
    MediaSector() : spread(0u) {}
    MediaSector(const MediaSector& o) = default;

    // (1,0,0) rotated about Z by 360 - (direction + u) degrees, u uniform in
    // [-spread, +spread] (one draw): (cos(d + u), -sin(d + u), 0).
    D3DXVECTOR3 RandomDirection() const;

    MediaParamT<unsigned int> spread;
};

// A Windows colour 0x00BBGGRR.
class SmartCOLORREF : public MediaParamT<COLORREF> {
public:
    SmartCOLORREF() : MediaParamT<COLORREF>(0u) {}
    explicit SmartCOLORREF(COLORREF c) : MediaParamT<COLORREF>(c) {}
};

// Colour and transparency; alpha = 255 - 2.55 x percent.
class ColorWithAlpha {
public:
    ColorWithAlpha() : color(0xFFFFFFu), transparency(-2.55f, 255.0f, 0) {}
    explicit ColorWithAlpha(COLORREF c) : color(c), transparency(-2.55f, 255.0f, 0) {}
    ColorWithAlpha(const ColorWithAlpha&) = default;
    ColorWithAlpha& operator=(const ColorWithAlpha&) = default;

    unsigned char Alpha() const { return transparency.Result(); }

    SmartCOLORREF color;
    UINTSclaleTo<unsigned char> transparency;
};
// The colour word (loaded in place) and the raw transparency (set, so alpha follows).
void ReadColorWithAlpha(IOF_ReadContext& context, ColorWithAlpha& c);
void WriteColorWithAlpha(IOF_WriteContext& context, const ColorWithAlpha& c);

// An undoable list value.
template <class T>
class KZI_SmartVector : public MediaParamT<std::vector<T>> {
public:
    KZI_SmartVector() = default;
};

// Particle colour settings.
class ColorListSettings {
public:
    ColorListSettings();

    MediaParamT<int> colorMode;       // 0 first colour, 1 blend of the first two, else pick along the list
    MediaParamT<int> randomFraction;  // flag
    KZI_SmartVector<COLORREF> colors;
    UINTSclaleTo<unsigned char> transparency;
};
// Sub-version (ignored), count and colours (loaded; the list is emptied first), mode,
// flag (loaded), transparency (set).
void ReadColorListSettings(IOF_ReadContext& context, ColorListSettings& settings);
void WriteColorListSettings(IOF_WriteContext& context, const ColorListSettings& settings);

// A colour given as hue (degrees), saturation and brightness (percent), with its RGB.
class SmartColorHSB : public MediaControl {
public:
    SmartColorHSB();
    SmartColorHSB(const SmartColorHSB& o);
    ~SmartColorHSB() override;

    void OnChanged(MediaControl* source) override;
    // Assigns the three values (baselines moved, nobody notified), then recomputes.
    void SetHSB(unsigned int h, unsigned int s, unsigned int b);

    MediaParamT<unsigned int> hue, saturation, brightness;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
};
// hue, saturation, brightness (u32) then red, green, blue, alpha (f32), all loaded:
// a read colour keeps its stored RGB.
void ReadSmartColorHSB(IOF_ReadContext& context, SmartColorHSB& c);
void WriteSmartColorHSB(IOF_WriteContext& context, const SmartColorHSB& c);

// The GUID parameter (master identity of dependent timelines).
using MediaParamGuid = MediaParamT<GUID>;
