// Parallel waves running across the picture: the phase grows along "direction"
// (picture fractions) times "frequency" and moves with "time"; each place is pushed
// along "direction_n" by "amplitude". "Main" samples the picture itself, "MainFX" the
// copy of the frame.
// Parameters: Background, Mask, direction, direction_n, frequency, amplitude, time, Scale.
// The mask lies over the whole picture: white keeps the place still.
texture Background;
texture Mask;

float2 direction = {-1, 0};
float2 direction_n = {0, 1};
float frequency = 40;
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

float4 WavesPS(float2 uv : TEXCOORD0) : COLOR0 {
    float still = tex2D(MaskSampler, uv).r;
    float w = sin((dot(uv, direction) * frequency + time) * 6.2831855);
    return float4(tex2D(BackgroundSampler, uv + direction_n * w * amplitude * (1.0 - still)).rgb, 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WavesPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WavesPS();
    }
}
