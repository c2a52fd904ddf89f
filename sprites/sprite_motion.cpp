/*
 * Supplies the small maths the moving sprite items share: random draws, half extents, document
 * size, lean and the turning of directions.
 */
#include "sprites/sprite_motion.h"

#include <cmath>

#include "platform/win/crt_rand.h"
#include "scene/document/doc_view_info.h"
#include "sprites/sprite_geometry.h"

namespace sprite_motion {

namespace {

constexpr float kMaxShear = 100.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

}  // namespace

float Uniform() { return float(crt_rand()) / 32767.0f; }

bool RandIsOdd() { return (crt_rand() & 1) != 0; }

// Aspect is height over width and the longer side gets s0: for s0 = 40, aspect 0.5 gives 40 by 20
// and aspect 2 gives 20 by 40.
void SetHalfExtents(SpriteRecord& s, float s0) {
    if (s.Aspect < 1.0f) {
        s.HalfWidth = s0;
        s.HalfHeight = s0 * s.Aspect;
    } else {
        s.HalfHeight = s0;
        s.HalfWidth = s0 / s.Aspect;
    }
}

float DocWidth() { return float(GetDocViewInfo().pictureWidth); }
float DocHeight() { return float(GetDocViewInfo().pictureHeight); }

float LeanShear(float degrees) {
    const float a = degrees * kDegrees;
    const float s = std::sin(a), c = std::cos(a);
    if (!std::isfinite(s) || !std::isfinite(c)) return 0.0f;
    // Comparing before dividing also covers a zero sine: 0.3 degrees would give about 191 and is
    // held at 100.
    if (std::fabs(c) >= kMaxShear * std::fabs(s)) return std::copysign(kMaxShear, c * (s < 0.0f ? -1.0f : 1.0f));
    return c / s;
}

D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

}  // namespace sprite_motion
