// Rotation helpers, random directions (values and number of draws), rounding and noise.
#include <gtest/gtest.h>

#include <cmath>

#include "core/util/math_util.h"
#include "tests/core/model_test_util.h"

namespace {

// D3DXVec3TransformCoord takes p as the row vector (x, y, z, 1), so the matrix's translation
// counts too.
D3DXVECTOR3 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(MatrixRotationAboutPoint, KeepsThePointAndTurnsAroundIt) {
    // The axis has length 2: the turn must depend on its direction alone.
    const D3DXVECTOR3 point(3, 4, 5), axis(0, 0, 2);
    D3DXMATRIX m;
    MatrixRotationAboutPoint(&m, point, axis, 90.0f);
    ExpectNear(Transform(point, m), 3, 4, 5);
    // One unit along x from the point turns to one unit along y (row vectors, D3DX sense).
    ExpectNear(Transform(D3DXVECTOR3(4, 4, 5), m), 3, 5, 5);

    // m still holds the quarter turn, so a call that wrote nothing for a zero angle would fail
    // below.
    MatrixRotationAboutPoint(&m, point, axis, 0.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], identity.m[i][j], 1e-6f);
}

TEST(RandomDirection, XYTurnsTowardsNegativeYWithOneDraw) {
    D3DXVECTOR3 v;
    // Equal bounds fix the angle at 90 degrees whatever is drawn, yet the one draw must still
    // happen.
    EXPECT_EQ(DrawsMade([&] { v = RandomDirectionXY(2.0f, 90.0f, 90.0f); }), 1);
    ExpectNear(v, 0, -2, 0);
    crt_srand(5);
    const float u = RandomFraction();
    // Seeding again with the same number makes the call draw the very fraction that u holds.
    crt_srand(5);
    v = RandomDirectionXY(1.0f, 0.0f, 60.0f);
    const float theta = 60.0f * u * kMathPi / 180.0f;
    ExpectNear(v, std::cos(theta), -std::sin(theta), 0);
}

TEST(RandomDirection, ThreeDTiltsAboutYAndAlwaysDrawsTwice) {
    D3DXVECTOR3 v;
    EXPECT_EQ(DrawsMade([&] { v = RandomDirection3D(1.0f, 30.0f, 30.0f); }), 2);
    ExpectNear(v, std::cos(30.0f * kMathPi / 180.0f), -0.5f, 0);  // a == b: in the plane

    crt_srand(9);
    // The declarators are evaluated from left to right, so u1 is the first draw (the tilt) and u2
    // the second.
    const float u1 = RandomFraction(), u2 = RandomFraction();
    crt_srand(9);
    v = RandomDirection3D(3.0f, 10.0f, 50.0f);
    const float theta = (10.0f + u1 * 40.0f) * kMathPi / 180.0f;
    // The second angle spreads over half the width of the range to either side of 0: 10 to 50
    // degrees gives -20 to 20.
    const float phi = (-20.0f + u2 * 40.0f) * kMathPi / 180.0f;
    ExpectNear(v, 3 * std::cos(theta) * std::cos(phi), -3 * std::sin(theta), -3 * std::cos(theta) * std::sin(phi), 1e-4f);
    EXPECT_NEAR(D3DXVec3Length(&v), 3.0f, 1e-4f);
}

TEST(MatrixRotationBetween, QuarterTurnAndDegenerateCases) {
    D3DXMATRIX m;
    // The matrix turns the second direction onto the first, so the row vector (0, 1, 0) picks the
    // second row, (1, 0, 0).
    MatrixRotationBetween(&m, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0));
    EXPECT_NEAR(m._11, 0, 1e-6f);
    EXPECT_NEAR(m._12, -1, 1e-6f);
    EXPECT_NEAR(m._21, 1, 1e-6f);
    EXPECT_NEAR(m._22, 0, 1e-6f);
    ExpectNear(Transform(D3DXVECTOR3(0, 1, 0), m), 1, 0, 0);  // s x M points along f

    MatrixRotationBetween(&m, D3DXVECTOR3(2, 1, 0), D3DXVECTOR3(-1, 3, 0));
    D3DXVECTOR3 turned = Transform(D3DXVECTOR3(-1, 3, 0), m), f(2, 1, 0);
    // The inputs have different lengths, so only the directions are compared.
    D3DXVec3Normalize(&turned, &turned);
    D3DXVec3Normalize(&f, &f);
    ExpectNear(turned, f.x, f.y, 0);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Opposite, parallel and zero-length directions leave the identity (no half turn).
    const D3DXVECTOR3 pairs[][2] = {{{1, 0, 0}, {-1, 0, 0}}, {{0, 2, 0}, {0, 5, 0}}, {{0, 0, 0}, {1, 0, 0}}};
    // The comparison is exact, and on the first pass m still holds the turn from above, so the
    // identity has to be written.
    for (const auto& p : pairs) {
        MatrixRotationBetween(&m, p[0], p[1]);
        EXPECT_TRUE(m == identity);
    }
}

