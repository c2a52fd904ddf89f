// Our reference effect for generators that choose no technique and set their picture
// on texture stage 0 themselves (smoke, the animated font): the first technique draws
// the stage's picture times the vertex colour, blended normally.
sampler StagePicture : register(s0);

float4 PicturePS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 {
    return tex2D(StagePicture, uv) * c;
}

technique Picture {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 PicturePS();
    }
}
