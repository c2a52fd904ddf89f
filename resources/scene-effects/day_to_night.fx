// Day turning to night: the picture multiplied by "mul_color", "soft_light_color" laid
// over it in soft light (its alpha says how much), its saturation taken away by
// "Disaturate", and all of it faded in by "Fade".
// Parameters: Background, Mask, Scale, mul_color, soft_light_color, Fade, Disaturate.
// The mask lies over the whole picture: white keeps the day.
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
float4 mul_color = {1, 1, 1, 1};
float4 soft_light_color = {0.5, 0.5, 0.5, 0};
float Fade = 0;
float Disaturate = 0;

float4 DayToNightPS(float2 uv : TEXCOORD0) : COLOR0 {
    float3 day = tex2D(BackgroundSampler, uv).rgb;
    float3 m = day * mul_color.rgb;
    float3 s = soft_light_color.rgb;
    float3 dark = 2.0 * m * s + m * m * (1.0 - 2.0 * s);
    float3 light = 2.0 * m * (1.0 - s) + sqrt(m) * (2.0 * s - 1.0);
    float3 soft = lerp(dark, light, step(0.5, s));
    float3 night = lerp(m, soft, soft_light_color.a);
    float grey = dot(night, float3(0.299, 0.587, 0.114));
    night = lerp(night, float3(grey, grey, grey), Disaturate);
    float amount = Fade * (1.0 - tex2D(MaskSampler, uv).r);
    return float4(saturate(lerp(day, night, amount)), 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 DayToNightPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 DayToNightPS();
    }
}
