// The picture turned about a centre: "offset" moves the centre to the origin,
// "coord_transf" (a 2 x 2 matrix by rows, row vectors) turns it there on the ellipse,
// and "mix_color" tints it and sets how much of it covers the picture.
// Parameters: Background, Mask, Scale, coord_transf, offset, mix_color.
// The mask lies over the whole picture: white keeps the place still.
texture Background;
texture Mask;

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

float4 Scale = {1, 1, 1, 1};
float4 coord_transf = {1, 0, 0, 1};
float2 offset = {-0.5, -0.5};
float4 mix_color = {1, 1, 1, 1};

float4 RotationPS(float2 uv : TEXCOORD0) : COLOR0 {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    // Turned in square units, so that a circle stays round on a wide picture.
    float aspect = Scale.x / Scale.y;
    float2 p = (uv + offset) * float2(aspect, 1.0);
    float2 q = float2(p.x * coord_transf.x + p.y * coord_transf.z, p.x * coord_transf.y + p.y * coord_transf.w);
    float2 source = q / float2(aspect, 1.0) - offset;
    float3 c = tex2D(BackgroundSampler, source).rgb * mix_color.rgb;
    return float4(c, mix_color.a * moving);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 RotationPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 RotationPS();
    }
}
