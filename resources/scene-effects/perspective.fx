// The picture tilted about a line as if it turned in depth: across the line ("Ln", a
// unit normal and offset in picture fractions) it is foreshortened by "amplitude"
// (0 flat, towards -1 edge-on), and along the line ("n") it widens on one side and
// narrows on the other by "p_amplitude".
// Parameters: Background, Mask, Scale, Center, Ln, Lt, t, n, amplitude, p_amplitude.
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
float p_amplitude = 0;

float4 PerspectivePS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float across = dot(Ln.xy, uv) + Ln.z;
    float along = dot(uv - Center, n);
    float k = max(1.0 + amplitude * moving, 0.05);
    float spread = 1.0 + p_amplitude * across * 0.01 * moving;
    float2 foot = uv - Ln.xy * across - n * along;
    float2 source = foot + Ln.xy * (across / k) + n * (along / max(spread, 0.05));
    return float4(tex2D(BackgroundSampler, source).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 PerspectivePS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 PerspectivePS();
    }
}
