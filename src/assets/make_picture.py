#!/usr/bin/python3
"""Draws the RETRACE logo into picture.png (320 x 105, indexed, palette indices 0..32).

The committed picture.png is the source the build reads; this script is how it was first made,
kept so the logo can be redrawn at another size or in other colours. Needs python3-pil.
Usage: make_picture.py OUT.png [PREVIEW.png]
"""
import sys

from PIL import Image, ImageDraw

W, H = 320, 105
USABLE_W, USABLE_H = 306, 104  # columns 306..319 and row 104 stay black

# 6-bit colours of palette indices 1..32 (the program's TargetPalette).
PALETTE6 = [
    (49, 49, 49), (39, 43, 43), (31, 37, 37), (23, 31, 31), (17, 25, 25), (0, 0, 4), (4, 4, 4),
    (12, 20, 20), (0, 0, 24), (0, 0, 12), (0, 26, 38), (0, 21, 38), (0, 17, 38), (0, 12, 38),
    (0, 8, 38), (0, 29, 49), (41, 0, 0), (35, 0, 0), (30, 0, 0), (24, 0, 0), (19, 0, 0),
    (13, 0, 0), (8, 0, 0), (41, 41, 41), (36, 36, 36), (31, 31, 31), (26, 26, 26), (22, 22, 22),
    (17, 17, 17), (12, 12, 12), (8, 8, 8), (11, 37, 49), (22, 22, 38), (63, 63, 63),
]

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]

# Colour ramps, dark to light.
SKY = [10, 9, 15, 14, 13, 12, 11, 16, 32]     # the upper half of the chrome: a blue sky
GROUND = [31, 30, 29, 8, 5, 4, 3, 2, 1]  # the lower half: teal metal, brightening downwards
REDS = [23, 22, 21, 20, 19, 18, 17]
TEAL = [8, 5, 4, 3, 2, 1]


def ramp(colours, t, x, y):
    """Ordered-dithered pick from a ramp at position t (0..1)."""
    t = min(max(t, 0.0), 1.0) * (len(colours) - 1)
    i = int(t)
    if i >= len(colours) - 1:
        return colours[-1]
    frac = t - i
    return colours[i + 1] if frac * 16 > BAYER4[y % 4][x % 4] + 0.5 else colours[i]


# Letters on a 36 x 56 box, as polygons (outer outline, then holes), with chamfered corners.
LW, LH, ST, CH = 36, 56, 11, 7  # letter width, height, stroke, chamfer


def letter_polys(ch):
    w, h, s, c = LW, LH, ST, CH
    mid = h // 2 - s // 2
    if ch == 'R':
        bowl = [(0, 0), (w - c, 0), (w, c), (w, mid + s - c), (w - c, mid + s), (s, mid + s),
                (s, h), (0, h)]
        leg = [(s + 3, mid + s - 1), (2 * s + 5, mid + s - 1), (w, h - 5), (w, h), (w - s - 1, h)]
        holes = [[(s, s), (w - s, s), (w - s, mid), (s, mid)]]
        return [bowl, leg], holes
    if ch == 'E':
        return [[(0, 0), (w, 0), (w, s), (s, s), (s, mid), (w - 6, mid), (w - 6, mid + s),
                 (s, mid + s), (s, h - s), (w, h - s), (w, h), (0, h)]], []
    if ch == 'T':
        a = (w - s) // 2
        return [[(0, 0), (w, 0), (w, s), (a + s, s), (a + s, h), (a, h), (a, s), (0, s)]], []
    if ch == 'A':
        c = 12  # a steeper roof than the other letters, so the A never reads as an R
        outer = [(c, 0), (w - c, 0), (w, c), (w, h), (w - s, h), (w - s, mid + s + 2),
                 (s, mid + s + 2), (s, h), (0, h), (0, c)]
        holes = [[(s, s), (w - s, s), (w - s, mid + 2), (s, mid + 2)]]
        return [outer], holes
    if ch == 'C':
        return [[(c, 0), (w, 0), (w, s), (s, s), (s, h - s), (w, h - s), (w, h), (c, h),
                 (0, h - c), (0, c)]], []
    raise ValueError(ch)


def letter_mask(ch):
    img = Image.new('1', (LW + 1, LH + 1), 0)
    d = ImageDraw.Draw(img)
    outers, holes = letter_polys(ch)
    for outer in outers:
        d.polygon(outer, fill=1)
    for hole in holes:
        d.polygon(hole, fill=0)
    return img


