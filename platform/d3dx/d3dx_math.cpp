/*
 * Float vector, matrix and colour arithmetic for D3DX callers, using row vectors: a point
 * multiplies a matrix from the left, translation sits in the fourth row, and in a product the left
 * matrix acts first. The operators and the composed builders rest on D3DXMatrixMultiply, while
 * determinant and inverse share one cofactor pass. Products, transforms, the transpose and the
 * inverse are finished in a local before being stored, so the output may be one of the inputs.
 * Pointers are used unchecked, except the optional determinant. Nothing is kept between calls.
 */
#include "platform/d3dx/d3dx_math.h"

#include <cmath>

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                       float f24, float f31, float f32, float f33, float f34, float f41, float f42,
                       float f43, float f44) {
    _11 = f11; _12 = f12; _13 = f13; _14 = f14;
    _21 = f21; _22 = f22; _23 = f23; _24 = f24;
    _31 = f31; _32 = f32; _33 = f33; _34 = f34;
    _41 = f41; _42 = f42; _43 = f43; _44 = f44;
}

// The product goes back into its own left operand, which works because D3DXMatrixMultiply stores
// its result last; m *= m is fine for the same reason. The effect of mat comes after what the
// matrix already did.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] += mat.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] -= mat.m[r][c];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
    for (auto& row : m)
        for (float& v : row) v *= f;
    return *this;
}

// Divides once and multiplies sixteen times, so a result can differ in the last bit from a true
// division. With f = 0 the reciprocal is infinite, and zero elements turn into NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) {
    float inv = 1.0f / f;
    return *this *= inv;
}

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &mat);
    return out;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const { D3DXMATRIX o = *this; return o += mat; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const { D3DXMATRIX o = *this; return o -= mat; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { D3DXMATRIX o = *this; return o *= f; }
D3DXMATRIX D3DXMATRIX::operator/(float f) const { D3DXMATRIX o = *this; return o /= f; }

// Exact comparison without a tolerance: 0 and -0 are equal, and a matrix holding a NaN is not
// equal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != mat.m[r][c]) return false;
    return true;
}

// Unpacks 0xAARRGGBB into the range 0 to 1. An alpha byte of 0x80 is 128 / 255, about 0.502.
D3DXCOLOR::D3DXCOLOR(DWORD argb) {
    constexpr float f = 1.0f / 255.0f;
    r = f * float((argb >> 16) & 0xFF);
    g = f * float((argb >> 8) & 0xFF);
    b = f * float(argb & 0xFF);
    a = f * float((argb >> 24) & 0xFF);
}

static DWORD ColorChannel(float v) {
    // The range tests come before the cast because converting a negative, NaN or too large float
    // to DWORD is undefined.
    if (!(v > 0.0f)) return 0;   // also NaN
    if (v >= 1.0f) return 0xFF;
    // The cast truncates, so adding a half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. A byte
    // unpacked by the DWORD constructor therefore packs to the same byte again.
    return DWORD(v * 255.0f + 0.5f);
}

D3DXCOLOR::operator DWORD() const {
    return (ColorChannel(a) << 24) | (ColorChannel(r) << 16) | (ColorChannel(g) << 8) | ColorChannel(b);
}

// ---- vectors

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
// Needs no square root, which is enough for comparing lengths, as long as both sides are squared.
float D3DXVec2LengthSq(const D3DXVECTOR2* v) { return v->x * v->x + v->y * v->y; }
float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b) { return a->x * b->x + a->y * b->y; }

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    float len = D3DXVec2Length(v);
    // A zero vector has no direction and stays zero instead of becoming NaN through 0 / 0.
    if (len == 0.0f) {
        *out = {0.0f, 0.0f};
    } else {
        *out = {v->x / len, v->y / len};
    }
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// Perpendicular to both inputs, and swapping them flips the sign: X cross Y is (0, 0, 1), Y cross
// X is (0, 0, -1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->x + b->x, a->y + b->y, a->z + b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = D3DXVECTOR3(v->x * s, v->y * s, v->z * s);
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = D3DXVECTOR3(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y), a->z + s * (b->z - a->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    // Also met by vectors so small that their squares underflow to zero; a NaN component fails the
    // test and carries on into the result.
    if (len == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    } else {
        *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    }
    return out;
}

