// A flickering light over the whole picture: the picture brightened by "multiplier"
// (0 leaves it, 1 doubles it). "Main" samples the picture itself, "MainFX" the copy
// of the frame.
// Parameters: Background, Mask, multiplier, Scale.
// The mask lies over the whole picture: white keeps the light off.
texture Background;
texture Mask;

float multiplier = 0;
float2 Scale = {1, 1};

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler MaskSampler = sampler_state {
    Texture = <Mask>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 LightPS(float2 uv : TEXCOORD0) : COLOR0 {
    float lit = 1.0 - tex2D(MaskSampler, uv).r;
    return float4(saturate(tex2D(BackgroundSampler, uv).rgb * (1.0 + multiplier * lit)), 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 LightPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 LightPS();
    }
}
