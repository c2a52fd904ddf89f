// The region shimmering as over hot air: offset by the bump map ("Bumpmap", red and
// green around one half), tiled by "bump_scale", scrolled by "Offset", by "stenght".
// Parameters: Background, Mask, Scale, Bumpmap, stenght, Offset, bump_scale.
// The mask lies over the whole picture: white keeps the place still.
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
texture Bumpmap;

sampler BumpSampler = sampler_state {
    Texture = <Bumpmap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

float4 Scale = {1, 1, 1, 1};
float stenght = 0;
float2 Offset = {0, 0};
float2 bump_scale = {1, 1};

float4 HeatPS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float2 bump = tex2D(BumpSampler, uv * bump_scale + Offset).rg - 0.5;
    return float4(tex2D(BackgroundSampler, uv + bump * stenght * moving).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 HeatPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 HeatPS();
    }
}
