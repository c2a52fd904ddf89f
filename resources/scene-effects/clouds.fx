// Clouds drifting over the region: the cloud picture ("Background"), seen receding to
// a horizon ("PX_Transform", "PY_TransformH", "PY_TransformZ", "tex_shift"), tiled by
// "Scale" and moved by "Velocity". Where it is brighter than "Threshold" allows it
// covers the picture, thickened by "Density", in colours from "ColorK1" (thin) to
// "ColorK2" (thick). The grid's texture coordinate runs over the region;
// "mask_tex_shift" (x scale, x offset, y scale, y offset) turns it into the document
// place of the mask.
// Parameters: Background, Mask, Scale, Threshold, Density, ColorK1, ColorK2, Velocity,
// mask_tex_shift, PX_Transform, PY_TransformH, PY_TransformZ, tex_shift.
// The mask lies over the whole document: white keeps the clouds off.
texture Background;
texture Mask;

sampler CloudSampler = sampler_state {
    Texture = <Background>;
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

float4 Scale = {1, 1, 1, 1};
float Threshold = 1;
float Density = 0;
float3 ColorK1 = {1, 1, 1};
float3 ColorK2 = {1, 1, 1};
float2 Velocity = {0, 0};
float4 mask_tex_shift = {1, 0, 1, 0};
float PX_Transform = 0;
float PY_TransformH = 1;
float PY_TransformZ = 0;
float4 tex_shift = {1, 1, 0, 0};

float4 CloudPS(float2 uv : TEXCOORD0) : COLOR0 {
    float2 t = uv * tex_shift.xy + float2(tex_shift.z, tex_shift.w);
    // Towards the horizon (the top) the layer lies farther away: z grows from 1 at the
    // bottom to the perspective's P at the top, and the clouds shrink by it.
    float z = 1.0 / max(1.0 - PX_Transform * saturate(1.0 - t.y), 0.05);
    float2 c = float2((t.x - 0.5) * z, (1.0 - t.y) * z * PY_TransformH + PY_TransformZ);
    c = c * Scale.xy * 0.25 + Velocity;
    float n = tex2D(CloudSampler, c).r;
    float cover = saturate((n - 1.0 + Threshold * 0.5) * 3.0 + Density);
    float2 place = float2(uv.x * mask_tex_shift.x + mask_tex_shift.y, uv.y * mask_tex_shift.z + mask_tex_shift.w);
    float open = 1.0 - tex2D(MaskSampler, place).r;
    return float4(lerp(ColorK1, ColorK2, cover), cover * open);
}

technique Main {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 CloudPS();
    }
}

technique MainFX {
    pass P0 {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        ZEnable = false;
        CullMode = None;
        PixelShader = compile ps_2_0 CloudPS();
    }
}
