// Falling water over a region grid whose texture coordinates are the document
// fractions of its vertices. "Noise" redraws the picture behind the region shifted
// by a moving noise picture; "ColorWaves" lays one coloured, streaked layer of water
// over it, drawn once per layer with that layer's shift and opacity.
// Parameters: Mask, Background, NoiseMap, noise_shift, bump_scale, noise_amplitude,
// base_color, treshold, shift, transluency.
// The mask lies over the whole document: white holds the water back, black lets it
// fall, grey between softens its edges. Without a mask the whole region falls.
texture Mask;
texture Background;
texture NoiseMap;

float2 noise_shift = {0, 0};
float2 bump_scale = {1, 1};
float noise_amplitude = 0;
float3 base_color = {1, 1, 1};
float treshold = 1;
float2 shift = {0, 0};
float transluency = 0;

sampler NoiseSampler = sampler_state {
    Texture = <NoiseMap>;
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

// How much water falls at a document place: an absent mask samples as black.
float WaterAt(float2 uv) {
    return 1.0 - tex2D(MaskSampler, uv).r;
}

sampler BackgroundSampler = sampler_state {
    Texture = <Background>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 NoisePS(float2 uv : TEXCOORD0) : COLOR0 {
    float2 n = tex2D(NoiseSampler, uv * bump_scale + noise_shift).rg - 0.5;
    return float4(tex2D(BackgroundSampler, uv + n * noise_amplitude * 2.0 * WaterAt(uv)).rgb, 1.0);
}

// Streaks of water, made here rather than sampled (the noise picture is bound only
// while the noise pass runs): bands across the fall, broken up along it, moved by the
// layer's shift and cut at the threshold.
float4 WavesPS(float2 uv : TEXCOORD0) : COLOR0 {
    float2 p = (uv + shift) * bump_scale;
    float across = sin(p.x * 37.0 + sin(p.x * 11.0) * 3.0) * 0.5 + 0.5;
    float along = sin(p.y * 19.0 + sin(p.x * 23.0) * 2.0) * 0.5 + 0.5;
    float n = across * 0.6 + along * 0.4;
    float a = saturate(n * 2.0 - treshold);
    return float4(saturate(base_color * (0.8 + n * 0.2)), a * transluency * WaterAt(uv));
}

technique Noise {
    pass P0 {
        AlphaBlendEnable = false;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 NoisePS();
    }
}

technique ColorWaves {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 WavesPS();
    }
}
