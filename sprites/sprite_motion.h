// Small helpers the moving sprite items share: the runtime's uniform fraction and
// coin flip, the half extents of a sprite by its picture aspect, the document size,
// and the shear that leans a sprite by an angle.
#pragma once

#include "platform/d3dx/d3dx_math.h"

struct SpriteRecord;

namespace sprite_motion {

// rand() / 32767: a fraction in [0, 1].
float Uniform();
// True when the next rand() value is odd.
bool RandIsOdd();

// HalfWidth and HalfHeight from the half size s0 and the record's picture aspect.
void SetHalfExtents(SpriteRecord& s, float s0);

// The current document's picture size.
float DocWidth();
float DocHeight();

// 1 / tan(degrees): the shear that leans an upright sprite. Angles at which a sprite
// would lie flat have no finite shear; the lean is held at about half a degree there.
float LeanShear(float degrees);

// v transformed by m as a direction (row vector, no translation).
D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& m);

}  // namespace sprite_motion
