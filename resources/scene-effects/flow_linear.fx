// The region flowing endlessly along "Direction" (picture fractions per cycle), the
// cycle's place given by "Shift" (0..1).
// Parameters: Background, Mask, Scale, Direction, Shift.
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
float2 Direction = {0, 0};
float Shift = 0;

// Two samples half a cycle apart, each faded out while it jumps back, so that the flow
// never ends.
float4 Flow(float2 uv, float2 step) {
    float moving = 1.0 - tex2D(MaskSampler, uv).r;
    float second = frac(Shift + 0.5);
    float3 a = tex2D(BackgroundSampler, uv - step * Shift * moving).rgb;
    float3 b = tex2D(BackgroundSampler, uv - step * second * moving).rgb;
    return float4(lerp(a, b, abs(Shift * 2.0 - 1.0)), 1.0);
}

float4 FlowLinearPS(float2 uv : TEXCOORD0) : COLOR0 { return Flow(uv, Direction); }

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 FlowLinearPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 FlowLinearPS();
    }
}
