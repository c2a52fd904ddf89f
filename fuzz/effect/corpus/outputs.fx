void VS(float4 p : POSITION, out float4 o : POSITION, out float s : PSIZE, out float f : FOG, out float4 c : COLOR0) { o = p; s = 4; f = 0.5; c = lit(p.x, p.y, 2); }
float4 PS(float4 c : COLOR0, out float d : DEPTH) : COLOR { d = 0.5; float s, cc; sincos(c.x, s, cc); clip(s); return saturate(lerp(c, frac(c), fmod(s, 2))) + D3DCOLORtoUBYTE4(c); }
