// The region bent about "Center": each place turned by "Angle" (radians), less the
// farther it lies from the centre, by how much "Bend" says.
// Parameters: Background, Mask, Scale, Center, Angle, Bend.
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
float Angle = 0;
float Bend = 0;

float4 BendPS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float aspect = Scale.x / Scale.y;
    float2 p = (uv - Center) * float2(aspect, 1.0);
    float a = Angle * moving / (1.0 + Bend * length(p) * 4.0);
    float s = sin(a), c = cos(a);
    float2 q = float2(p.x * c - p.y * s, p.x * s + p.y * c);
    return float4(tex2D(BackgroundSampler, q / float2(aspect, 1.0) + Center).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 BendPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 BendPS();
    }
}
