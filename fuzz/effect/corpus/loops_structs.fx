static const float K[3] = {0.25, 0.5, 0.25}; int N; samplerCUBE C; sampler3D V;
struct L { float3 Dir; float4 Col; }; L Light; float4x3 Bones[4];
float4 PS(float3 d : TEXCOORD0, float f : VFACE) : COLOR { float4 r = 0; [unroll] for (int i = 0; i < 3; i++) r += K[i] * texCUBE(C, d);
 [loop] for (int j = 0; j < N; j++) { if (r.x > 4) break; r += tex3D(V, d); } return r * Light.Col + mul(float4(d, 1), Bones[1]).xyzz * f; }
