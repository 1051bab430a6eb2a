#!/usr/bin/python3
"""Mip chains of cut-outs against a reference made from level 0 at every scale.

usage: alpha_weighted_reference.py PELMOR

Each cut-out is written as a PNG (Pillow) and converted by `pelmor convert --quality` and by
the same stages without alpha weighting (--unmatte --bleed --mip-filter kaiser --linear).
The reference resamples level 0 to each level's size in one step with Lanczos-3, colour
multiplied by alpha in linear light (np.sinc, the sRGB formula), then divided by the
filtered alpha. Per level 1 to 4 it prints, over the partly transparent texels (alpha 1 to
254, where the reference's alpha is at least half a code): the fringe, the mean of max(0, Y - Y_ref), and the darkening, the mean of
max(0, Y_ref - Y), with Y the Rec. 709 luma of the stored codes; and over every texel the
colour PSNR weighted by the reference's alpha. Weighted chains must keep fringe <= 2 and
darkening <= 1.5, and no case may lose colour PSNR against the unweighted chain."""

import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stages_reference import decode, encode, lanczos3, matrix  # noqa: E402  the resamplers from their definitions

SIDE = 512
LEVELS = (1, 2, 3, 4)
WEIGHTED = ["--quality"]
UNWEIGHTED = ["--unmatte", "--bleed", "--mip-filter", "kaiser", "--linear"]


def reference_level(rgba, n):
    """Level n of straight RGBA (uint8, top row first) as the reference makes it."""
    side = rgba.shape[0] >> n
    alpha = rgba[..., 3] / 255.0
    premultiplied = decode(rgba[..., :3].astype(np.float64)) * alpha[..., None]
    m = matrix(lanczos3, 3.0, rgba.shape[0], side, False)
    filtered_alpha = m @ alpha @ m.T
    colour = np.stack([m @ premultiplied[..., c] @ m.T for c in range(3)], axis=-1)
    safe = np.where(filtered_alpha > 1e-6, filtered_alpha, 1.0)
    return encode(colour / safe[..., None]), np.clip(filtered_alpha, 0.0, 1.0) * 255.0


def read_levels(path):
    """The levels of a Raw texture, top row first, as straight RGBA."""
    data = np.fromfile(path, dtype=np.uint8)
    assert data[:4].tobytes() == b"ipaR", "not a texture"
    levels, at, side = [], 16, SIDE
    while side >= 1 and at < len(data):
        bgra = data[at:at + side * side * 4].reshape(side, side, 4)[::-1]
        levels.append(bgra[..., [2, 1, 0, 3]].astype(np.float64))
        at += side * side * 4
        side //= 2
    return levels


def luma(rgb):
    return rgb @ np.array([0.2126, 0.7152, 0.0722])


def figures(level, ref_colour, ref_alpha):
    # Where the reference's alpha stores as 0 its division says nothing.
    partial = (level[..., 3] > 0) & (level[..., 3] < 255) & (ref_alpha >= 0.5)
    dy = luma(level[..., :3]) - luma(ref_colour)
    fringe = float(np.maximum(dy, 0)[partial].mean()) if partial.any() else 0.0
    darkening = float(np.maximum(-dy, 0)[partial].mean()) if partial.any() else 0.0
    w = ref_alpha / 255.0
    mse = float((w[..., None] * (level[..., :3] - ref_colour) ** 2).sum() / (3 * w.sum()))
    return fringe, darkening, mse


def psnr(mse):
    return float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def soft_edges(rng):
    """Discs of several colours fading over a few texels; junk colour where alpha is 0."""
    y, x = np.mgrid[0:SIDE, 0:SIDE] + 0.5
    rgba = np.zeros((SIDE, SIDE, 4))
    rgba[..., :3] = rng.integers(0, 256, 3)
    for cx, cy, r, fade in ((80, 90, 50, 4.0), (170, 160, 60, 8.0), (200, 60, 30, 2.0)):
        a = np.clip((r - np.hypot(x - cx, y - cy)) / fade + 0.5, 0, 1)
        colour = rng.integers(0, 256, 3)
        rgba[..., :3] = np.where((a > 0)[..., None], colour, rgba[..., :3])
        rgba[..., 3] = np.maximum(rgba[..., 3], a * 255)
    return rgba


