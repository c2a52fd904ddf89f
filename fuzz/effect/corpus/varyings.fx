float4x4 P; struct V { float4 pos : POSITION; float4 a : TEXCOORD1; float4 b : TEXCOORD0; };
V VS(float4 p : POSITION) { V o; o.pos = mul(p, P); o.a = float4(0, 1, 0, 1); o.b = float4(1, 0, 0, 1); return o; }
float4 PS(float2 b : TEXCOORD0, float3 a : TEXCOORD1) : COLOR { return float4(b.x, a.y, 0.5, 1); }
