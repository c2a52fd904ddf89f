// A colour laid over the whole picture in one of five ways, with the strength in
// the alpha of "BlendColor". "Blend_Normal" blends the colour over what is drawn;
// the others combine it with "Background", the copy of the frame, and write opaque:
// screen, colour dodge, linear dodge (added, faded by the strength) and sum (the
// colour times the strength added).
// Parameters: Background, Mask, BlendColor.
// The mask lies over the whole picture: white keeps the colour off.
texture Background;
texture Mask;

float4 BlendColor = {1, 1, 1, 0};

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

float Strength(float2 uv) { return BlendColor.a * (1.0 - tex2D(MaskSampler, uv).r); }

float4 NormalPS(float2 uv : TEXCOORD0) : COLOR0 { return float4(BlendColor.rgb, Strength(uv)); }

float4 ScreenPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(BackgroundSampler, uv).rgb;
    float3 s = 1.0 - (1.0 - b) * (1.0 - BlendColor.rgb);
    return float4(lerp(b, s, Strength(uv)), 1.0);
}

float4 ColorDodgePS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(BackgroundSampler, uv).rgb;
    float3 d = saturate(b / max(1.0 - BlendColor.rgb, 0.004));
    return float4(lerp(b, d, Strength(uv)), 1.0);
}

float4 LinearDodgePS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(BackgroundSampler, uv).rgb;
    return float4(lerp(b, saturate(b + BlendColor.rgb), Strength(uv)), 1.0);
}

float4 SumPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(BackgroundSampler, uv).rgb;
    return float4(saturate(b + BlendColor.rgb * Strength(uv)), 1.0);
}

technique Blend_Normal {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 NormalPS();
    }
}

technique Blend_Screen {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ScreenPS();
    }
}

technique Blend_ColorDodge {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ColorDodgePS();
    }
}

technique Linear_Dodge {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 LinearDodgePS();
    }
}

technique Blend_Sum {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 SumPS();
    }
}
