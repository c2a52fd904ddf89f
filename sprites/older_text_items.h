// Text items of older scenes, built on the single-quad particle item: the picture the
// authoring side rendered (the appearance's first picture) is drawn by the shared
// library's text effect with an optional shadow, over a second picture beneath it.
// The scrolling kind slides the picture through its quad once per timeline cycle; the
// link reports the pointer over its quad.
#pragma once

#include "core/params/compound_param.h"
#include "core/util/kzi_string.h"
#include "particles/single_particle.h"

// The library resource of the older text effect ("Shadow" and "Main").
constexpr int kOlderTextEffectResource = 198;

// Authoring-side font and text settings: stored and copied, never read at run time.
struct FontSettings {
    MediaParamT<kzi_string> FaceName;
    MediaParamT<unsigned int> FontValueA{0u};
    MediaParamT<int> FontValueB{0};
    MediaParamT<int> FontValueC{0};
    SmartCOLORREF FontColor{0u};
};

struct TextSettings {
    MediaParamT<kzi_string> Text;
    FontSettings Font;
    MediaParamT<int> StyleValueA{0}, StyleValueB{0}, StyleValueC{0};
    SmartCOLORREF StyleColorA{0u};
    MediaParamT<unsigned int> StyleValueD{0u}, StyleValueE{0u};
    MediaParamT<int> StyleValueF{0};
    SmartCOLORREF StyleColorB{0u};
    MediaParamT<unsigned int> StyleValueG{0u};
};

class QS_StaticText : public KZI_StaticObject {
public:
    static constexpr DWORD kVersion = 1;

    QS_StaticText() = default;
    QS_StaticText(const QS_StaticText& o) = default;

    void Write(IOF_WriteContext& context) override { WriteTextBlock(context); }
    void WriteTextBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);
    QS_StaticText* Clone() const override { return new QS_StaticText(*this); }

    // Whatever effect the scene named, the library's text effect draws the item.
    void AttachMech(KZI_ParticleSystemMech* mech) override;
    // The picture beneath, then the shadow and the text.
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;
    virtual void ReloadTextures() { appearance.LoadTextures(); }

    // The text picture's shadow and main passes with the picture shifted by (sx, sy),
    // in texture coordinates.
    void DrawPasses(QS_ABRender& renderer, float sx, float sy);

    TextSettings TextStyle;
    MediaParamT<int> ShadowEnabled{0};
    ColorWithAlpha ShadowColor{0u};
    MediaParamT<unsigned int> ShadowDistance{0u};   // picture pixels
    MediaDirection ShadowDirection{0u};
    ColorWithAlpha ExtraColorA{0u}, ExtraColorB{0u};
    MediaParamT<unsigned int> ExtraValueA{0u}, ExtraValueB{0u};
};

class QS_ScrollingTex : public QS_StaticText {
public:
    static constexpr DWORD kVersion = 1;

    QS_ScrollingTex() = default;
    QS_ScrollingTex(const QS_ScrollingTex& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ScrollingTex* Clone() const override { return new QS_ScrollingTex(*this); }

    // The controller's reset, then the offset at the start of the scroll.
    void Reset() override;
    // The quad's alpha, then the offset moved along the scroll.
    void UpdateParticles(float t) override;
    void DrawParticles(QS_ABRender& renderer, int* backgroundCopies) override;
    // The quad shows the picture at one texel per pixel along the scroll axis.
    void WriteQuad() override;

    MediaParamT<int> ScrollDirection{0};   // 0, 1 along v; 2, 3 along u
    float ScrollOffset = 0.0f;
    float ScrollSpeed = 0.0f;    // texture units per second
    float ScrollExtent = 0.0f;   // the quad's reach along the scroll axis, texture units
};

class QS_TextLink : public QS_StaticText {
public:
    static constexpr DWORD kVersion = 1;

    QS_TextLink() = default;
    QS_TextLink(const QS_TextLink& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_TextLink* Clone() const override { return new QS_TextLink(*this); }

    int MouseMove(int x, int y) override;
    bool MouseClick(int x, int y) override;
    // A back-buffer point against the quad, edges included.
    bool HitTest(int x, int y) const;

    MediaParamT<unsigned int> LinkValue{0u};
};
