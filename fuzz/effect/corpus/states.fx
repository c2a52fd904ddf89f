#include "ab.fxh"
#define N 4
struct L { float3 d; float4 c; };
L lights[N];
float4x4 M : WORLD < string UIName = "m"; int UIMin = -1; >;
textureCUBE Env;
sampler S = sampler_state { Texture = <Env>; AddressU = Clamp; MinFilter = Linear; };
float4 PS(float3 d : TEXCOORD0, float2 p : VPOS, uniform bool b) : COLOR { return texCUBE(S, d) * b; }
technique T { pass P { AlphaBlendEnable = TRUE; ColorWriteEnable = RED|GREEN; Texture[0] = <Env>; ColorOp[0] = Modulate;
  VertexShader = NULL; PixelShader = compile ps_2_0 PS(true); } }
