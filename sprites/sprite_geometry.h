// The per-sprite record the sprite constructors fill and move, the record operations
// they share, and the list of records kept at the item's count and turned every frame
// into one textured, coloured quad per sprite.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "core/params/media_controls.h"
#include "scene/render/meshes.h"

class QS_BaseSpriteProp;

struct SpriteRecord {
    D3DXVECTOR3 DirSign{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Velocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Position{100.0f, 100.0f, 0.0f};
    float SizeScale = 1.0f;
    D3DXMATRIX SpinMatrix;
    float V0 = 0.0f, V1 = 1.0f;
    float U0 = 0.0f, U1 = 1.0f;
    float HalfWidth = 0.0f, HalfHeight = 0.0f;
    float Aspect = 1.0f;
    D3DXVECTOR3 AxisX{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 AxisY{0.0f, 1.0f, 0.0f};
    float Alpha = 1.0f;
    float LastTime = 0.0f;
    float Delay = 0.0f;
    std::int32_t EdgeState = -1;
    std::int32_t EdgeReturning = 0;
    float WaitUntil = 0.0f, WaitClock = 0.0f;
    BYTE Waiting = 0;
    DWORD VertexColor = 0xFFFFFFFFu;
    float PulseVelocity = 0.0f;
    // The edge fade of a flow whose Alpha shows something else (rain pulses its drops).
    float EdgeAlpha = 1.0f;

    // The quad's four corners as drawn: bottom-left, top-left, bottom-right, top-right
    // with the default axes (document pixels, y downward).
    void Corners(D3DXVECTOR3 out[4]) const;
};

// Picture aspect, size scale, half extents and texture range of a new record.
void InitSpriteGeometry(SpriteRecord& s, QS_BaseSpriteProp& c);
// Alpha, timers, edge state, pulse direction and colour of a new record.
void InitSpriteAlpha(SpriteRecord& s, QS_BaseSpriteProp& c);
void RestartSprite(SpriteRecord& s);
// Moves Alpha by the pulse and reflects it at AlphaMin and AlphaMax.
void PulseAlpha(SpriteRecord& s, QS_BaseSpriteProp& c, bool reinit);

// Against the item rectangle in the current document; all strict.
bool IsBeyondTop(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool CrossesTop(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool IsBeyondBottom(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool CrossesBottom(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool IsBeyondLeft(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool CrossesLeft(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool IsBeyondRight(const SpriteRecord& s, const QS_BaseSpriteProp& c);
bool CrossesRight(const SpriteRecord& s, const QS_BaseSpriteProp& c);

// A point in back-buffer pixels as a point of the document (picture pixels), through
// where the current document lies on screen and the current screen view's texture
// placement; z is kept. A document shown with no width or height maps to (0, 0).
D3DXVECTOR3 ScreenToScene(float x, float y, float z);

// What a geometry text export collects over its frames.
struct GeometryExport {
    std::string RunList;
    std::string KeyFrames;
    std::int32_t RunIndex = 0;
    std::int32_t RunFrameCount = 0;
};

class ParticleGeomArray : public QS_SpriteArrayT<DX_V::PCT> {
public:
    ParticleGeomArray() = default;
    ParticleGeomArray(const ParticleGeomArray&) = delete;
    ParticleGeomArray& operator=(const ParticleGeomArray&) = delete;
    ~ParticleGeomArray();

    // Sets the constructor and observes its Count; the records are made at once.
    void AttachConstructor(QS_BaseSpriteProp* constructor);
    static void OnSpriteCountChanged(ParticleGeomArray* self, unsigned int n);

    // One quad per record from the records' geometry and colours.
    void FillQuads(QS_BaseSpriteProp& c);
    // The quads the constructor's count asks for, bounded by what one batch can hold.
    unsigned int QuadCount(QS_BaseSpriteProp& c) const;

    void ExportFrame(GeometryExport& e, bool final);
    void AppendFrameText(std::string& text);

    QS_BaseSpriteProp* Constructor = nullptr;
    std::list<std::unique_ptr<SpriteRecord>> Sprites;
    MediaControlList<ParticleGeomArray> Observers{this, false};
    float StripLastSwitch = 0.0f;
    int StripFrame = 0;
    int LastExportState = 0;
};
