/*
 * Grades the region's picture towards night with a multiply colour, a soft-light colour and a loss
 * of saturation. Loading builds the grid that DrawEffect draws, and nothing is computed per frame
 * but the fade, which follows the timeline at drawing time.
 */
#include "effects/day_to_night.h"

#include <cmath>

#include "core/stream/io_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, QS_DayToNight);

QS_DayToNight::QS_DayToNight() = default;

QS_DayToNight::QS_DayToNight(const QS_DayToNight& o)
    : QS_FX_Constructor(o), multiplyColor(o.multiplyColor), softLightColor(o.softLightColor), desaturation(o.desaturation) {
    // These assignments must follow the member copy so that the stored channels have the last
    // word. As this constructor is written by hand, a new member has to be added to it, or Clone
    // would lose its value.
    softLightColor.red = o.softLightColor.red;
    softLightColor.green = o.softLightColor.green;
    softLightColor.blue = o.softLightColor.blue;
    softLightColor.alpha = o.softLightColor.alpha;
}

void QS_DayToNight::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_DayToNight", kVersion);
    context.WriteDword(multiplyColor.Get());
    WriteSmartColorHSB(context, softLightColor);
    context.WriteDword(desaturation.Get());
    QS_FX_Constructor::WriteBlock(context);
}

void QS_DayToNight::Read(IOF_ReadContext& context, unsigned) {
    multiplyColor.Load(context.ReadDword());
    ReadSmartColorHSB(context, softLightColor);
    SetRaw(desaturation, context.ReadDword());
    // This header belongs to the base block, whose layout depends on its own version.
    const DWORD version = context.ReadBlockHeader();
    QS_FX_Constructor::Read(context, version);
}

void QS_DayToNight::LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) {
    QS_FX_Constructor::LoadResources(maskHolder);
    grid.Build(2, 2);
    UpdateGrid();
}

void QS_DayToNight::DrawEffect(QS_ABRender& renderer) {
    ID3DXEffect* e = effect.Get();
    if (!e) return;
    SetCommonConstants(renderer);
    const COLORREF c = multiplyColor.Get();
    const float multiply[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                               float((c >> 16) & 0xFF) / 255.0f, 1.0f};
    SetEffectFloats(e, "mul_color", multiply, 4);
    const float soft[4] = {softLightColor.red, softLightColor.green, softLightColor.blue, softLightColor.alpha};
    SetEffectFloats(e, "soft_light_color", soft, 4);
    // A quarter sine rises fast and levels off: timeline values 0, 0.5 and 1 give 0, about 0.71
    // and 1.
    SetEffectFloat(e, "Fade", std::sin(TimelineValue() * 1.5707964f));
    SetEffectFloat(e, "Disaturate", desaturation.Result());
    DrawRegion(renderer);
}
