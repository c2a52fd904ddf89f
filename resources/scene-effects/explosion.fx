// Our reference explosion. Scenes carry their own explosion effect; this one goes
// into the scenes we build. Technique "Main" draws the explosion's sprite quad: a
// ball of heat, highest at the middle and broken up at its rim by two noise samples
// that cross-fade over each second, coloured from color2 (cool) to color1 (hot) and
// shaded by the gradient picture along the heat. It flashes white while it grows
// (phase_1st) and cools while it fades out (phase_3rd).
// Parameters: GradientTex, NoiseTex, color1, color2, noise_shift, noise_params, time,
// phase_3rd, phase_1st.
texture GradientTex;
texture NoiseTex;

float3 color1 = {1, 1, 1};
float3 color2 = {0, 0, 0};
float4 noise_shift = {0, 0, 0, 0};    // offsets of this second and of the next
float3 noise_params = {0.79, 0.15, 0.42};   // noise scale, rim softness, rim roughness
float2 time = {0, 1};                 // fraction of the second, and 1 minus it
float2 phase_3rd = {0, 1};
float phase_1st = 0;

sampler GradientSampler = sampler_state {
    Texture = <GradientTex>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler NoiseSampler = sampler_state {
    Texture = <NoiseTex>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Wrap;
    AddressV = Wrap;
};

float4 MainPS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 {
    float r = length(uv * 2.0 - 1.0);
    float2 p = uv * (1.0 + noise_params.x * 2.0);
    float n = lerp(tex2D(NoiseSampler, p + noise_shift.xy).r, tex2D(NoiseSampler, p + noise_shift.zw).r, time.x);
    // Hottest at the middle, cooling towards the quad's edge, where the noise frays it.
    float heat = saturate((1.0 - r) * 1.6 / (1.0 + noise_params.y) + (n - 0.5) * noise_params.z * 2.0);
    heat *= phase_3rd.y;
    float3 shade = tex2D(GradientSampler, float2(heat, 0.5)).rgb;
    float3 colour = lerp(color2, color1, heat) * shade;
    colour = lerp(colour, float3(1, 1, 1), saturate(phase_1st - 1.0) * heat);
    return float4(colour * c.rgb, saturate(heat * 2.5) * c.a);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 MainPS();
    }
}
