float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Color < string UIName = "Colour"; > = {1, 0.5, 0.25, 1};
texture Tex;
sampler2D TexSampler = sampler_state { Texture = <Tex>; MinFilter = Linear; AddressU = Clamp; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT VS(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUT o; o.pos = mul(p, WorldViewProj); o.col = c; o.uv = uv; return o;
}
float4 PS(float2 uv : TEXCOORD0, float4 c : COLOR0, float2 vp : VPOS, uniform bool useTex) : COLOR {
  float4 t = useTex ? tex2D(TexSampler, uv) : 1;
  return t * c * Color + vp.x * 0;
}
technique Main { pass P0 { AlphaBlendEnable = true; SrcBlend = SrcAlpha; VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_3_0 PS(true); } }
