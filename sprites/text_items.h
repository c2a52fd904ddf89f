// Text shown as a picture: the authoring side renders the text with its font, and the
// document keeps the picture under the item's TextKey. No font is rasterised here.
// The static text draws the picture as one quad at its centre, the scrolling text
// slides it through that quad, and the text link reports the pointer over it.
#pragma once

#include "core/params/compound_param.h"
#include "core/util/kzi_string.h"
#include "scene/registry/guid_key.h"
#include "sprites/font_data.h"
#include "sprites/shader_sprite_ctrl.h"

class QS_StaticTextConstructor : public QS_StatBaseFXCtrl {
public:
    static constexpr DWORD kVersion = 3;

    // A fresh key, red tint, the item timed in opacity.
    QS_StaticTextConstructor();
    QS_StaticTextConstructor(const QS_StaticTextConstructor& o);

    void Write(IOF_WriteContext& context) override { WriteStaticBlock(context); }
    // Hands a copy of the picture to the document, then writes the block.
    void WriteStaticBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_StaticTextConstructor(*this); }

    void UpdateSprite(SpriteRecord& s) override;
    // The effect and centre as every placed item, then the document's picture.
    void LoadEffect() override;
    bool SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) override;

    MediaParamT<int> TextOptionA{0};
    MediaParamT<int> TextOptionB{0};
    MediaParamT<kzi_string> Text;
    FontMediaParam Font;
    ColorWithAlpha TextColor{0u};
    MediaParamT<unsigned int> TextExtra{0u};
    ComPtr<IDirect3DTexture9> TextTexture;
    GuidKey TextKey;
};

class QS_ScrollingTextConstructor : public QS_StaticTextConstructor {
public:
    static constexpr DWORD kVersion = 2;

    QS_ScrollingTextConstructor() = default;
    QS_ScrollingTextConstructor(const QS_ScrollingTextConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_ScrollingTextConstructor(*this); }

    // The static placement, the scroll step, the derived shift and the text's part of
    // the texture.
    void UpdateSprite(SpriteRecord& s) override;
    bool SetupEffect(QS_ABRender& renderer, ParticleGeomArray& geometry) override;

    // The text's part of its texture, (u, v); the whole texture when the block gave
    // no texture size.
    D3DXVECTOR2 TextExtent() const;
    // g(f) of the fractional part of a scroll position.
    static float ShiftOf(float scroll);

    MediaParamT<unsigned int> ScrollPeriod{0u};
    MediaParamT<int> ScrollDirection{0};   // 0 ScrollX up, 1 down, 2 ScrollY up, 3 down
    float TextureHeight = 0.0f;            // texels
    float TextureWidth = 0.0f;
    float ShiftY = 0.0f, ShiftX = 0.0f;
    float ScrollY = 1.0f / 3.0f, ScrollX = 0.0f;
};

class QS_TextLinkConstructor : public QS_StaticTextConstructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_TextLinkConstructor() = default;
    QS_TextLinkConstructor(const QS_TextLinkConstructor& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_TextLinkConstructor(*this); }

    // Over the text while the item shows: the hand cursor, and 1.
    int MouseMove(int x, int y) override;
    // True while the item is off; otherwise whether the click hit the text, which
    // opens the text when it is a web address.
    bool MouseClick(int x, int y) override;
    // A point of the back buffer against the text's rectangle, edges included.
    bool HitTest(float x, float y) override;

    MediaParamT<unsigned int> LinkValue{0u};
};
