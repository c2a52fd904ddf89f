// Separable Gaussian blur of "Texture" over a pre-transformed screen quad: the
// vertical first pass, then horizontal and vertical passes as often as asked.
// TexW and TexH are the working size in pixels.
texture Texture;
float TexW = 512;
float TexH = 512;

sampler Source = sampler_state {
    Texture = <Texture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

// Five taps with linear filtering cover nine texels.
float4 Blur(float2 uv, float2 texel) {
    float4 sum = tex2D(Source, uv) * 0.2270270270;
    sum += tex2D(Source, uv + texel * 1.3846153846) * 0.3162162162;
    sum += tex2D(Source, uv - texel * 1.3846153846) * 0.3162162162;
    sum += tex2D(Source, uv + texel * 3.2307692308) * 0.0702702703;
    sum += tex2D(Source, uv - texel * 3.2307692308) * 0.0702702703;
    return sum;
}

float4 BlurV(float2 uv : TEXCOORD0) : COLOR0 { return Blur(uv, float2(0, 1.0 / TexH)); }
float4 BlurH(float2 uv : TEXCOORD0) : COLOR0 { return Blur(uv, float2(1.0 / TexW, 0)); }

technique GaussianBlurVFirst {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        PixelShader = compile ps_2_0 BlurV();
    }
}
technique GaussianBlurV {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        PixelShader = compile ps_2_0 BlurV();
    }
}
technique GaussianBlurH {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        PixelShader = compile ps_2_0 BlurH();
    }
}
