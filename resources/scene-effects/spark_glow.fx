// Our reference effect for generators drawn as cores and glows (fireworks, lightning).
// "BlendMask_Max" draws the quads, Texture1 times the vertex colour, into an off-screen
// target keeping the brightest of overlapping quads; "Main" lays the two targets over
// the frame behind: Texture1 the frame, Texture2 the glows (screened over it),
// Texture3 the cores (added on top).
texture Texture1;
texture Texture2;
texture Texture3;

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

sampler Sampler3 = sampler_state {
    Texture = <Texture3>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 QuadPS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 {
    float4 t = tex2D(Sampler1, uv) * c;
    // Premultiplied so that the brightest quad wins in colour and in coverage alike.
    return float4(t.rgb * t.a, t.a);
}

float4 MainPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 behind = tex2D(Sampler1, uv).rgb;
    float4 glow = tex2D(Sampler2, uv);
    float4 core = tex2D(Sampler3, uv);
    float3 screened = 1.0 - (1.0 - behind) * (1.0 - glow.rgb);
    return float4(saturate(screened + core.rgb), 1.0);
}

technique BlendMask_Max {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        BlendOp = Max;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 QuadPS();
    }
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MainPS();
    }
}
