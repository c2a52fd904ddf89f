#!/usr/bin/env python3
"""Draws the library pictures of the star fields, the fireflies and the path walker:
particle_star.png (a five-pointed star with a soft glow), particle_firefly.png (a
glowing yellow-green light with a white core) and particle_butterfly.png (a
butterfly seen from above, wings spread). Run from this folder; the results are
committed beside it."""
import math

from make_pictures import clamp_byte, save_png


def smooth(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def particle_star(size=64):
    # The star's outline in polar form: radius between the inner and outer points,
    # the first point straight up; a halo around it for additive blending.
    rows = []
    outer, inner = 0.9, 0.38
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            a = math.atan2(dx, -dy) % (2 * math.pi / 5)
            f = abs(a - math.pi / 5) / (math.pi / 5)   # 1 at a point, 0 between two
            edge = inner + (outer - inner) * f ** 2
            body = 1.0 - smooth(edge - 0.06, edge + 0.02, d)
            halo = max(0.0, 1.0 - d) ** 2 * 0.3
            alpha = min(1.0, body + halo)
            warm = 1.0 - 0.25 * min(1.0, d / outer)
            row += [255, clamp_byte(250 * warm + 5), clamp_byte(200 * warm), clamp_byte(255 * alpha)]
        rows.append(row)
    save_png("particle_star.png", size, size, rows)


def particle_firefly(size=64):
    # A white-hot core fading through yellow-green into a wide soft glow.
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            d = math.sqrt(dx * dx + dy * dy)
            core = max(0.0, 1.0 - d / 0.25)
            glow = max(0.0, 1.0 - d) ** 2.2
            alpha = min(1.0, core + glow)
            white = core ** 0.5
            row += [clamp_byte(200 + 55 * white), 255, clamp_byte(80 + 175 * white), clamp_byte(255 * alpha)]
        rows.append(row)
    save_png("particle_firefly.png", size, size, rows)


def particle_butterfly(width=64, height=64):
    # Seen from above, heading up the picture: four wing lobes (upper wings larger),
    # orange with dark edges and pale spots, and a dark body along the middle.
    rows = []
    lobes = [((0.42, -0.28), 0.42, 0.30, -0.5), ((0.32, 0.34), 0.30, 0.22, 0.6)]
    for y in range(height):
        row = []
        for x in range(width):
            px, py = (x + 0.5) / width * 2 - 1, (y + 0.5) / height * 2 - 1
            ax = abs(px)
            wing = 0.0
            for (cx, cy), rx, ry, turn in lobes:
                c, s = math.cos(turn), math.sin(turn)
                u, v = (ax - cx) * c + (py - cy) * s, -(ax - cx) * s + (py - cy) * c
                e = (u / rx) ** 2 + (v / ry) ** 2
                wing = max(wing, 1.0 - e)
            body = max(0.0, 1.0 - (px / 0.06) ** 2 - (py / 0.62) ** 2)
            if body > 0.0:
                row += [40, 28, 20, clamp_byte(255 * min(1.0, body * 4))]
            elif wing > 0.0:
                rim = 1.0 - smooth(0.0, 0.35, wing)
                spot = 1.0 - smooth(0.0, 0.04, (ax - 0.55) ** 2 + (py + 0.35) ** 2)
                r = 250 * (1 - rim) + 40 * rim
                g = 140 * (1 - rim) + 25 * rim
                b = 30 * (1 - rim) + 20 * rim
                r, g, b = r + (255 - r) * spot, g + (245 - g) * spot, b + (220 - b) * spot
                row += [clamp_byte(r), clamp_byte(g), clamp_byte(b), clamp_byte(255 * min(1.0, wing * 12))]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    save_png("particle_butterfly.png", width, height, rows)


if __name__ == "__main__":
    particle_star()
    particle_firefly()
    particle_butterfly()
