// The picture shifted by "Direction" (picture fractions); beyond its edges it is
// mirrored, so that no edge is smeared. "Main" samples the picture itself, "MainFX"
// the copy of the frame.
// Parameters: Background, Mask, Direction, Scale.
// The mask lies over the whole picture: white keeps the place still.
texture Background;
texture Mask;

float2 Direction = {0, 0};
float2 Scale = {1, 1};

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

float4 MovePS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    return float4(tex2D(BackgroundSampler, uv + Direction * moving).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MovePS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MovePS();
    }
}