// Takes the point's w as 1, so the fourth row is added in full. The resulting w is returned
// undivided, as clipping or a later perspective divide needs it.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(m->_11 * v->x + m->_21 * v->y + m->_31 * v->z + m->_41,
                  m->_12 * v->x + m->_22 * v->y + m->_32 * v->z + m->_42,
                  m->_13 * v->x + m->_23 * v->y + m->_33 * v->z + m->_43,
                  m->_14 * v->x + m->_24 * v->y + m->_34 * v->z + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // The w that the matrix gives the point, by which the result is projected back to w = 1. It
    // stays 1 for affine matrices; a point for which it is 0 yields infinities or NaN.
    float w = m->_14 * v->x + m->_24 * v->y + m->_34 * v->z + m->_44;
    D3DXVECTOR3 r((m->_11 * v->x + m->_21 * v->y + m->_31 * v->z + m->_41) / w,
                  (m->_12 * v->x + m->_22 * v->y + m->_32 * v->z + m->_42) / w,
                  (m->_13 * v->x + m->_23 * v->y + m->_33 * v->z + m->_43) / w);
    *out = r;
    return out;
}

// Treats the vector as a direction with w = 0, so the translation row is left out. The length is
// not restored: a matrix that scales by 2 doubles it.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR3 r(m->_11 * v->x + m->_21 * v->y + m->_31 * v->z,
                  m->_12 * v->x + m->_22 * v->y + m->_32 * v->z,
                  m->_13 * v->x + m->_23 * v->y + m->_33 * v->z);
    *out = r;
    return out;
}

float D3DXVec4Length(const D3DXVECTOR4* v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w);
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

// w counts towards the length and is divided too, so this is not a projection to w = 1.
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    float len = D3DXVec4Length(v);
    if (len == 0.0f) {
        *out = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        *out = D3DXVECTOR4(v->x / len, v->y / len, v->z / len, v->w / len);
    }
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(m->_11 * v->x + m->_21 * v->y + m->_31 * v->z + m->_41 * v->w,
                  m->_12 * v->x + m->_22 * v->y + m->_32 * v->z + m->_42 * v->w,
                  m->_13 * v->x + m->_23 * v->y + m->_33 * v->z + m->_43 * v->w,
                  m->_14 * v->x + m->_24 * v->y + m->_34 * v->z + m->_44 * v->w);
    *out = r;
    return out;
}

// ---- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = (r == c) ? 1.0f : 0.0f;
    return out;
}

// Exact test: a product that should be the identity but carries rounding error returns FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m->m[r][c] != ((r == c) ? 1.0f : 0.0f)) return FALSE;
    return TRUE;
}

