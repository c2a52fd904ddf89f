// Our reference effect for the plant: "Main" sways the plant's quad in its vertex
// shader, the top most and the foot not at all. "Time" runs the sway, "Frequency" is
// its angular speed, "WMagnitude" the wind's sideways swing and "BMagnitude" a faster
// bob on top of it, both in hundreds of pixels at the top; "color" tints the picture.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
texture Texture;
float Time;
float Frequency;
float WMagnitude;
float BMagnitude;
float4 color = float4(1, 1, 1, 1);

sampler Picture = sampler_state {
    Texture = <Texture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VsOut {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut SwayVS(float4 pos : POSITION, float4 diffuse : COLOR0, float2 uv : TEXCOORD0) {
    VsOut o;
    // v runs from 0 at the top of the picture to 1 at its foot.
    float weight = (1.0 - uv.y) * (1.0 - uv.y);
    float phase = Time * Frequency;
    float swing = sin(phase + pos.y * 0.004) * WMagnitude + sin(phase * 2.7 + pos.x * 0.01) * BMagnitude;
    pos.x += swing * 100.0 * weight;
    o.pos = mul(pos, WorldViewProj);
    o.uv = uv;
    return o;
}

float4 PicturePS(float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(Picture, uv) * color;
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        VertexShader = compile vs_2_0 SwayVS();
        PixelShader = compile ps_2_0 PicturePS();
    }
}
