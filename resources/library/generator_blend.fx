// The generators' blend effect. "BlendMask" and "JoinMask" draw the particle quads
// (Texture1 times the vertex colour) into the generator's off-screen target; the
// composites then lay that target over the scene on the picture quad:
//   "CommonTex"            Texture1 = the target, blended normally;
//   "Blend_ScreenTex"      Texture1 = the frame behind, Texture2 = the target, screen;
//   "Blend_ColorDodgeTex"  Texture1 = the frame behind, Texture2 = the target, colour dodge;
//   "Blend_SumTex"         Texture1 = the target, added.
// The target holds straight (not premultiplied) colour with its coverage in alpha.
texture Texture1;
texture Texture2;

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

float4 ParticlePS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 {
    return tex2D(Sampler1, uv) * c;
}

float4 TargetPS(float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(Sampler1, uv);
}

float4 ScreenPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(Sampler1, uv).rgb;
    float4 s = tex2D(Sampler2, uv);
    float3 screen = 1.0 - (1.0 - b) * (1.0 - s.rgb);
    return float4(lerp(b, screen, s.a), 1.0);
}

float4 ColorDodgePS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 b = tex2D(Sampler1, uv).rgb;
    float4 s = tex2D(Sampler2, uv);
    float3 dodge = saturate(b / max(1.0 - s.rgb, 1.0 / 255.0));
    return float4(lerp(b, dodge, s.a), 1.0);
}

technique BlendMask {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ParticlePS();
    }
}

// Several layers joined into one picture: where they overlap the nearer one wins.
technique JoinMask {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ParticlePS();
    }
}

technique CommonTex {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 TargetPS();
    }
}

technique Blend_ScreenTex {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ScreenPS();
    }
}

technique Blend_ColorDodgeTex {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ColorDodgePS();
    }
}

technique Blend_SumTex {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 TargetPS();
    }
}
