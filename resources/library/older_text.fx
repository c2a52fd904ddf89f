// The older text items' effect. Their quad carries the text picture (Texture) with the
// item's colour and alpha in its vertices; the device's transforms place it (no vertex
// shader). "Shift" moves the picture within the quad, in texture coordinates: the
// picture is read at uv - Shift, and nothing shows where that falls off the texture.
// "Shadow" lays the picture's shape in Color (alpha scaled by Color's); "Main" lays the
// picture itself, tinted by the vertex colour.
texture Texture;
float4 Color = {0, 0, 0, 0.5};
float2 Shift = {0, 0};

sampler Picture = sampler_state {
    Texture = <Texture>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

// The picture at the shifted place, transparent off its edges.
float4 Shifted(float2 uv) {
    float2 p = uv - Shift;
    float inside = step(0, p.x) * step(p.x, 1) * step(0, p.y) * step(p.y, 1);
    return tex2D(Picture, p) * inside;
}

float4 ShadowPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return float4(Color.rgb, Shifted(uv).a * Color.a * color.a);
}

float4 MainPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return Shifted(uv) * color; }

technique Shadow {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ShadowPS();
    }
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
