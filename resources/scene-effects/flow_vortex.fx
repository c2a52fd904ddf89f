// The region flowing endlessly round "Center" on an ellipse: "r_matrix2" turns the
// ellipse's axis onto x, "r_matrix3" back; "ElipsDeform" flattens the ellipse and
// "Amplitude" (negative: the other way round) is the flow per cycle, its place given
// by "Shift" (0..1).
// Parameters: Background, Mask, Scale, Center, r_matrix2, r_matrix3, ElipsDeform,
// Amplitude, Shift. The mask lies over the whole picture: white keeps the place still.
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
float2 Center = {0.5, 0.5};
float4x4 r_matrix2;
float4x4 r_matrix3;
float ElipsDeform = 0;
float Amplitude = 0;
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

float4 FlowVortexPS(float2 uv : TEXCOORD0) : COLOR0 {
    float aspect = Scale.x / Scale.y;
    float2 d = (uv - Center) * float2(aspect, 1.0);
    float2 e = mul(float4(d, 0.0, 0.0), r_matrix2).xy;
    e.y = e.y * (1.0 + ElipsDeform);
    float2 round = float2(-e.y, e.x) / max(length(e), 0.0001);
    float2 back = mul(float4(round, 0.0, 0.0), r_matrix3).xy / float2(aspect, 1.0);
    return Flow(uv, back * Amplitude);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 FlowVortexPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 FlowVortexPS();
    }
}
