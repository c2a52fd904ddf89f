// Shared geometry, random-direction and value-noise helpers. Random directions draw
// from the C runtime generator (crt_rand) and the number of draws per call is fixed:
// seeded effects repeat their patterns only when it is.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// pi in single precision, as the angle conversions here use it.
constexpr float kMathPi = 3.1415927f;

// crt_rand() / 32767: 0..1, both ends included (one draw).
float RandomFraction();

// Rotation by `degrees` about `axis` through `point`.
D3DXMATRIX* MatrixRotationAboutPoint(D3DXMATRIX* out, const D3DXVECTOR3& point, const D3DXVECTOR3& axis, float degrees);

// (length cos t, -length sin t, 0) for t uniform in [a, b] degrees (one draw).
D3DXVECTOR3 RandomDirectionXY(float length, float a, float b);
// The XY direction, then tilted about Y by phi uniform in [-(b-a)/2, (b-a)/2]
// degrees (two draws, Z first, even when a == b).
D3DXVECTOR3 RandomDirection3D(float length, float a, float b);

// The Z rotation that turns `second` into `first` (s x M points along f for XY
// directions). Parallel, opposite or zero-length directions give the identity.
D3DXMATRIX* MatrixRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3& first, const D3DXVECTOR3& second);

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4). Values outside the 32-bit
// range (and NaN) give INT32_MIN, as the processor's conversion does.
std::int32_t RoundToInt(float f);

// Settings of PerlinNoise2D.
struct PerlinParams {
    double persistence = 0.0;  // amplitude factor from one octave to the next
    double frequency = 0.0;    // of the first octave
    double amplitude = 0.0;    // applied by the user of the noise, not by the noise
    std::int32_t octaves = 0;
    std::int32_t offset = 0;   // added to both coordinates after scaling
};

// The lattice value of n: 1 - hash(n) / 2^30, in (-1, 1]; 32-bit wrapping arithmetic.
double LatticeNoise(std::int32_t n);
// Octave sum of cosine-interpolated lattice noise at 2^i x / wavelength.
double PerlinNoise1D(int octaves, double x, double wavelength, double persistence);
// One octave of smoothed 2D value noise (lattice point (a, b) is N(a + 57 b)).
double SmoothNoise2D(double x, double y);
// Octave sum of SmoothNoise2D(f v + offset, f u + offset): note v comes first.
double PerlinNoise2D(const PerlinParams& params, double u, double v);
