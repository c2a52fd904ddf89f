/*
 * Supplies random directions, rotation matrices, rounding and repeatable noise. The direction
 * helpers draw random numbers, so their results depend on the draws made before, while the noise
 * functions hash lattice coordinates and give the same result for the same input. Both octave sums
 * rest on LatticeNoise, whose integer arithmetic has to wrap.
 */
#include "core/util/math_util.h"

#include <cmath>

#include "platform/win/crt_rand.h"

namespace {

// Truncation toward zero with the processor's answer for values that do not fit.
std::int32_t TruncateDouble(double d) {
    // Both limits are exclusive: -2147483648.5 still truncates to a value that fits. NaN fails the
    // comparisons and ends as INT32_MIN.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<std::int32_t>(d);
    return INT32_MIN;
}

// Goes through unsigned because signed overflow is undefined; the neighbour of INT32_MAX becomes
// INT32_MIN.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Folds two coordinates into one seed, so (57, 0) and (0, 1) share the same value.
double Lattice2D(std::int32_t a, std::int32_t b) { return LatticeNoise(WrapAdd(a, WrapMul(57, b))); }

double Smoothed(std::int32_t a, std::int32_t b) {
    const std::int32_t a0 = WrapAdd(a, -1), a1 = WrapAdd(a, 1);
    const std::int32_t b0 = WrapAdd(b, -1), b1 = WrapAdd(b, 1);
    const double corners = Lattice2D(a0, b0) + Lattice2D(a1, b0) + Lattice2D(a0, b1) + Lattice2D(a1, b1);
    const double sides = Lattice2D(a0, b) + Lattice2D(a1, b) + Lattice2D(a, b0) + Lattice2D(a, b1);
    // The weights add up to 1 (4/16 + 4/8 + 1/4), so smoothing keeps the noise within its range.
    return corners * 0.0625 + sides * 0.125 + Lattice2D(a, b) * 0.25;
}

// Eases from 0 to 1 with a flat slope at both ends; 0.25 gives 0.15625. Blend(t) and Blend(1 - t)
// add up to 1, so SmoothNoise2D needs no normalising.
double Blend(double t) { return 3.0 * t * t - 2.0 * t * t * t; }

}  // namespace

float RandomFraction() { return static_cast<float>(crt_rand()) / 32767.0f; }

D3DXMATRIX* MatrixRotationAboutPoint(D3DXMATRIX* out, const D3DXVECTOR3& point, const D3DXVECTOR3& axis, float degrees) {
    D3DXMATRIX a, r, b, ar;
    D3DXMatrixTranslation(&a, -point.x, -point.y, -point.z);
    D3DXMatrixTranslation(&b, point.x, point.y, point.z);
    D3DXMatrixRotationAxis(&r, &axis, degrees * 2.0f * kMathPi / 360.0f);
    // Vectors are rows here, so the leftmost matrix acts first: move the point to the origin,
    // rotate, move back. Another order would no longer leave the point fixed.
    D3DXMatrixMultiply(&ar, &a, &r);
    D3DXMatrixMultiply(out, &ar, &b);
    return out;
}

namespace {
D3DXVECTOR3 RotatedXAxis(float length, float theta) {
    D3DXMATRIX rz;
    // The angle is negated, so a positive theta turns from +x towards -y: length 2 at 90 degrees
    // gives (0, -2, 0).
    D3DXMatrixRotationZ(&rz, -theta * kMathPi / 180.0f);
    const D3DXVECTOR3 x(length, 0.0f, 0.0f);
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, &x, &rz);
    return v;
}
}  // namespace

D3DXVECTOR3 RandomDirectionXY(float length, float a, float b) {
    const float theta = a + RandomFraction() * (b - a);
    return RotatedXAxis(length, theta);
}

