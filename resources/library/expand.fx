// The picture swelling out of "Center" (amplitude.x) or sinking into it (amplitude.y),
// most at the centre and not at all half a picture away.
// Parameters: Background, Mask, Scale, Center, amplitude.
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

float4 Scale = {1, 1, 1, 1};
float2 Center = {0.5, 0.5};
float2 amplitude = {0, 0};

float4 ExpandPS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float aspect = Scale.x / Scale.y;
    float2 d = uv - Center;
    float r = length(float2(d.x * aspect, d.y));
    float reach = saturate(1.0 - r * 2.0);
    reach = reach * reach;
    float k = 1.0 - (amplitude.x - amplitude.y) * reach * moving;
    return float4(tex2D(BackgroundSampler, Center + d * k).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ExpandPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ExpandPS();
    }
}