TEST(RoundToInt, HalvesToEven) {
    // The last pair is too large for an int and must give INT32_MIN, as NaN does below.
    const std::pair<float, int> cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.49f, 0}, {-7.6f, -8}, {1e10f, INT32_MIN}};
    for (const auto& [in, out] : cases) EXPECT_EQ(RoundToInt(in), out) << in;
    EXPECT_EQ(RoundToInt(std::nanf("")), INT32_MIN);
}

TEST(Noise, LatticeValues) {
    EXPECT_NEAR(LatticeNoise(0), -0.2818, 1e-4);
    // The range is half open: 1 may occur, -1 may not, even at both ends of int.
    for (int n : {-100000, -1, 1, 57, 123456789, INT32_MAX, INT32_MIN}) {
        const double v = LatticeNoise(n);
        EXPECT_GT(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_NE(LatticeNoise(1), LatticeNoise(2));
}

TEST(Noise, PerlinNoise1D) {
    // Without octaves the sum is empty, and a negative count is treated the same way.
    EXPECT_EQ(PerlinNoise1D(0, 3.7, 2.0, 0.5), 0.0);
    EXPECT_EQ(PerlinNoise1D(-2, 3.7, 2.0, 0.5), 0.0);
    // x = 0 falls on lattice point 0 whatever the wavelength (17 here).
    EXPECT_DOUBLE_EQ(PerlinNoise1D(1, 0.0, 17.0, 0.5), LatticeNoise(0));
    // Lattice points of the first octave hit N(k) exactly.
    EXPECT_DOUBLE_EQ(PerlinNoise1D(1, 6.0, 2.0, 0.5), LatticeNoise(3));
    // Two octaves: the second at twice the frequency with weight `persistence`.
    EXPECT_NEAR(PerlinNoise1D(2, 2.0, 2.0, 0.5), LatticeNoise(1) + 0.5 * LatticeNoise(2), 1e-7);
    // Continuous for positive x, across lattice points as well.
    for (double x = 0.0; x < 12.0; x += 0.01) {
        EXPECT_NEAR(PerlinNoise1D(4, x, 3.0, 0.6), PerlinNoise1D(4, x + 1e-7, 3.0, 0.6), 1e-4) << x;
    }
}

// Reference value for one lattice point: corners, edges and centre weigh 4/16 + 4/8 + 1/4 = 1
// together. Rows lie 57 apart in the one-dimensional noise.
double Smoothed(int a, int b) {
    auto n = [](int x, int y) { return LatticeNoise(x + 57 * y); };
    return (n(a - 1, b - 1) + n(a + 1, b - 1) + n(a - 1, b + 1) + n(a + 1, b + 1)) / 16 +
           (n(a - 1, b) + n(a + 1, b) + n(a, b - 1) + n(a, b + 1)) / 8 + n(a, b) / 4;
}

TEST(Noise, SmoothNoise2D) {
    for (int i : {0, 3, -4})
        for (int j : {0, 1, 9}) EXPECT_NEAR(SmoothNoise2D(i, j), Smoothed(i, j), 1e-12) << i << "," << j;
    // Halfway between two lattice points both count equally; the whole second coordinate adds no
    // blending of its own.
    EXPECT_NEAR(SmoothNoise2D(2.5, 1.0), 0.5 * (Smoothed(2, 1) + Smoothed(3, 1)), 1e-12);
    for (double x = 0.0; x < 5.0; x += 0.013) {
        EXPECT_NEAR(SmoothNoise2D(x, 2.3), SmoothNoise2D(x + 1e-7, 2.3), 1e-5) << x;
        EXPECT_NEAR(SmoothNoise2D(1.7, x), SmoothNoise2D(1.7, x + 1e-7), 1e-5) << x;
    }
}

TEST(Noise, PerlinNoise2DTakesVFirst) {
    PerlinParams p;
    p.persistence = 0.5;
    p.frequency = 0.25;
    p.octaves = 2;
    p.offset = 3;
    const double u = 4.2, v = 9.6;
    // The frequency doubles per octave but the offset stays unscaled: v = 9.6 gives 5.4 and then
    // 7.8, u = 4.2 gives 4.05 and then 5.1.
    const double expected = SmoothNoise2D(0.25 * v + 3, 0.25 * u + 3) + 0.5 * SmoothNoise2D(0.5 * v + 3, 0.5 * u + 3);
    EXPECT_DOUBLE_EQ(PerlinNoise2D(p, u, v), expected);
    p.octaves = 0;
    EXPECT_EQ(PerlinNoise2D(p, u, v), 0.0);
}

}  // namespace
