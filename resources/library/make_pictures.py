#!/usr/bin/env python3
"""Draws the library pictures of the waterfall, the falling leaves and the
particles: waterfall_noise.png (tileable streak noise, red and green
independent), leaf.png (an autumn leaf on transparent ground), and the particle
pictures particle_dot.png (a soft round dot), particle_spark.png (a four-ray
spark), particle_drop.png (a water drop) and particle_atlas.png (4 x 2 cells,
each a dot of its own colour), and for the splash and stream systems
particle_smoke.png (a soft, uneven smoke puff) and particle_bokeh.png (an
out-of-focus light: a flat disc with a brighter rim). Run from this folder; the
results are committed beside it."""
import math
import random
import struct
import zlib


def save_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def value_noise(size, cells_x, cells_y, seed):
    rnd = random.Random(seed)
    lattice = [[rnd.random() for _ in range(cells_x)] for _ in range(cells_y)]
    def at(x, y):
        fx, fy = x * cells_x / size, y * cells_y / size
        ix, iy = int(fx), int(fy)
        tx, ty = fx - ix, fy - iy
        tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
        a = lattice[iy % cells_y][ix % cells_x]
        b = lattice[iy % cells_y][(ix + 1) % cells_x]
        c = lattice[(iy + 1) % cells_y][ix % cells_x]
        d = lattice[(iy + 1) % cells_y][(ix + 1) % cells_x]
        return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty
    return at


def waterfall_noise(size=128):
    # Many cells across, few along the fall: vertical streaks that tile.
    octaves = [(value_noise(size, 16 << i, 4 << i, 11 + i), 0.5 ** i) for i in range(3)]
    octaves_g = [(value_noise(size, 16 << i, 4 << i, 31 + i), 0.5 ** i) for i in range(3)]
    total = sum(w for _, w in octaves)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = sum(f(x, y) * w for f, w in octaves) / total
            g = sum(f(x, y) * w for f, w in octaves_g) / total
            row += [int(r * 255), int(g * 255), 128, 255]
        rows.append(row)
    save_png("waterfall_noise.png", size, size, rows)


def leaf(size=64):
    rows = []
    for y in range(size):
        row = []
        # v = 0 is the tip, v = 1 the stem.
        v = (y + 0.5) / size
        # Half width of the blade along its length: pointed at the tip, round near the stem.
        half = 0.48 * math.sin(math.pi * min(1.0, v * 1.08)) ** 0.8
        for x in range(size):
            u = (x + 0.5) / size - 0.5
            inside = abs(u) < half and v < 0.92
            stem = abs(u) < 0.03 and v >= 0.85
            if not (inside or stem):
                row += [0, 0, 0, 0]
                continue
            # Orange to red across the blade, darker veins along the midrib and sideways.
            t = abs(u) / max(half, 1e-3)
            r, g, b = 230 - 40 * t, 120 - 70 * t + 40 * (1 - v), 30
            vein = abs(u) < 0.02 or abs((v - abs(u) * 0.9) * 6 % 1 - 0.5) < 0.06 and t < 0.9
            if vein or stem:
                r, g, b = r * 0.6, g * 0.5, b * 0.5
            edge = 1.0 if t < 0.85 else max(0.0, (1.0 - t) / 0.15)
            row += [max(0, min(255, int(c))) for c in (r, g, b, 255 * (1.0 if stem else edge))]
        rows.append(row)
    save_png("leaf.png", size, size, rows)


def clamp_byte(v):
    return max(0, min(255, int(v)))


