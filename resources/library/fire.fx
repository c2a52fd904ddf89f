// A procedural fire. The flame pattern gives the fire its shape; the noise picture,
// sampled three times at different sizes and scrolled by "c11", "c12" and "c13",
// makes it flicker and rise. The heat runs from "ColorK1" (cold) to ColorK1 +
// "ColorK2" (hot); "Density" thickens or thins it and "Brightness" its glow, which is
// added to what is drawn. The grid's texture coordinate has v across the region and
// u down it; the region's document place, for the mask, is its position times
// "bg_scale_factor". "Main" draws the item's grid, "AsEffect" a flame light's mesh.
// Parameters: WorldViewProj, ViewProj, Pattern, Noise, Mask, Background, ColorK1,
// ColorK2, Density, Brightness, bg_scale_factor, c11, c12, c13.
// The mask lies over the whole document: white keeps the fire off.
float4x4 WorldViewProj;
float4x4 ViewProj;
texture Pattern;
texture Noise;
texture Mask;
texture Background;

float3 ColorK1 = {1, 0, 0};
float3 ColorK2 = {0, 1, 0};
float Density = 0;
float Brightness = 0.3;
float2 bg_scale_factor = {0, 0};
float2 c11 = {0, 0};
float2 c12 = {0, 0};
float2 c13 = {0, 0};

sampler PatternSampler = sampler_state {
    Texture = <Pattern>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler NoiseSampler = sampler_state {
    Texture = <Noise>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

sampler MaskSampler = sampler_state {
    Texture = <Mask>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VsOut {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float2 place : TEXCOORD1;
};

VsOut FireVS(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VsOut o;
    o.pos = mul(pos, WorldViewProj);
    o.uv = uv;
    o.place = pos.xy * bg_scale_factor;
    return o;
}

float4 Fire(float2 uv, float2 place) {
    // Across and down the flame; the noise scrolls down the texture, so the fire rises.
    float2 p = float2(uv.y, uv.x);
    float n = (tex2D(NoiseSampler, p + c11.yx).r + tex2D(NoiseSampler, p * 1.7 + c12.yx).r +
               tex2D(NoiseSampler, p * 2.9 + c13.yx).r) / 3.0;
    float4 shape = tex2D(PatternSampler, p);
    float heat = saturate(shape.r * shape.a * (0.4 + n * 1.2) + Density);
    float glow = saturate(heat * Brightness / 0.3) * (1.0 - tex2D(MaskSampler, place).r);
    return float4(saturate(ColorK1 + ColorK2 * heat), glow);
}

float4 FirePS(VsOut i) : COLOR0 { return Fire(i.uv, i.place); }

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 FireVS();
        PixelShader = compile ps_2_0 FirePS();
    }
}

technique AsEffect {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 FireVS();
        PixelShader = compile ps_2_0 FirePS();
    }
}
