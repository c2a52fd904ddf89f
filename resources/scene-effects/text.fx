// Our reference text effect. Scenes carry their own text effect; this one goes into
// the scenes we build. The text items draw their picture (Texture1) as one quad whose
// vertices carry the item's colour; the device's transforms place it.
// "CommonVretexColor" lays the picture tinted by the vertex colour (the item sets the
// texture stage to modulate and the destination blend itself).
// "ScrollText" slides the picture through the quad: "Shift" is the item's scroll in
// quad widths (x) or heights (y), running from -1 to 2 over each scroll period, and
// "TextExtent" the text's part of its texture. The text enters at one side, crosses
// the quad and leaves at the other; for a third of each period the quad stays empty.
texture Texture1;
float2 Shift = {0, 0};
float2 TextExtent = {1, 1};

sampler Picture = sampler_state {
    Texture = <Texture1>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

float4 TintedPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Picture, uv) * color; }

float4 ScrollPS(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    float2 p = uv - Shift * TextExtent;
    float inside = step(0, p.x) * step(p.x, TextExtent.x) * step(0, p.y) * step(p.y, TextExtent.y);
    return tex2D(Picture, p) * color * inside;
}

technique CommonVretexColor {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 TintedPS();
    }
}

technique ScrollText {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 ScrollPS();
    }
}
