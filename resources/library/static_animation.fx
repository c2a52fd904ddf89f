// The static animation's built-in effect: its picture's current frame tinted and
// faded by one colour ("Color": red, green, blue, and the timeline's opacity),
// blended normally over the scene.
texture Texture;
float4 Color = float4(1, 1, 1, 1);

sampler Picture = sampler_state {
    Texture = <Texture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 TintPS(float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(Picture, uv) * Color;
}

technique Blend_Normal {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 TintPS();
    }
}
