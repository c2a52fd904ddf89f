#!/usr/bin/env python3
"""Draws the library's ribbon pictures for the line effects: ribbon_stroke.png (a
soft stroke: white, opaque along its middle and fading to nothing at both edges,
with a faint grain along its length) and ribbon_sparkle.png (a sparkle trail: a thin
bright core with scattered star points that fade towards the edges). Across the
picture (x) is across the ribbon; down it (y) runs along the ribbon, and both tile
along y. Run from this folder; the results are committed beside it."""
import math
import random

from make_pictures import clamp_byte, save_png


def soft_stroke(width=64, height=64):
    rnd = random.Random(5)
    grain = [0.85 + 0.15 * rnd.random() for _ in range(height)]
    # Smooth the grain around the loop so that the picture tiles along y.
    grain = [(grain[(y - 1) % height] + 2 * grain[y] + grain[(y + 1) % height]) / 4 for y in range(height)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            across = (x + 0.5) / width * 2 - 1            # -1 .. 1 over the ribbon
            a = max(0.0, 1 - across * across) ** 1.5
            row += [255, 255, 255, clamp_byte(a * grain[y] * 255)]
        rows.append(row)
    save_png("ribbon_stroke.png", width, height, rows)


def sparkle_trail(width=64, height=128):
    rnd = random.Random(9)
    stars = [(rnd.uniform(8, width - 8), rnd.uniform(0, height), rnd.uniform(1.5, 3.5)) for _ in range(14)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            across = (x + 0.5) / width * 2 - 1
            core = math.exp(-(across * 6) ** 2)
            glow = 0.35 * math.exp(-(across * 2.2) ** 2)
            spark = 0.0
            for sx, sy, r in stars:
                dx = x + 0.5 - sx
                dy = (y + 0.5 - sy + height / 2) % height - height / 2   # wraps along y
                d = math.hypot(dx, dy)
                ray = max(0.0, 1 - min(abs(dx), abs(dy)) / 1.2) * max(0.0, 1 - d / (r * 3))
                spark = max(spark, math.exp(-(d / r) ** 2), ray)
            a = min(1.0, core + glow + spark * (1 - 0.5 * abs(across)))
            warm = 1 - 0.25 * spark
            row += [clamp_byte(255 * warm), clamp_byte(240 + 15 * core), 255, clamp_byte(a * 255)]
        rows.append(row)
    save_png("ribbon_sparkle.png", width, height, rows)


if __name__ == "__main__":
    soft_stroke()
    sparkle_trail()
