// The ribbon appearance effect of the line effects. The techniques of the particle
// appearance, for ribbons drawn like particles (quads carrying the ribbon's colour
// and alpha, placed by the device's transforms), and "BlendMultiplay" for the
// multiply blend: the ribbon has been drawn into an off-screen surface (Texture0),
// which is laid over the picture behind the line (Background) as a full-picture quad.
// Where the surface is transparent the picture shows unchanged; where the ribbon lies
// the picture is multiplied by the ribbon's colour, as much as its alpha covers.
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

// Ribbons repeat their picture along their length (v) and span it once across (u).
sampler Strip = sampler_state {
    Texture = <Texture0>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Wrap;
};

sampler Behind = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 Tinted(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Strip, uv) * color; }

// The blurred particles' coverage, in the glow's colour.
float3 Glow(float2 uv) { return GlowColor * tex2D(Picture, uv).a * GlowBrightness; }

float4 GlowAdded(float2 uv : TEXCOORD0) : COLOR0 { return float4(Glow(uv), 1); }

float4 Multiplied(float2 uv : TEXCOORD0) : COLOR0 {
    float4 ribbon = tex2D(Picture, uv);
    float3 back = tex2D(Behind, uv).rgb;
    return float4(back * lerp(float3(1, 1, 1), ribbon.rgb, ribbon.a), 1);
}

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

technique BlendMultiplay {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 Multiplied();
    }
}
