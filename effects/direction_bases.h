// The intermediate effect bases: a strength with a direction of movement, a centre
// point, and a line through the centre with its equations in screen fractions.
#pragma once

#include "effects/fx_constructor.h"

class QS_DirectionBased : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_DirectionBased();
    QS_DirectionBased(const QS_DirectionBased& o);
    ~QS_DirectionBased() override { controls.Clear(); }

    // "QS_DirectionBased" v1: strength raw, angle, then the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context);

    // (1, 0, 0, 0) turned about Z by 360 - angle degrees: (cos a, -sin a, 0, 0).
    void UpdateDirection();

    UINTSclaleTo<float> strength{1.0f, 0.0f, 0};
    MediaParamT<unsigned int> angle{0u};
    D3DXVECTOR4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    MediaControlList<QS_DirectionBased> controls{this, false};

private:
    void ConnectAngleCallback();
};

class QS_CentralBased : public QS_FX_Constructor {
public:
    static constexpr DWORD kVersion = 1;

    QS_CentralBased() = default;
    QS_CentralBased(const QS_CentralBased& o) = default;

    // "QS_CentralBased" v1: the centre, then the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context);
    // Centres an item that has not placed itself yet on the document, then the base's.
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;

    MediaParamT<D3DXVECTOR3> center{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};

protected:
    void WriteCenterAndBase(IOF_WriteContext& context);
    void ReadCenterAndBase(IOF_ReadContext& context);
};

class QS_LineBased : public QS_CentralBased {
public:
    static constexpr DWORD kVersion = 1;

    QS_LineBased() = default;
    QS_LineBased(const QS_LineBased& o) = default;

    // "QS_LineBased" v1: line angle, the centre, then the QS_FX_Constructor block.
    void WriteBlock(IOF_WriteContext& context);
    // Reads the "QS_LineBased" header itself (called after the subclass's own fields).
    void Read(IOF_ReadContext& context);
    void LoadResources(ComPtr<IDirect3DTexture9>* maskHolder) override;

    void UpdateLineVectors();
    // As UpdateLineVectors, but lineT keeps the length of the perpendicular step.
    void UpdateLineVectorsRawT();
    // The common constants, "Center", "Ln", "Lt", "t" and "n". Equations taken against
    // another screen (a slide prepares its items on a unit view) are taken again first.
    void SetLineConstants(QS_ABRender& renderer);

    MediaDirection lineDirection;
    float lineN[3] = {0.0f, 0.0f, 0.0f};
    float lineT[3] = {0.0f, 0.0f, 0.0f};
    // The screen the equations were taken against, and whether lineT kept its length.
    float lineScreen[2] = {0.0f, 0.0f};
    bool lineRawT = false;

private:
    void ComputeLines(bool normaliseT);
};