def thin_lines(rng):
    """Wires one to three texels wide in a few dark colours, anti-aliased, over nothing."""
    palette = ((40, 40, 44), (92, 64, 36), (70, 74, 90), (120, 110, 96))
    image = Image.new("RGBA", (SIDE * 4, SIDE * 4), (255, 255, 255, 0))
    draw = ImageDraw.Draw(image)
    for _ in range(16):
        ends = [int(v) for v in rng.integers(0, SIDE * 4, 4)]
        colour = palette[int(rng.integers(0, len(palette)))] + (255,)
        draw.line(ends, fill=colour, width=int(rng.integers(4, 13)))
    return np.asarray(image.resize((SIDE, SIDE), Image.BOX), dtype=np.float64)


def foliage(rng):
    """Alpha-tested leaves: hard-edged ellipses of greens, alpha 0 or 255 only."""
    image = Image.new("RGBA", (SIDE, SIDE), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for _ in range(160):
        cx, cy = (int(v) for v in rng.integers(0, SIDE, 2))
        rx, ry = (int(v) for v in rng.integers(2, 9, 2))
        green = (int(rng.integers(30, 60)), int(rng.integers(110, 170)), int(rng.integers(20, 45)), 255)
        draw.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=green)
    return np.asarray(image, dtype=np.float64)


def text(rng):
    """Words in Pillow's own bitmap font, blown up and anti-aliased, in a colour that runs
    from yellow to red down the picture; junk colour where alpha is 0."""
    small = Image.new("L", (64, 64), 0)
    draw = ImageDraw.Draw(small)
    for row, word in enumerate(("PELMOR", "dungeon", "SIEGE", "mip 4x4", "alpha")):
        draw.text((2, 1 + 12 * row), word, fill=255, font=ImageFont.load_default())
    big = small.resize((SIDE, SIDE), Image.NEAREST).filter(ImageFilter.GaussianBlur(1.5))
    rgba = np.zeros((SIDE, SIDE, 4))
    down = np.linspace(0, 1, SIDE)[:, None]
    rgba[..., 0] = 250
    rgba[..., 1] = 230 * (1 - down) + 40 * down
    rgba[..., 2] = 60
    rgba[..., 3] = np.asarray(big, dtype=np.float64)
    rgba[rgba[..., 3] == 0, :3] = rng.integers(0, 256, 3)
    return rgba


CASES = {"soft edges": soft_edges, "thin lines": thin_lines, "foliage": foliage, "text": text}


def convert(pelmor, work, name, rgba, flags):
    folder = os.path.join(work, name + "-" + str(len(flags)))
    os.makedirs(folder, exist_ok=True)
    Image.fromarray(np.rint(rgba).astype(np.uint8), "RGBA").save(os.path.join(folder, "cutout.png"))
    subprocess.run([pelmor, "convert", "-q", "--include", "all"] + flags + [folder], check=True, capture_output=True)
    return read_levels(os.path.join(folder, "cutout.raw"))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    failures = []
    rng = np.random.default_rng(21)
    with tempfile.TemporaryDirectory() as work:
        for name, make in CASES.items():
            rgba = np.rint(make(rng))
            weighted = convert(sys.argv[1], work, name, rgba, WEIGHTED)
            unweighted = convert(sys.argv[1], work, name, rgba, UNWEIGHTED)
            pooled = {"weighted": 0.0, "unweighted": 0.0}
            for n in LEVELS:
                ref_colour, ref_alpha = reference_level(rgba.astype(np.uint8), n)
                line = [f"{name:10} level {n}:"]
                for label, levels in (("weighted", weighted), ("unweighted", unweighted)):
                    fringe, darkening, mse = figures(levels[n], ref_colour, ref_alpha)
                    pooled[label] += mse / len(LEVELS)
                    line.append(f"{label} fringe {fringe:5.2f} darkening {darkening:5.2f} PSNR {psnr(mse):5.1f} dB")
                    if label == "weighted" and (fringe > 2.0 or darkening > 1.5):
                        failures.append(f"{name} level {n}: fringe {fringe:.2f}, darkening {darkening:.2f}")
                print(" | ".join(line))
            ours, theirs = psnr(pooled["weighted"]), psnr(pooled["unweighted"])
            print(f"{name:10} levels 1-4: PSNR {ours:.1f} dB weighted, {theirs:.1f} dB unweighted")
            if ours < theirs:
                failures.append(f"{name}: PSNR {ours:.1f} dB, below the unweighted chain's {theirs:.1f} dB")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
