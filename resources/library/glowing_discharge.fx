// The glowing discharge: bolt segments drawn into the glow target, the glow laid over
// the picture behind in the glow colour, and the segments drawn on top.
// "Blend_Max": a segment's glow into the target, the brightest glow kept where
//   segments overlap. The glow is a soft band along the middle of the segment's picture
//   half, thinning out in the end bands; it needs no texture.
// "Blend_Normal", "Blend_Screen": Texture1 the frame behind, Texture2 the glow target;
//   the glow in BlendColor.rgb by BlendColor.a, mixed in or laid on as a screen.
// "Common": the segments with their picture (Texture1) and vertex colour, added on.
texture Texture1;
texture Texture2;
float4 BlendColor = {1, 1, 1, 1};

sampler Sampler1 = sampler_state {
    Texture = <Texture1>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler Sampler2 = sampler_state {
    Texture = <Texture2>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 GlowPS(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR0 {
    // 0 on the middle line of either half of the picture, 1 at the half's edges.
    float across = abs(frac(uv.y * 2.0) - 0.5) * 2.0;
    float band = saturate(1.0 - across);
    float ends = saturate(min(uv.x, 1.0 - uv.x) / 0.195);
    float g = band * band * ends * colour.a;
    return float4(g, g, g, g);
}

float GlowAt(float2 uv) {
    float4 glow = tex2D(Sampler2, uv);
    return saturate(max(glow.a, glow.r) * BlendColor.a);
}

float4 NormalPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 behind = tex2D(Sampler1, uv).rgb;
    return float4(lerp(behind, BlendColor.rgb, GlowAt(uv)), 1.0);
}

float4 ScreenPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 behind = tex2D(Sampler1, uv).rgb;
    float3 glow = BlendColor.rgb * GlowAt(uv);
    return float4(1.0 - (1.0 - behind) * (1.0 - glow), 1.0);
}

float4 SpritePS(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR0 {
    return tex2D(Sampler1, uv) * colour;
}

technique Blend_Max {
    pass P0 {
        AlphaBlendEnable = true;
        BlendOp = Max;
        SrcBlend = One;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 GlowPS();
    }
}

technique Blend_Normal {
    pass P0 {
        AlphaBlendEnable = false;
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

technique Common {
    pass P0 {
        AlphaBlendEnable = true;
        BlendOp = Add;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 SpritePS();
    }
}
