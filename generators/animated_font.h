// A line of text set in picture glyphs laid out when the scene was authored: the
// stored origins are the glyphs' top-left corners, one multi-frame picture per glyph.
// The player writes one quad per glyph, scales the block about the centre and plays
// the glyph pictures' frames.
#pragma once

#include <map>
#include <vector>

#include "core/util/kzi_string.h"
#include "generators/generator_kinds.h"
#include "scene/registry/file_link_key.h"

class QS_AnimatedFont : public QS_StaticGenerator {
public:
    static constexpr DWORD kVersion = 1;

    QS_AnimatedFont() = default;
    QS_AnimatedFont(const QS_AnimatedFont&) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_AnimatedFont(*this); }

    void UpdateParticles(float t, QS_ParticlesObj& renderObj) override;
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& renderObj) override;
    void AttachRenderObj(QS_ParticlesObj& renderObj) override;

    void WriteGlyphQuads();
    // Layer 0's transform: the scaling by textScale about the centre.
    void ApplyTextScale();
    // Glyphs that have both a picture and a stored position.
    size_t PlacedGlyphs() const { return std::min(glyphSets.size(), origins.size()); }

    MediaParamT<kzi_string> text;   // kept for the authoring tool
    MediaSpeedParam frameClock{0.01f, 1};
    UINTSclaleTo<float> textScale{0.01f, 0.0f, 0};
    MediaParamT<unsigned int> layoutValue1{0u};
    MediaParamT<unsigned int> layoutValue2{0u};
    MediaParamT<unsigned int> layoutValue3{0u};
    MediaParamT<int> layoutFlag{0};
    std::map<std::int16_t, FileLinkKey> glyphMap;   // kept for the authoring tool
    std::vector<QS_ImageFileLink> glyphImages;
    std::vector<TextureSet> glyphSets;
};
