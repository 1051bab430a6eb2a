#!/usr/bin/env python3
"""pelmor convert --unmatte against psd-tools' own un-matte (within 1), on documents laid
out as Photoshop writes a transparent one: a layer, a negative layer count, and a merged
image whose colours are blended with white. A document with a positive count keeps its
colours. Usage: unmatte_reference.py PELMOR [WRAPPER...]"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from psd_tools import PSDImage


def layer_record(w, h, planes):
    name = b"\x05Layer"
    name += b"\0" * (-len(name) % 4)
    extra = struct.pack(">II", 0, 0) + name  # no layer mask, no blending ranges
    rec = struct.pack(">iiiiH", 0, 0, h, w, 4)
    for cid in (-1, 0, 1, 2):
        rec += struct.pack(">hI", cid, 2 + w * h)
    rec += b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra
    data = b"".join(struct.pack(">H", 0) + planes[i].tobytes() for i in (3, 0, 1, 2))
    return rec, data


def write_psd(path, composite, layer_count):
    """composite: h x w x 4 uint8, as stored (already matted where it should be)."""
    h, w, _ = composite.shape
    planes = [composite[:, :, c].copy() for c in range(4)]
    rec, data = layer_record(w, h, planes)
    info = struct.pack(">h", layer_count) + rec + data
    info += b"\0" * (len(info) % 2)
    layers = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    with open(path, "wb") as f:
        f.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 4, h, w, 8, 3))
        f.write(struct.pack(">I", 0) + struct.pack(">I", 0))
        f.write(struct.pack(">I", len(layers)) + layers)
        f.write(struct.pack(">H", 0) + b"".join(p.tobytes() for p in planes))


def level0(raw_path, w, h):
    data = np.fromfile(raw_path, dtype=np.uint8)
    assert data[:4].tobytes() == b"ipaR", "not a texture"
    bgra = data[16:16 + w * h * 4].reshape(h, w, 4)[::-1]  # bottom row first in the file
    return bgra[:, :, [2, 1, 0, 3]].astype(np.int32)


def main():
    command = sys.argv[2:] + [sys.argv[1]]
    rng = np.random.default_rng(7)
    h, w = 64, 128
    yy, xx = np.mgrid[0:h, 0:w]
    # A cut-out: a soft disc and soft stripes over random colours, every alpha value present.
    disc = np.clip((24 - np.hypot(xx - 40, yy - 32)) * 32, 0, 255)
    stripes = np.clip(np.sin(xx / 5.0) * 400, 0, 255) * (xx > 72)
    alpha = np.maximum(disc, stripes).astype(np.uint8)
    alpha.flat[:256] = np.arange(256)
    colour = rng.integers(0, 256, (h, w, 3))
    a = alpha.astype(np.float64)[:, :, None] / 255
    matted = np.rint(colour * a + 255 * (1 - a)).astype(np.uint8)
    composite = np.dstack([matted, alpha])

    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, count in (("matted", -1), ("unmatted", 1)):
            psd_path = os.path.join(tmp, name + ".psd")
            write_psd(psd_path, composite, count)
            psd = PSDImage.open(psd_path)
            assert psd._record.layer_and_mask_information.layer_info.layer_count == count
            result = subprocess.run(command + ["convert", "-q", "--unmatte", psd_path], capture_output=True, text=True)
            if result.returncode != 0:
                print(name, "convert failed:", result.stdout, result.stderr)
                return 1
            got = level0(os.path.join(tmp, name + ".raw"), w, h)
            if count < 0:
                reference = np.clip(np.rint(psd.numpy() * 255), 0, 255).astype(np.int32)  # psd-tools removes the matte
            else:
                reference = composite.astype(np.int32)  # no matte: as stored
            worst = int(np.abs(got - reference).max())
            alpha_same = np.array_equal(got[:, :, 3], composite[:, :, 3])
            limit = 1 if count < 0 else 0
            print(f"{name}: largest difference {worst} (allowed {limit}), alpha unchanged: {alpha_same}")
            if worst > limit or not alpha_same:
                failures += 1
            if count < 0 and np.array_equal(got, composite.astype(np.int32)):
                print("matted: nothing was un-matted")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