def particle_dot(size=64):
    # White, alpha falling off smoothly to 0 at the edge: additive or normal blending
    # both give a round soft spot.
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            a = max(0.0, 1.0 - d) ** 1.5
            row += [255, 255, 255, clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_dot.png", size, size, rows)


def particle_spark(size=64):
    # A bright core with four thin rays along the axes and a faint halo.
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            core = max(0.0, 1.0 - d * 4) ** 2
            rays = max(0.0, 1.0 - abs(dx) * 24) * max(0.0, 1.0 - abs(dy)) + \
                max(0.0, 1.0 - abs(dy) * 24) * max(0.0, 1.0 - abs(dx))
            halo = max(0.0, 1.0 - d) ** 3 * 0.35
            a = min(1.0, core + rays + halo)
            row += [255, 250, 230, clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_spark.png", size, size, rows)


def particle_drop(width=32, height=64):
    # Pointed at the top, round at the bottom, pale blue with a light rim.
    rows = []
    for y in range(height):
        row = []
        v = (y + 0.5) / height
        if v <= 0.6:
            half = 0.46 * (v / 0.6) ** 1.5
        else:
            half = 0.46 * math.sqrt(max(0.0, 1.0 - ((v - 0.6) / 0.4) ** 2))
        for x in range(width):
            u = (x + 0.5) / width - 0.5
            if abs(u) >= half or half <= 0:
                row += [0, 0, 0, 0]
                continue
            t = abs(u) / half
            rim = t ** 4
            row += [clamp_byte(170 + 80 * rim), clamp_byte(200 + 50 * rim), 255, clamp_byte(120 + 135 * rim)]
        rows.append(row)
    save_png("particle_drop.png", width, height, rows)


# Cell colours of the atlas, left to right, top row first.
ATLAS_COLOURS = [(255, 64, 64), (255, 160, 32), (255, 240, 64), (64, 220, 64),
                 (64, 220, 220), (64, 96, 255), (176, 64, 255), (255, 96, 200)]


def particle_atlas(cell=64, columns=4, rows_=2):
    # Each cell a soft dot of its own colour: a wrong atlas mapping shows at once.
    rows = []
    for y in range(cell * rows_):
        row = []
        for x in range(cell * columns):
            r, g, b = ATLAS_COLOURS[(y // cell) * columns + x // cell]
            dx, dy = (x % cell + 0.5) / cell * 2 - 1, (y % cell + 0.5) / cell * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            a = 1.0 if d < 0.6 else max(0.0, (0.9 - d) / 0.3)
            row += [r, g, b, clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_atlas.png", cell * columns, cell * rows_, rows)


def particle_flame(width=64, height=128):
    # A tongue of flame: round at the bottom, drawn out to a wavering tip, white-yellow
    # at the core through orange to a soft red edge.
    rows = []
    for y in range(height):
        row = []
        v = (y + 0.5) / height   # 0 the tip, 1 the base
        if v < 0.75:
            half = 0.42 * (v / 0.75) ** 0.8
        else:
            half = 0.42 * math.sqrt(max(0.0, 1.0 - ((v - 0.75) / 0.25) ** 2))
        sway = 0.06 * math.sin(v * 7.0) * (1.0 - v)
        for x in range(width):
            u = (x + 0.5) / width - 0.5 - sway
            if half <= 0 or abs(u) >= half:
                row += [0, 0, 0, 0]
                continue
            t = abs(u) / half                     # 0 on the axis, 1 at the edge
            heat = (1.0 - t) * (0.35 + 0.65 * v)  # hottest low on the axis
            r = 255
            g = 90 + 165 * min(1.0, heat * 1.6)
            b = 20 + 200 * max(0.0, heat - 0.55) / 0.45
            a = (1.0 - t ** 2) * min(1.0, v * 3.0) * min(1.0, (1.0 - v) * 12.0 + 0.2)
            row += [clamp_byte(r), clamp_byte(g), clamp_byte(b), clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_flame.png", width, height, rows)


def particle_ray(width=64, height=256):
    # A soft shaft of light: white, bright along the middle and falling off smoothly
    # to the sides, with faint streaks along its length. Its ends are faded by the
    # rays' own geometry, so the picture runs the whole height.
    streaks = value_noise(width, 8, 1, 53)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            u = (x + 0.5) / width * 2 - 1
            core = math.cos(u * math.pi / 2) ** 2
            a = core * (0.75 + 0.25 * streaks(x, 0))
            row += [255, 255, 245, clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_ray.png", width, height, rows)


def drop_on_glass(fx, fy, cx, cy, rx, ry):
    # Colour and alpha of a drop on glass at (fx, fy): nearly clear inside, a darker
    # rim and a bright highlight up and to the left; None outside.
    dx, dy = (fx - cx) / rx, (fy - cy) / ry
    d = math.sqrt(dx * dx + dy * dy)
    if d >= 1.0:
        return None
    rim = max(0.0, (d - 0.7) / 0.3) ** 1.5
    hx, hy = dx + 0.35, dy + 0.4
    highlight = max(0.0, 1.0 - math.sqrt(hx * hx + hy * hy) / 0.28) ** 2
    edge = min(1.0, (1.0 - d) / 0.08)
    shade = 200 - 90 * rim + 55 * highlight
    alpha = (0.25 + 0.55 * rim + 0.6 * highlight) * edge
    return (shade, shade + 20 * (1 - highlight), 255, min(1.0, alpha))


def rain_drops(cell=64):
    # Cell 0: a runner, its round head low in the cell with a thinning trail above it;
    # cells 1 to 3: beads, round and two ovals of their own tilt.
    size = cell * 2
    rows = [[0, 0, 0, 0] * size for _ in range(size)]
    def paint(ox, oy, shape):
        for y in range(cell):
            for x in range(cell):
                fx, fy = (x + 0.5) / cell, (y + 0.5) / cell
                c = None
                if shape == 0:
                    c = drop_on_glass(fx, fy, 0.5, 0.74, 0.2, 0.22)
                    if c is None and fy < 0.74:
                        half = 0.05 + 0.1 * (fy / 0.74) ** 2
                        if abs(fx - 0.5) < half and fy > 0.04:
                            t = abs(fx - 0.5) / half
                            c = (210, 225, 255, (0.2 + 0.3 * t) * min(1.0, fy / 0.3))
                elif shape == 1:
                    c = drop_on_glass(fx, fy, 0.5, 0.5, 0.36, 0.36)
                elif shape == 2:
                    c = drop_on_glass(fx, fy, 0.5, 0.52, 0.3, 0.4)
                else:
                    c = drop_on_glass(fx, fy, 0.5, 0.5, 0.42, 0.3)
                if c is not None:
                    i = (ox + x) * 4
                    rows[oy + y][i:i + 4] = [clamp_byte(c[0]), clamp_byte(c[1]), clamp_byte(c[2]),
                                             clamp_byte(255 * c[3])]
    for shape in range(4):
        paint((shape % 2) * cell, (shape // 2) * cell, shape)
    save_png("rain_drops.png", size, size, rows)


def particle_smoke(size=64):
    # Grey-white, denser in the middle, its edge eaten by noise so that many puffs
    # drawn over each other do not show the same round outline.
    noise = [(value_noise(size, 4 << i, 4 << i, 71 + i), 0.5 ** i) for i in range(3)]
    total = sum(w for _, w in noise)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            n = sum(f(x, y) * w for f, w in noise) / total
            body = max(0.0, 1.0 - d / (0.65 + 0.35 * n))
            a = min(1.0, 1.4 * body ** 1.2 * (0.6 + 0.4 * n))
            shade = 200 + 55 * n
            row += [clamp_byte(shade), clamp_byte(shade), clamp_byte(shade + 5), clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_smoke.png", size, size, rows)


def particle_bokeh(size=64):
    # A disc of even light whose rim is a little brighter, with a narrow soft edge,
    # as a point of light out of focus shows.
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            edge = max(0.0, min(1.0, (0.95 - d) / 0.1))
            rim = max(0.0, 1.0 - abs(d - 0.86) / 0.1)
            a = edge * (0.6 + 0.3 * rim)
            row += [255, 255, 255, clamp_byte(255 * a)]
        rows.append(row)
    save_png("particle_bokeh.png", size, size, rows)


if __name__ == "__main__":
    waterfall_noise()
    leaf()
    particle_dot()
    particle_spark()
    particle_drop()
    particle_atlas()
    particle_flame()
    particle_ray()
    rain_drops()
    particle_smoke()
    particle_bokeh()