D3DXVECTOR3 RandomDirection3D(float length, float a, float b) {
    const float r = b - a;
    const float theta = a + RandomFraction() * r;
    const D3DXVECTOR3 v = RotatedXAxis(length, theta);
    // The second angle spreads evenly around 0 with the same width: for 30 to 90 degrees, theta
    // lies in that range and phi between -30 and 30.
    const float phi = -r / 2.0f + RandomFraction() * r;
    D3DXMATRIX ry;
    D3DXMatrixRotationY(&ry, phi * kMathPi / 180.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &ry);
    return out;
}

D3DXMATRIX* MatrixRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3& first, const D3DXVECTOR3& second) {
    D3DXMatrixIdentity(out);
    D3DXVECTOR3 f, s, c;
    D3DXVec3Normalize(&f, &first);
    D3DXVec3Normalize(&s, &second);
    D3DXVec3Cross(&c, &f, &s);
    const float l = D3DXVec3Length(&c);
    // Without a cross product, as for equal directions or a zero vector, the identity set above is
    // the result.
    if (!(l > 0.0f)) return out;
    const float sine = c.z < 0.0f ? -l : l;
    const float cosine = D3DXVec3Dot(&f, &s);
    out->_11 = cosine;
    out->_12 = -sine;
    out->_21 = sine;
    out->_22 = cosine;
    return out;
}

std::int32_t RoundToInt(float f) {
    // NaN fails this test as well. INT32_MIN itself may fail it too, since the .5 is lost in
    // float, but the answer is the same.
    if (!(f > -2147483648.5f && f < 2147483648.0f)) return INT32_MIN;
    const long r = std::lrintf(f);
    if (r < INT32_MIN || r > INT32_MAX) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

// Masking to 31 bits puts h in 0..2147483647, so the result lies above -1 and reaches at most 1.
// Unsigned arithmetic makes the overflow well defined.
double LatticeNoise(std::int32_t n) {
    const std::uint32_t u = static_cast<std::uint32_t>(n);
    const std::uint32_t m = u ^ (u << 13);
    const std::uint32_t h = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return 1.0 - static_cast<double>(h) / 1073741824.0;
}

double PerlinNoise1D(int octaves, double x, double wavelength, double persistence) {
    double sum = 0.0;
    for (int i = 0; i < octaves; ++i) {
        const double t = std::ldexp(1.0, i) * x / wavelength;
        const std::int32_t k = TruncateDouble(t);
        const double f = t - k;
        // A cosine ramp between two lattice points. With x = 3 and wavelength 4, octave 1 gives t
        // = 1.5, so points 1 and 2 weigh 0.5 each.
        const double w = (1.0 - std::cos(f * 3.1415927)) * 0.5;
        const std::int32_t k1 = WrapAdd(k, 1);
        sum += std::pow(persistence, i) * (LatticeNoise(k) * (1.0 - w) + LatticeNoise(k1) * w);
    }
    return sum;
}

double SmoothNoise2D(double x, double y) {
    const std::int32_t i = TruncateDouble(x), j = TruncateDouble(y);
    const double fx = x - i, fy = y - j;
    const std::int32_t i1 = WrapAdd(i, 1), j1 = WrapAdd(j, 1);
    return Blend(1.0 - fy) * (Blend(1.0 - fx) * Smoothed(i, j) + Blend(fx) * Smoothed(i1, j)) +
           Blend(fy) * (Blend(1.0 - fx) * Smoothed(i, j1) + Blend(fx) * Smoothed(i1, j1));
}

double PerlinNoise2D(const PerlinParams& params, double u, double v) {
    double frequency = params.frequency, amplitude = 1.0, sum = 0.0;
    const double offset = params.offset;
    for (std::int32_t i = 0; i < params.octaves; ++i) {
        // v goes in as the first coordinate and u as the second. The offset is added after
        // scaling, so it shifts each octave by the same lattice distance.
        sum += amplitude * SmoothNoise2D(frequency * v + offset, frequency * u + offset);
        amplitude *= params.persistence;
        frequency *= 2.0;
    }
    return sum;
}
