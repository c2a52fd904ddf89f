// Drifting clouds over the effect's region: a cloud picture of the effect's own seen
// in perspective, thresholded, coloured with two colours and moved along the
// effect's direction as the phase advances.
#pragma once

#include "effects/direction_bases.h"
#include "scene/resources/resource_types.h"

// The perspective of the cloud layer: how strongly it recedes, where its horizon lies
// and how far it is shifted.
class CloudProjection {
public:
    CloudProjection() = default;
    CloudProjection(const CloudProjection& o) = default;

    // Fields 9 to 14 of the cloud block.
    void Write(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context);
    // "PX_Transform", "PY_TransformH", "PY_TransformZ" and "tex_shift".
    void SetConstants(ID3DXEffect* effect) const;

    UINTSclaleTo<float> perspective{0.02f, 1.0f, 0};
    UINTSclaleTo<float> horizon{0.25f, 0.0f, 0};
    UINTSclaleTo<float> shift{0.01f, 0.0f, 0};
    MediaParamT<int> flip{0};
    // Stored and copied; nothing draws them.
    UINTSclaleTo<float> reserved1{0.1f, 1.0f, 0};
    UINTSclaleTo<float> reserved2{0.01f, 0.0f, 0};
};

class QS_CloudFX : public QS_DirectionBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_CloudFX();
    QS_CloudFX(const QS_CloudFX& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_CloudFX(*this); }

    // The cloud picture's frames, the base's effect and mask, then the 2 x 2 grid.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The grid in the region's own texture coordinates, and where the region lies in
    // the document ("mask_tex_shift").
    void UpdateGrid() override;
    // The cloud picture as "Background", its constants and the projection, then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    SmartCOLORREF color1;
    SmartCOLORREF color2;
    QS_ImageFileLink picture;
    QS_ImageFileLink picture2;   // stored and copied; nothing loads it
    UINTSclaleTo<float> threshold{0.02f, 1.0f, 0};
    UINTSclaleTo<float> density{0.02f, 0.0f, 0};
    CloudProjection projection;
    TextureSet pictureFrames;
    float maskTexShift[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
