// Sprite items that set up their own effect every frame before their quads are drawn
// with it, and the variant placed at a fixed centre with a picture size.
#pragma once

#include "sprites/fx_sprite_base.h"

class ParticleGeomArray;

class QS_BaseFXCtrl : public QS_FXParticleSystemCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_BaseFXCtrl() = default;
    QS_BaseFXCtrl(const QS_BaseFXCtrl& o) = default;

    // Sets technique and parameters; false when it has drawn for itself.
    virtual bool SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) = 0;
    // A shader sprite object; no conversion of old pictures.
    QS_ABObj* CreateRenderObj() override;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_BaseFXCtrl" v1 (no fields), then the effect block.
    void WriteBlock(IOF_WriteContext& context);
    // Its own header and the effect block's header are read here.
    void Read(IOF_ReadContext& context);
};

class QS_StatBaseFXCtrl : public QS_BaseFXCtrl {
public:
    static constexpr DWORD kVersion = 2;

    // At the middle of the current document.
    QS_StatBaseFXCtrl();
    QS_StatBaseFXCtrl(const QS_StatBaseFXCtrl& o) = default;

    // An item not read from a scene moves to the middle of the document once.
    void LoadEffect() override;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    // "QS_StatBaseFXCtrl" v2: centre, pixel sizes, then the QS_BaseFXCtrl block.
    void WriteBlock(IOF_WriteContext& context);
    // Its header is read here.
    void Read(IOF_ReadContext& context);

    MediaParamT<D3DXVECTOR3> Center{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<unsigned int> PixelHeight{0u};
    MediaParamT<unsigned int> PixelWidth{0u};
};