def main():
    word = 'RETRACE'
    gap = 6
    depth = 5  # red extrusion towards the lower right
    total = len(word) * (LW + 1) + (len(word) - 1) * gap + depth
    x0 = (USABLE_W - total) // 2
    y0 = 6
    solid = Image.new('1', (W, H), 0)
    for k, ch in enumerate(word):
        solid.paste(letter_mask(ch), (x0 + k * (LW + 1 + gap), y0), letter_mask(ch))
    face = [[solid.getpixel((x, y)) == 1 for x in range(W)] for y in range(H)]

    def on(x, y):
        return 0 <= x < W and 0 <= y < H and face[y][x]

    pic = [[0] * W for _ in range(H)]
    top, bottom = y0, y0 + LH
    horizon = top + int(LH * 0.52)

    # The extrusion: each letter pushed down-right, its lit top edges a brighter red.
    for dd in range(depth, 0, -1):
        for y in range(H):
            for x in range(W):
                if on(x - dd, y - dd) and not on(x, y):
                    shade = REDS[max(0, 6 - dd)]
                    if not on(x - dd, y - dd - 1):
                        shade = 17  # the top faces of the block catch the light
                    elif not on(x - dd - 1, y - dd):
                        shade = 20
                    pic[y][x] = shade

    # The chrome face: a dithered sky above the horizon, brightening metal below, bevelled edges.
    for y in range(H):
        for x in range(W):
            if not on(x, y):
                continue
            if y < horizon:
                colour = ramp(SKY, (y - top) / (horizon - top - 1), x, y)
            elif y == horizon:
                colour = 1
            else:
                colour = ramp(GROUND, (y - horizon - 1) / (bottom - horizon - 1), x, y)
            # bevel: 2 pixels lit on the upper and left edges, shaded on the lower and right ones
            lit = not on(x, y - 1) or not on(x - 1, y) or not on(x - 1, y - 1)
            lit2 = not on(x, y - 2) or not on(x - 2, y)
            dark = not on(x, y + 1) or not on(x + 1, y) or not on(x + 1, y + 1)
            dark2 = not on(x, y + 2) or not on(x + 2, y)
            if lit:
                colour = 1 if y < horizon else 24
            elif dark:
                colour = 31 if y < horizon else 30
            elif lit2:
                colour = 32 if y < horizon else 25
            elif dark2:
                colour = 9 if y < horizon else 29
            pic[y][x] = colour

    # The floor: a thin highlight line under the letters, brightest in the middle.
    floor = bottom + depth + 3
    cx = x0 + total // 2
    for x in range(x0 - 2, x0 + total + 2):
        t = 1.0 - abs(x - cx) / (total / 2 + 2)
        pic[floor][x] = ramp([31, 30, 29, 28, 27, 26, 25, 24, 1], t, x, floor)
        pic[floor + 1][x] = ramp([23, 22, 21, 20, 19, 18, 17], t, x, floor + 1)

    # The reflection: the letters mirrored in the floor, squashed, in dark blues, every other row.
    ry = floor + 3
    for y in range(ry, USABLE_H):
        src = floor - 1 - 2 * (y - ry)
        fade = 1.0 - (y - ry) / (USABLE_H - ry)
        if (y - ry) % 2 == 1:
            continue
        for x in range(W):
            if src >= top and pic[src][x] != 0 and x < USABLE_W:
                t = fade * (1.0 if on(x, src) else 0.55)
                pic[y][x] = ramp([0, 6, 10, 9, 15, 14, 13, 12, 11], t, x, y)

    # Glints: small four-pointed stars where the light catches two letter corners.
    def glint(gx, gy, arm):
        for d in range(-arm, arm + 1):
            colour = 1 if abs(d) <= 1 else (24 if abs(d) <= arm // 2 + 1 else 26)
            for px, py in ((gx + d, gy), (gx, gy + d)):
                if 0 <= px < USABLE_W and 0 <= py < USABLE_H:
                    pic[py][px] = colour
        for px, py in ((gx - 1, gy - 1), (gx + 1, gy - 1), (gx - 1, gy + 1), (gx + 1, gy + 1)):
            pic[py][px] = 25
    glint(x0 + 2, y0 + 1, 6)
    glint(x0 + 6 * (LW + 1 + gap) + LW - 3, y0 + LH - 1, 5)

    for y in range(H):
        for x in range(W):
            if y >= USABLE_H or x >= USABLE_W:
                pic[y][x] = 0

    out = Image.new('P', (W, H), 0)
    out.putdata([v for row in pic for v in row])
    pal = [0, 0, 0]
    for r, g, b in PALETTE6:
        pal += [(r * 255 + 31) // 63, (g * 255 + 31) // 63, (b * 255 + 31) // 63]
    out.putpalette(pal)
    out.save(sys.argv[1], optimize=False)
    if len(sys.argv) > 2:
        out.convert('RGB').resize((W * 3, H * 3), Image.NEAREST).save(sys.argv[2])


if __name__ == '__main__':
    main()
