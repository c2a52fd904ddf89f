// Endless flows of the picture in the effect's region: shifted by an amount that
// cycles with the phase, along a straight direction, radially about a centre, or
// about a centre on an ellipse.
#pragma once

#include "effects/direction_bases.h"

// The fraction of the phase in turns, in [0, 1): the flows' "Shift".
float FlowShift(float phase);

class QS_QuillfinLinear : public QS_DirectionBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_QuillfinLinear();
    QS_QuillfinLinear(const QS_QuillfinLinear& o) = default;

    // Its own header, then the whole "QS_DirectionBased" block.
    void Write(IOF_WriteContext& context) override;
    // Reads the "QS_DirectionBased" header that follows, then that body.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_QuillfinLinear(*this); }

    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The common constants, "Direction" (times the strength), "Shift", then the region.
    void DrawEffect(QS_ABRender& renderer) override;
};

class QS_QuillfinRadial : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 2;

    QS_QuillfinRadial();
    QS_QuillfinRadial(const QS_QuillfinRadial& o) = default;

    void Write(IOF_WriteContext& context) override;
    // Blocks below version 2 have no axis: the flow runs along y.
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_QuillfinRadial(*this); }

    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The common constants, "Center", "Amplitude", "Shift", then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 0};
    MediaParamT<int> amplitudeAxis{0};
};

class QS_QuillfinVortical : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_QuillfinVortical();
    QS_QuillfinVortical(const QS_QuillfinVortical& o) = default;

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj_Constructor* Clone() const override { return new QS_QuillfinVortical(*this); }

    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;
    // The common constants, "Center", "r_matrix2", "r_matrix3", "ElipsDeform",
    // "Amplitude", "Shift", then the region.
    void DrawEffect(QS_ABRender& renderer) override;

    UINTSclaleTo<float> ellipseDeform{0.001f, 0.0f, 0};
    MediaParamT<unsigned int> ellipseAngle{0u};
    MediaParamT<int> reverse{0};
    UINTSclaleTo<float> amplitude{0.005f, 0.0f, 0};
};
