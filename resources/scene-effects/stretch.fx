// The picture stretched away from a line (or, with a negative "amplitude", squeezed
// towards it): "Ln" is the line's unit normal and offset in picture fractions.
// Parameters: Background, Mask, Scale, Center, Ln, Lt, t, n, amplitude.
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
float3 Ln = {0, 1, -0.5};
float3 Lt = {1, 0, -0.5};
float2 t = {0, -1};
float2 n = {1, 0};
float amplitude = 0;

float4 StretchPS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float across = dot(Ln.xy, uv) + Ln.z;
    float2 source = uv - Ln.xy * across * amplitude * moving;
    return float4(tex2D(BackgroundSampler, source).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 StretchPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 StretchPS();
    }
}
