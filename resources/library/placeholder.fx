// Stand-in effect: draws its texture tinted by its colour. Each effect id of the
// library uses it until its own effect is written.
texture Texture;
texture Background;
texture Mask;
float4 Color = float4(1, 1, 1, 1);
float4x4 WorldViewProj;

sampler TextureSampler = sampler_state { Texture = <Texture>; MinFilter = Linear; MagFilter = Linear; };

struct VsOut {
    float4 pos : POSITION;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

VsOut Vs(float4 pos : POSITION, float4 color : COLOR0, float2 uv : TEXCOORD0) {
    VsOut o;
    o.pos = mul(pos, WorldViewProj);
    o.color = color;
    o.uv = uv;
    return o;
}

float4 Ps(VsOut i) : COLOR0 { return tex2D(TextureSampler, i.uv) * i.color * Color; }

technique Main { pass P0 { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }
technique MainFX { pass P0 { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }
technique Blend_Normal { pass P0 { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }
