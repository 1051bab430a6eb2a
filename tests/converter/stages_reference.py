#!/usr/bin/python3
"""The mip filters and resizing against plain numpy resamplers of the same definitions.

usage: stages_reference.py STAGE_TOOL      (or --print-taps for the halving weights)

Each filter is written here from its definition (np.sinc, np.i0, the sRGB formula) as a
dense resampling matrix per axis, integrated over each source texel with 1000 points for
the mip filters and taken at texel centres for Lanczos-3; edges clamped."""

import functools
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np


def kaiser(x, width=3.0, alpha=4.0, stretch=1.0):
    t = x / width
    inside = 1.0 - t * t
    return np.where(inside >= 0, np.sinc(x * stretch) * np.i0(alpha * np.sqrt(np.clip(inside, 0, None))) / np.i0(alpha), 0.0)


def triangle(x):
    return np.clip(1.0 - np.abs(x), 0.0, None)


def lanczos3(x):
    return np.where(np.abs(x) < 3.0, np.sinc(x) * np.sinc(x / 3.0), 0.0)


FILTERS = {"triangle": (triangle, 1.0), "kaiser": (kaiser, 3.0)}


@functools.lru_cache(maxsize=None)
def matrix(f, width, src, dst, integrated, points=1000):
    """dst x src: row i holds the weights of sample i on each source texel."""
    m = np.zeros((dst, src))
    if src == dst:
        return np.eye(src)
    ratio = src / dst
    stretch = max(ratio, 1.0)
    half = width * stretch
    u = (np.arange(points) + 0.5) / points if integrated and ratio > 1 else np.array([0.5])
    for i in range(dst):
        centre = (i + 0.5) * ratio
        first = int(np.floor(centre - half))
        last = int(np.ceil(centre + half))
        texels = np.arange(first, last + 1)
        weights = f((texels[:, None] + u[None, :] - centre) / stretch).mean(axis=1)
        weights /= weights.sum()
        np.add.at(m[i], np.clip(texels, 0, src - 1), weights)
    return m


def decode(v):
    v = v / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def encode(l):
    l = np.clip(l, 0.0, 1.0)
    e = np.where(l <= 0.0031308, 12.92 * l, 1.055 * l ** (1 / 2.4) - 0.055)
    return np.floor(e * 255.0 + 0.5)


def to_float(texels, linear):
    out = texels.astype(np.float64) / 255.0
    if linear:
        out[..., :3] = decode(texels[..., :3].astype(np.float64))
    return out


def to_bytes(values, linear):
    out = np.floor(np.clip(values, 0.0, 1.0) * 255.0 + 0.5)
    if linear:
        out[..., :3] = encode(values[..., :3])
    return out.astype(np.uint8)


def resample(values, mx, my):
    return np.stack([my @ values[..., c] @ mx.T for c in range(values.shape[2])], axis=-1)


def write_picture(path, texels):
    h, w, _ = texels.shape
    with open(path, "wb") as f:
        f.write(struct.pack("<II", w, h) + texels.astype(np.uint8).tobytes())


def read_pictures(path):
    data = open(path, "rb").read()
    pictures, at = [], 0
    while at < len(data):
        w, h = struct.unpack_from("<II", data, at)
        at += 8
        pictures.append(np.frombuffer(data, np.uint8, w * h * 4, at).reshape(h, w, 4))
        at += w * h * 4
    return pictures


def band_limited(w, h, seed):
    """Smooth texels: a few low-frequency waves per channel."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w] + 0.5
    out = np.zeros((h, w, 4))
    for c in range(4):
        v = np.zeros((h, w))
        for _ in range(4):
            fx, fy = rng.uniform(-0.06, 0.06, 2)
            v += rng.uniform(0.3, 1.0) * np.cos(2 * np.pi * (fx * x + fy * y) + rng.uniform(0, 2 * np.pi))
        out[..., c] = 128 + 110 * v / np.abs(v).max()
    return np.round(out).astype(np.uint8)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def run(tool, args, picture, work):
    src, dst = os.path.join(work, "in.bin"), os.path.join(work, "out.bin")
    write_picture(src, picture)
    subprocess.run([tool] + args + [src, dst], check=True)
    return read_pictures(dst)


def check_mips(tool, work):
    failures = []
    rng = np.random.default_rng(5)
    # 520 x 272 spans several of the resampler's tiles (128 x 64 samples) at level 1.
    for w, h in ((64, 32), (16, 128), (8, 2), (520, 272)):
        picture = rng.integers(0, 256, (h, w, 4), dtype=np.uint8)
        for name, (f, width) in FILTERS.items():
            for linear in (False, True):
                levels = run(tool, ["mips", name, "1" if linear else "0"], picture, work)
                values = to_float(picture, linear)
                expected = []
                while values.shape[0] >= 2 and values.shape[1] >= 2:
                    sh, sw = values.shape[:2]
                    values = resample(values, matrix(f, width, sw, sw // 2, True), matrix(f, width, sh, sh // 2, True))
                    expected.append(to_bytes(values, linear))
                label = f"mips {name} linear={linear} {w}x{h}"
                if [l.shape for l in levels] != [e.shape for e in expected]:
                    failures.append(f"{label}: levels {[l.shape for l in levels]}, expected {[e.shape for e in expected]}")
                    continue
                worst = max(int(np.abs(l.astype(int) - e.astype(int)).max()) for l, e in zip(levels, expected))
                # Float against double: a value near a halfway point may round either way.
                if worst > 1:
                    failures.append(f"{label}: off by {worst}")
    return failures


def check_resize(tool, work):
    failures = []
    for (w, h), (tw, th) in (((100, 75), (128, 64)), ((100, 75), (64, 64)), ((45, 200), (64, 256)), ((300, 3), (256, 4))):
        picture = band_limited(w, h, w * h)
        for linear in (False, True):
            (got,) = run(tool, ["resize", str(tw), str(th), "1" if linear else "0"], picture, work)
            mx, my = matrix(lanczos3, 3.0, w, tw, False), matrix(lanczos3, 3.0, h, th, False)
            expected = to_bytes(resample(to_float(picture, linear), mx, my), linear)
            label = f"resize {w}x{h} to {tw}x{th} linear={linear}"
            if got.shape != expected.shape:
                failures.append(f"{label}: {got.shape}, expected {expected.shape}")
                continue
            quality = psnr(got, expected)
            worst = int(np.abs(got.astype(int) - expected.astype(int)).max())
            print(f"{label}: PSNR {quality:.1f} dB, off by at most {worst}")
            if quality < 40 or worst > 1:
                failures.append(f"{label}: PSNR {quality:.1f} dB, off by {worst}")
    return failures


def print_taps():
    for name, (f, width) in FILTERS.items():
        row = matrix(f, width, 64, 32, True)[8, :]
        print(name, "from texel", int(np.nonzero(row)[0][0]), ", ".join(f"{v:.7f}" for v in row[row != 0]))


def main():
    if sys.argv[1:] == ["--print-taps"]:
        print_taps()
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as work:
        failures = check_mips(sys.argv[1], work) + check_resize(sys.argv[1], work)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
