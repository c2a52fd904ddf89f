// The particle appearance effect. Particles are quads whose vertices carry the
// particle's colour and alpha; the device's transforms place them (no vertex shader).
// "BlendNormal" lays the picture in Texture0, tinted, over the frame; "BlendSum" adds
// it. The glow passes draw over the whole picture with Texture0 holding the blurred
// particles: "DrawGlowNormal" adds the glow, tinted GlowColor and scaled by
// GlowBrightness; "DrawGlowScreen" screens it over Background, the frame behind.
texture Texture0;
texture Background;
float3 GlowColor = {1, 1, 0};
float GlowBrightness = 2;

sampler Picture = sampler_state {
    Texture = <Texture0>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler Behind = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 Tinted(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Picture, uv) * color; }

// The blurred particles' coverage, in the glow's colour.
float3 Glow(float2 uv) { return GlowColor * tex2D(Picture, uv).a * GlowBrightness; }

float4 GlowAdded(float2 uv : TEXCOORD0) : COLOR0 { return float4(Glow(uv), 1); }

float4 GlowScreened(float2 uv : TEXCOORD0) : COLOR0 {
    float3 back = tex2D(Behind, uv).rgb;
    float3 glow = saturate(Glow(uv));
    return float4(1 - (1 - back) * (1 - glow), 1);
}

technique BlendNormal {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 Tinted();
    }
}

technique BlendSum {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 Tinted();
    }
}

technique DrawGlowNormal {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 GlowAdded();
    }
}

technique DrawGlowScreen {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 GlowScreened();
    }
}
