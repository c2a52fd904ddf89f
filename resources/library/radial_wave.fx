// Circular waves running out of "center" (or into it, as "time" runs the other way).
// The rings are "bg_scale_factor" times as tall as wide in picture fractions,
// "frequency" radians apart per unit of distance and "amplitude" high.
// Parameters: Background, Mask, Scale, bg_scale_factor, center, frequency, amplitude,
// time. The mask lies over the whole picture: white keeps the place still.
texture Background;
texture Mask;

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Mirror;
    AddressV = Mirror;
};

sampler MaskSampler = sampler_state {
    Texture = <Mask>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 Scale = {1, 1, 1, 1};
float2 bg_scale_factor = {1, 1};
float2 center = {0.5, 0.5};
float frequency = 166.667;
float amplitude = 0;
float time = 0;

float4 RadialWavePS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float2 d = (uv - center) * bg_scale_factor;
    float r = length(d);
    float2 outward = d / max(r, 0.0001);
    float wave = sin(r * frequency - time) * amplitude * moving;
    return float4(tex2D(BackgroundSampler, uv + outward / bg_scale_factor * wave).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 RadialWavePS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 RadialWavePS();
    }
}
