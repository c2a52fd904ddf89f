// The picture drawn again, shifted by "offset" (picture fractions; a whole picture
// further wraps round to the same place). "Main" samples the picture itself and
// "MainFX" the copy of the frame; both write where the mask lets them.
// Parameters: Background, Mask, offset, Scale.
// The mask lies over the whole picture: white keeps the shifted copy off.
texture Background;
texture Mask;

float2 offset = {0, 0};
float2 Scale = {1, 1};

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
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

float4 CopyPS(float2 uv : TEXCOORD0) : COLOR0 {
    return float4(tex2D(BackgroundSampler, uv + offset).rgb, 1.0 - tex2D(MaskSampler, uv).r);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 CopyPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 CopyPS();
    }
}
