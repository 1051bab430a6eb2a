#!/usr/bin/python3
"""The library's own layer reader and compositor against Photoshop: each document's layers
composited by converter_layer_document_tool (the reader the conversions use) and compared
with its flattened image, premultiplied, in 8-bit codes.

usage: layer_document_corpus.py TOOL [--min SHARE] PSD...

Prints, for each document, the share of texels within 2 codes and what was skipped; with
--min, fails when a document that skips nothing falls below it, or when a document's
composite is refused or is a white square."""

import os
import subprocess
import sys
import tempfile

import numpy as np


def compare(tool, path, work):
    a, b = os.path.join(work, "layers"), os.path.join(work, "flat")
    run = subprocess.run([tool, path, a, b], capture_output=True, text=True)
    lines = run.stdout.splitlines()
    matted, real = (v == "1" for v in lines[0].split()[2:4])
    skipped = [l for l in lines[1:] if not l.startswith("refused")]
    if run.returncode != 0:
        return "refused", skipped, False
    layers = np.fromfile(a, np.uint8).reshape(-1, 4).astype(np.int32)
    flat = np.fromfile(b, np.uint8).reshape(-1, 4).astype(np.int32)
    white = bool(np.all(layers == 255))
    if not real:
        return "no flattened image", skipped, white
    if flat.shape != layers.shape:
        return "flattened image unread", skipped, white

    def premultiplied(t):
        return np.concatenate([(t[:, :3] * t[:, 3:] + 127) // 255, t[:, 3:]], axis=1)

    def unmatted(t):  # Photoshop's matte: C a + 255 (1 - a), which is C a once the white is taken off
        return np.concatenate([t[:, :3] - (255 - t[:, 3:]), t[:, 3:]], axis=1)

    def unmatted_linear(t):  # a 32-bit document's matte is laid in linear light, before encoding
        alpha = t[:, 3:] / 255.0
        light = srgb_decode(t[:, :3] / 255.0) - (1.0 - alpha)
        straight = np.divide(np.clip(light, 0.0, 1.0), alpha, out=np.zeros_like(light), where=alpha > 0)
        return premultiplied(np.concatenate([np.round(srgb_encode(straight) * 255).astype(np.int32), t[:, 3:]], axis=1))

    if matted:
        flat = unmatted_linear(flat) if depth_of(path) == 32 else unmatted(flat)
    else:
        flat = premultiplied(flat)
    diff = np.abs(premultiplied(layers) - flat).max(axis=1)
    return float(np.mean(diff <= 2)), skipped, white


def depth_of(path):
    with open(path, "rb") as f:
        return int.from_bytes(f.read(24)[22:24], "big")


def srgb_decode(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def srgb_encode(v):
    v = np.clip(v, 0.0, 1.0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


def main():
    args = sys.argv[1:]
    tool = args.pop(0)
    minimum = None
    if args and args[0] == "--min":
        minimum = float(args[1])
        args = args[2:]
    failed = []
    with tempfile.TemporaryDirectory() as work:
        for path in args:
            share, skipped, white = compare(tool, path, work)
            note = "; skipped: " + ", ".join(s.replace("\t", " '") + "'" for s in skipped) if skipped else ""
            shown = share if isinstance(share, str) else f"{share:.4f}"
            print(f"{os.path.relpath(path, os.path.dirname(args[0]) if len(args) == 1 else os.path.commonpath(args))}: {shown}{' WHITE' if white else ''}{note}")
            if minimum is not None and ((white and not skipped) or (not skipped and (share == "refused" or
                                                                (isinstance(share, float) and share < minimum)))):
                failed.append(path)
    if failed:
        print("below the minimum:", *failed, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
