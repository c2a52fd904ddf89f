// A moving water surface over the picture. The bump picture, tiled by "Scale" and
// drifting by "Direction2", is turned by the rotating 2 x 2 "BampTrans"; a long wave
// along "Direction1" moving with "Time" lifts it. The slope displaces the picture by
// the surface factor (P1.x + 1), lights it along the half vector "Vhalf", darkens the
// slopes turned away by "Shadows" and tints it with "Color"; "P2".y bends the light.
// "Main" samples the picture itself, "MainFX" the copy of the frame.
// Parameters: Background, Mask, BumpMap, BampTrans, P1, P2, Time, Direction1,
// Direction2, Shadows, Vhalf, Color, Scale.
// The mask lies over the whole picture: white keeps the water off.
texture Background;
texture Mask;
texture BumpMap;

float4 BampTrans = {0.02, 0, 0, 0.02};
float3 P1 = {-0.998, -1, -0.998};
float3 P2 = {1, 1.03267, 1};
float Time = 0;
float2 Direction1 = {-34.8, -29.2};
float2 Direction2 = {-0.0038, -0.0032};
float Shadows = 0;
float3 Vhalf = {0.447214, 0.894427, 0};
float3 Color = {1, 1, 1};
float2 Scale = {1, 1};

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Mirror;
    AddressV = Mirror;
};

sampler BumpSampler = sampler_state {
    Texture = <BumpMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

sampler MaskSampler = sampler_state {
    Texture = <Mask>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 WaterPS(float2 uv : TEXCOORD0) : COLOR0 {
    float water = 1.0 - tex2D(MaskSampler, uv).r;
    float2 b = tex2D(BumpSampler, uv * Scale + Direction2 * Time).rg * 2.0 - 1.0;
    float2 slope = float2(dot(b, BampTrans.xy), dot(b, BampTrans.zw));
    slope += float2(0.01, 0.01) * sin(dot(uv, Direction1) + Time);
    slope *= water;
    float3 n = normalize(float3(slope, 1.0));
    float light = pow(saturate(dot(n, normalize(Vhalf))), 8.0) * saturate(P2.y - 1.0) * 4.0;
    float shade = 1.0 - Shadows * saturate(-(slope.x + slope.y) * 20.0);
    float3 c = tex2D(BackgroundSampler, uv + slope * (P1.x + 1.0) * 10.0).rgb;
    c = lerp(c, c * Color * shade + light, water);
    return float4(saturate(c), 1.0);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WaterPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WaterPS();
    }
}
