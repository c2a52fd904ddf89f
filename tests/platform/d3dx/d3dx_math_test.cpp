/*
 * Checks the matrix, vector and colour functions against results worked out by hand, so that a
 * slip in convention shows up as a wrong number. The expected values fix row vectors multiplied
 * from the left, translation in the fourth row, left-handed views and clip depth from 0 to 1.
 * Computed floats mostly go through the two tolerance helpers, while exact comparison is kept for
 * results that should carry no rounding. The tests share no state and can run in any order.
 */
#include "platform/d3dx/d3dx_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tolerance is absolute, not relative to the entry. A failure prints one-based indices, so
// m[3][2] is reported as "entry 43", matching the _43 member.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "entry " << r + 1 << c + 1;
}

void ExpectVecNear(const D3DXVECTOR3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(D3dxMath, MultiplyAppliesLeftFactorFirst) {
    D3DXMATRIX s, t, st;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixTranslation(&t, 10, 20, 30);
    D3DXMatrixMultiply(&st, &s, &t);
    D3DXVECTOR3 p(1, 1, 1), out;
    // (1, 1, 1) scales to (2, 3, 4) and then moves to (12, 23, 34). Translating first would give
    // (22, 63, 124).
    D3DXVec3TransformCoord(&out, &p, &st);
    ExpectVecNear(out, 12, 23, 34);
    EXPECT_EQ(st, s * t);
    // Aliased output.
    D3DXMatrixMultiply(&s, &s, &t);
    // The output is also the left factor, so the product must not overwrite entries of s that it
    // still has to read.
    EXPECT_EQ(s, st);
}

TEST(D3dxMath, InverseAndDeterminant) {
    // Scaling (2, 4, 8) then translation (1, 2, 3): the inverse is known in closed form.
    D3DXMATRIX m(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
    D3DXMATRIX inv;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_FLOAT_EQ(det, 64.0f);
    // The last row is the translation undone after scaling: -1/2, -2/4 and -3/8.
    ExpectMatrixNear(inv, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1));

    // A general matrix: product with its inverse is the identity.
    D3DXMATRIX g(1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 1, 1, 1, 2), gi, id;
    ASSERT_NE(D3DXMatrixInverse(&gi, &det, &g), nullptr);
    EXPECT_FLOAT_EQ(det, D3DXMatrixDeterminant(&g));
    D3DXMatrixIdentity(&id);
    ExpectMatrixNear(g * gi, id);
    ExpectMatrixNear(gi * g, id);
    // The hand-computed determinant of g by cofactors along row 2.
    EXPECT_FLOAT_EQ(det, 17.0f);

    // Singular: NULL, output untouched, determinant still reported.
    D3DXMATRIX sing(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1), keep = id;
    EXPECT_EQ(D3DXMatrixInverse(&keep, &det, &sing), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(keep, id);
}

TEST(D3dxMath, Rotations) {
    const float a = D3DX_PI / 2;
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, a);
    D3DXMatrixRotationX(&rx, a);
    D3DXMatrixRotationY(&ry, a);
    D3DXVECTOR3 out, ux(1, 0, 0), uy(0, 1, 0), uz(0, 0, 1);
    D3DXVec3TransformNormal(&out, &ux, &rz);
    ExpectVecNear(out, 0, 1, 0);   // row 1 of RotationZ is (cos, sin)
    D3DXVec3TransformNormal(&out, &uy, &rx);
    ExpectVecNear(out, 0, 0, 1);
    D3DXVec3TransformNormal(&out, &uz, &ry);
    ExpectVecNear(out, 1, 0, 0);

    // Axis rotation normalises the axis and matches the principal rotation.
    D3DXMATRIX raxis;
    // A length of 5 would distort the rotation if the axis were used as given.
    D3DXVECTOR3 zaxis(0, 0, 5);
    D3DXMatrixRotationAxis(&raxis, &zaxis, 0.7f);
    D3DXMatrixRotationZ(&rz, 0.7f);
    ExpectMatrixNear(raxis, rz);
    // 120 degrees about (1, 1, 1) cycles x -> y -> z.
    D3DXVECTOR3 diag(1, 1, 1);
    D3DXMatrixRotationAxis(&raxis, &diag, 2 * D3DX_PI / 3);
    D3DXVec3TransformNormal(&out, &ux, &raxis);
    ExpectVecNear(out, 0, 1, 0);
    D3DXVec3TransformNormal(&out, &uy, &raxis);
    ExpectVecNear(out, 0, 0, 1);
    EXPECT_EQ(raxis._44, 1.0f);
    EXPECT_EQ(raxis._41, 0.0f);
}

TEST(D3dxMath, LookAtPerspectiveOrtho) {
    D3DXMATRIX v, id;
    D3DXVECTOR3 eye(0, 0, -1), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    D3DXMatrixIdentity(&id);
    // The eye looks along +z with y up, so the axes stay as they are and view z is world z + 1.
    id._43 = 1.0f;
    EXPECT_EQ(v, id);

    // Looking down +x from (1, 2, 3): world x becomes view z.
    D3DXVECTOR3 eye2(1, 2, 3), at2(5, 2, 3);
    D3DXMatrixLookAtLH(&v, &eye2, &at2, &up);
    D3DXVECTOR3 p(3, 2, 3), q;
    D3DXVec3TransformCoord(&q, &p, &v);
    ExpectVecNear(q, 0, 0, 2);
    D3DXVECTOR3 side(1, 2, 2);   // -z in world is to the right of +x under left-handed rules
    D3DXVec3TransformCoord(&q, &side, &v);
    ExpectVecNear(q, 1, 0, 0);

    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 2.0f, 1.0f, 11.0f);
    // cot(45°) is 1 for y, halved for x by the aspect ratio of 2. Depth uses 11 / (11 - 1) = 1.1,
    // so z = 1 gives 0 and z = 11 gives (12.1 - 1.1) / 11 = 1.
    ExpectMatrixNear(proj, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0));
    D3DXVECTOR3 nearPt(1, 1, 1), farPt(0, 0, 11);
    D3DXVec3TransformCoord(&q, &nearPt, &proj);
    ExpectVecNear(q, 0.5f, 1, 0);
    D3DXVec3TransformCoord(&q, &farPt, &proj);
    ExpectVecNear(q, 0, 0, 1);

    // Back-buffer pixels to clip space, y downwards.
    D3DXMatrixOrthoOffCenterLH(&proj, 0, 800, 600, 0, -5000, 5000);
    D3DXVECTOR3 tl(0, 0, 0), br(800, 600, 5000);
    D3DXVec3TransformCoord(&q, &tl, &proj);
    // Depth 0 lies midway between -5000 and 5000, hence 0.5.
    ExpectVecNear(q, -1, 1, 0.5f);
    D3DXVec3TransformCoord(&q, &br, &proj);
    ExpectVecNear(q, 1, -1, 1);

    D3DXMatrixOrthoLH(&proj, 4, 2, 1, 3);
    ExpectMatrixNear(proj, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1));
}