// Element (i, j) is row i of a times column j of b. Written straight into out, an aliased operand
// would lose elements that later sums still read.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Cofactors of the first row and the 2x2 minors they share, in float.
namespace {
// c holds the adjugate by rows, that is, the cofactors already transposed, so that c divided by
// det is the inverse with no further reordering.
struct Cofactors {
    float c[16];
    float det;
};

Cofactors ComputeCofactors(const D3DXMATRIX* mat) {
    const float* a = &mat->m[0][0];
    Cofactors r{};
    float* inv = r.c;
    // Minors of the lower two rows and of the upper two rows.
    float s0 = a[0] * a[5] - a[4] * a[1];
    // The s values come from rows 0 and 1, the c values from rows 2 and 3. Equal numbers mean
    // equal column pairs: 0 is columns 0 and 1, then 0 and 2, 0 and 3, 1 and 2, 1 and 3, and 5 is
    // columns 2 and 3.
    float s1 = a[0] * a[6] - a[4] * a[2];
    float s2 = a[0] * a[7] - a[4] * a[3];
    float s3 = a[1] * a[6] - a[5] * a[2];
    float s4 = a[1] * a[7] - a[5] * a[3];
    float s5 = a[2] * a[7] - a[6] * a[3];
    float c5 = a[10] * a[15] - a[14] * a[11];
    float c4 = a[9] * a[15] - a[13] * a[11];
    float c3 = a[9] * a[14] - a[13] * a[10];
    float c2 = a[8] * a[15] - a[12] * a[11];
    float c1 = a[8] * a[14] - a[12] * a[10];
    float c0 = a[8] * a[13] - a[12] * a[9];

    // Each entry pairs three elements of one row with minors of the opposite two rows. The signs
    // alternate as on a chessboard, and the index is the position in the inverse, not in the
    // source.
    inv[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
    inv[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
    inv[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
    inv[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
    inv[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
    inv[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
    inv[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
    inv[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
    inv[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
    inv[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
    inv[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
    inv[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
    inv[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
    inv[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
    inv[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
    inv[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
    // Laplace expansion by row pairs: each upper minor meets the lower minor of the two remaining
    // columns, hence s0 with c5 and s5 with c0.
    r.det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    return r;
}
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return ComputeCofactors(m).det; }

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    Cofactors cf = ComputeCofactors(m);
    // Stored before the singular test, so a caller gets the determinant even when null is
    // returned. In that case out keeps its old contents.
    if (determinant) *determinant = cf.det;
    // Only an exact zero or a determinant that overflowed or is NaN is refused; a nearly singular
    // matrix still goes through.
    if (cf.det == 0.0f || !std::isfinite(cf.det)) return nullptr;
    float inv = 1.0f / cf.det;
    D3DXMATRIX r;
    // For a scale by 2 on three axes det is 8 and c[0] is 2 * 2 * 1 = 4, giving 4 / 8 = 0.5.
    for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = cf.c[i] * inv;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    D3DXMatrixIdentity(out);
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

// Angles are in radians. A positive one turns +Y towards +Z: at a quarter turn (0, 1, 0) picks up
// the second row, (0, c, s), and becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
    return out;
}

// The minus sign sits above the diagonal here, unlike in the X and Z rotations, because a positive
// angle turns +Z towards +X.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    // The formula below holds for a unit axis, so any length is accepted. A zero axis stays zero
    // and leaves cos(angle) on the diagonal, which is a scale and not a rotation.
    D3DXVec3Normalize(&v, axis);
    float s = std::sin(angle), c = std::cos(angle);
    float t = 1.0f - c;
    D3DXMatrixIdentity(out);
    // Rodrigues' formula laid out for row vectors. With the axis (0, 0, 1) it reduces to
    // D3DXMatrixRotationZ: _12 is s, _21 is -s, and _33 is t + c = 1.
    out->_11 = t * v.x * v.x + c;
    out->_12 = t * v.x * v.y + s * v.z;
    out->_13 = t * v.x * v.z - s * v.y;
    out->_21 = t * v.y * v.x - s * v.z;
    out->_22 = t * v.y * v.y + c;
    out->_23 = t * v.y * v.z + s * v.x;
    out->_31 = t * v.z * v.x + s * v.y;
    out->_32 = t * v.z * v.y - s * v.x;
    out->_33 = t * v.z * v.z + c;
    return out;
}

// Roll about Z first, then pitch about X, then yaw about Y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMatrixMultiply(out, &z, &x);
    // out is both operand and target here, relying on D3DXMatrixMultiply's local copy.
    D3DXMatrixMultiply(out, out, &y);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 zaxis, xaxis, yaxis, dir = *at - *eye;
    D3DXVec3Normalize(&zaxis, &dir);
    D3DXVECTOR3 side;
    // The order of the cross products makes the basis left-handed. An up vector parallel to the
    // view direction gives a zero side, and with it zero x and y axes, as does eye equal to at.
    D3DXVec3Cross(&side, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &side);
    // Needs no normalizing, since zaxis and xaxis are already perpendicular unit vectors. The axes
    // become the columns of the matrix and the last row moves the eye to the origin: from (0, 0,
    // -5) looking at the origin, _43 is 5, the origin's depth in view space.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f,
                      xaxis.y, yaxis.y, zaxis.y, 0.0f,
                      xaxis.z, yaxis.z, zaxis.z, 0.0f,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    // fovy is the full vertical angle in radians; 90 degrees gives a scale of 1. aspect is width
    // over height and narrows x only.
    float ys = 1.0f / std::tan(fovy / 2.0f);
    // In the matrix below, _34 = 1 copies view depth into w, and dividing by it maps zn to 0 and
    // zf to 1. With zn = 1 and zf = 101, depth 101 gives (1.01 * 101 - 1.01) / 101 = 1. zn and zf
    // must differ, and zn = 0 would put every depth at 1.
    float xs = ys / aspect;
    *out = D3DXMATRIX(xs, 0.0f, 0.0f, 0.0f,
                      0.0f, ys, 0.0f, 0.0f,
                      0.0f, 0.0f, zf / (zf - zn), 1.0f,
                      0.0f, 0.0f, -zn * zf / (zf - zn), 0.0f);
    return out;
}

// Centred on the view axis, with w left at 1, so depth is linear: for zn = 1 and zf = 5, z = 5
// gives 5 / 4 - 1 / 4 = 1. w and h must not be 0, nor zn equal zf.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    D3DXMatrixIdentity(out);
    out->_11 = 2.0f / w;
    out->_22 = 2.0f / h;
    out->_33 = 1.0f / (zf - zn);
    out->_43 = zn / (zn - zf);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf) {
    D3DXMatrixIdentity(out);
    out->_11 = 2.0f / (r - l);
    out->_22 = 2.0f / (t - b);
    out->_33 = 1.0f / (zf - zn);
    // Shifts the middle of the box to 0: with l = 0 and r = 800, x = 400 gives 400 * 0.0025 - 1 =
    // 0. Passing b larger than t is allowed and makes y run downwards, as in pixel coordinates.
    out->_41 = (l + r) / (l - r);
    out->_42 = (t + b) / (b - t);
    out->_43 = zn / (zn - zf);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf) {
    D3DXMatrixOrthoOffCenterLH(out, l, r, b, t, zn, zf);
    // Only the depth scale changes sign, since the view looks along -Z: z = -zn still maps to 0
    // and z = -zf to 1 with the same _43. This must follow the call, which writes the whole
    // matrix.
    out->_33 = 1.0f / (zn - zf);
    return out;
}
