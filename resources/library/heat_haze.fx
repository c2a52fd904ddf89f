// The flame light's heat haze: the finished frame (the off-screen copy, laid out over
// the picture) drawn again with each place shifted by a bump map that scrolls slowly
// across it, so that the whole slide shimmers as over a fire.
// Parameters: Background (the frame), Bumpmap, stenght (the largest shift, picture
// fractions), Offset (the bump map's scroll), bump_scale (bump-map repeats across and
// down the picture).
// The bump map's red and green read as the shift across and down around their middle
// (0.5); a grey picture shifts along the diagonal, so green is read a little apart.
texture Background;
texture Bumpmap;

float stenght = 0.0025;
float2 Offset = {0, 0};
float2 bump_scale = {0.208, 0.156};

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler BumpSampler = sampler_state {
    Texture = <Bumpmap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

float4 DistortPS(float2 uv : TEXCOORD0) : COLOR0 {
    float2 at = uv * bump_scale + Offset;
    float2 bump = float2(tex2D(BumpSampler, at).r, tex2D(BumpSampler, at + float2(0.37, 0.61)).g);
    return float4(tex2D(BackgroundSampler, uv + (bump - 0.5) * 2.0 * stenght).rgb, 1.0);
}

technique BumpmapDistortLow2 {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 DistortPS();
    }
}
