// A tiled pattern over the whole picture. The picture coordinate goes through the
// 2 x 2 "coord_transf" (row vector times matrix), is shifted by "offset" and wraps
// over the pattern; "mix_color" tints it and its alpha fades it. "Main" blends the
// pattern over what is drawn; "MainFX" mixes it with the copy of the frame and
// writes the result opaque.
// Parameters: Pattern, Mask, Background, mix_color, scale, offset, coord_transf, Scale.
// The mask lies over the whole picture: white keeps the pattern off, black lets it
// through. Without a mask the pattern covers everything.
texture Pattern;
texture Mask;
texture Background;

float4 mix_color = {1, 1, 1, 1};
float2 scale = {1, 1};
float2 offset = {0, 0};
float4 coord_transf = {1, 0, 0, 1};
float2 Scale = {1, 1};

sampler PatternSampler = sampler_state {
    Texture = <Pattern>;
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

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

// The factor of half the picture's colour: 0.5 where the pattern is off.
float3 PatternAt(float2 uv) {
    float2 p = float2(uv.x * coord_transf.x + uv.y * coord_transf.z,
                      uv.x * coord_transf.y + uv.y * coord_transf.w) + offset;
    float4 c = tex2D(PatternSampler, p) * mix_color;
    float a = c.a * (1.0 - tex2D(MaskSampler, uv).r);
    return lerp(float3(0.5, 0.5, 0.5), c.rgb, a);
}

float4 MainPS(float2 uv : TEXCOORD0) : COLOR0 { return float4(PatternAt(uv), 1.0); }

float4 MainFXPS(float2 uv : TEXCOORD0) : COLOR0 {
    return float4(saturate(tex2D(BackgroundSampler, uv).rgb * PatternAt(uv) * 2.0), 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = DestColor;
        DestBlend = SrcColor;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MainPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MainFXPS();
    }
}
