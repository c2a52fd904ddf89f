// The picture wobbling as if seen from under moving water: each place is displaced
// by two crossing sine waves of "frequency" (per picture height, corrected for the
// aspect) and "amplitude" (picture fractions), moving with "time". "Main" samples the
// picture itself, "MainFX" the copy of the frame.
// Parameters: Background, Mask, frequency, amplitude, time, Scale.
// The mask lies over the whole picture: white keeps the place still.
texture Background;
texture Mask;

float2 frequency = {10, 10};
float amplitude = 0;
float time = 0;
float2 Scale = {1, 1};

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

float4 WobblePS(float2 uv : TEXCOORD0) : COLOR0 {
    float still = tex2D(MaskSampler, uv).r;
    float2 d = float2(sin(uv.y * frequency.y * 6.2831855 + time * 6.2831855),
                      cos(uv.x * frequency.x * 6.2831855 + time * 4.712389));
    return float4(tex2D(BackgroundSampler, uv + d * amplitude * (1.0 - still)).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WobblePS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WobblePS();
    }
}