TEST(D3dxMath, TransformsOfPointsNormalsAndVec4) {
    D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 5, 6, 7, 0);   // w = z
    D3DXVECTOR3 p(2, 4, 2), out;
    D3DXVec3TransformCoord(&out, &p, &m);
    // The raw result is (7, 10, 9) with w = 2, and TransformCoord divides by that w.
    ExpectVecNear(out, 3.5f, 5, 4.5f);
    D3DXVec3TransformNormal(&out, &p, &m);   // translation and w ignored
    ExpectVecNear(out, 2, 4, 2);
    D3DXVECTOR4 o4;
    D3DXVec3Transform(&o4, &p, &m);
    EXPECT_EQ(o4, D3DXVECTOR4(7, 10, 9, 2));
    D3DXVECTOR4 v4(1, 0, 0, 0), r4;
    D3DXMATRIX rz;
    D3DXMatrixRotationZ(&rz, 40 * D3DX_PI / 180);
    D3DXVec4Transform(&r4, &v4, &rz);
    EXPECT_FLOAT_EQ(r4.x, std::cos(40 * D3DX_PI / 180));
    EXPECT_FLOAT_EQ(r4.y, std::sin(40 * D3DX_PI / 180));
    EXPECT_EQ(r4.w, 0.0f);
}

TEST(D3dxMath, VectorBasics) {
    D3DXVECTOR3 a(3, 0, 4), n;
    EXPECT_FLOAT_EQ(D3DXVec3Length(&a), 5.0f);
    D3DXVec3Normalize(&n, &a);
    ExpectVecNear(n, 0.6f, 0, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    // Dividing by a zero length would give NaN, so the zero vector has to come back as zero.
    D3DXVec3Normalize(&n, &zero);
    EXPECT_EQ(n, zero);
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), c;
    D3DXVec3Cross(&c, &x, &y);
    EXPECT_EQ(c, D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &a), 25.0f);
    D3DXVec3Lerp(&c, &x, &y, 0.25f);
    ExpectVecNear(c, 0.75f, 0.25f, 0);
    D3DXVECTOR2 v2(0, 2), n2;
    D3DXVec2Normalize(&n2, &v2);
    EXPECT_EQ(n2, D3DXVECTOR2(0, 1));
}

TEST(D3dxMath, ColorConversions) {
    D3DXCOLOR c(0xFF804000u);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    EXPECT_FLOAT_EQ(c.r, 128.0f / 255.0f);
    EXPECT_EQ(DWORD(c), 0xFF804000u);
    // Channels clamp to 0..1 before packing: 2 becomes FF, -1 becomes 00, and 0.5 * 255 = 127.5
    // rounds up to 80.
    EXPECT_EQ(DWORD(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
}

}  // namespace
