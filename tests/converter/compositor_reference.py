#!/usr/bin/python3
"""Writes compositor_blend_table.inc: for every blend mode, pairs of backdrop and source
colours at several opacities and alphas, composited by psd-tools (Debian's
python3-psd-tools: its blend functions and its source-over compositing, Compositor.
_apply_source), as compositor_test.cpp checks the compositor against.

usage: compositor_reference.py > compositor_blend_table.inc

Four of psd-tools' functions are not what Photoshop renders, and are replaced here by the
reading that Photoshop's flattened images bear out (compositor_corpus.py measures them):
  soft light  psd-tools takes the square root for every backdrop; Photoshop, like the W3C
              formula, a cubic for backdrops up to 1/4;
  vivid light psd-tools renders hard mix; Photoshop burns and dodges with 2s, a black or
              white source winning over the backdrop;
  hue, saturation  psd-tools' SetSat scales the middle component wrongly ((mid - min) s /
              (max - min) is meant).
Dissolve is normal's colour here; its pattern is tested apart."""

import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")
import logging  # noqa: E402

logging.disable(logging.CRITICAL)

from psd_tools.composite import Compositor  # noqa: E402
from psd_tools.composite import blend  # noqa: E402
from psd_tools.constants import BlendMode  # noqa: E402


def soft_light(b, s):
    d = np.where(b <= 0.25, ((16 * b - 12) * b + 4) * b, np.sqrt(b))
    return np.where(s <= 0.5, b - (1 - 2 * s) * b * (1 - b), b + (2 * s - 1) * (d - b))


def vivid_light(b, s):
    with np.errstate(divide="ignore", invalid="ignore"):
        burn = np.clip(1 - (1 - b) / (2 * s), 0, 1)
        dodge = np.clip(b / (2 * (1 - s)), 0, 1)
    return np.where(s <= 0, 0.0, np.where(s >= 1, 1.0, np.where(s <= 0.5, burn, dodge))).astype(np.float32)


def set_sat(c, s):
    out = np.zeros_like(c)
    order = np.argsort(c, axis=2, kind="stable")
    lo, mid, hi = (np.take_along_axis(c, order[:, :, i:i + 1], axis=2) for i in range(3))
    spread = hi - lo
    with np.errstate(divide="ignore", invalid="ignore"):
        middle = np.where(spread > 0, (mid - lo) * s / spread, 0)
    np.put_along_axis(out, order[:, :, 1:2], middle, axis=2)
    np.put_along_axis(out, order[:, :, 2:3], np.where(spread > 0, s, 0), axis=2)
    return out


def hue(b, s):
    return blend._set_lum(set_sat(s, blend._sat(b)), blend._lum(b))


def saturation(b, s):
    return blend._set_lum(set_sat(b, blend._sat(s)), blend._lum(b))


FUNCTIONS = dict(blend.BLEND_FUNC)
FUNCTIONS.update({BlendMode.SOFT_LIGHT: soft_light, BlendMode.VIVID_LIGHT: vivid_light, BlendMode.HUE: hue,
                  BlendMode.SATURATION: saturation})

# Backdrop and source colours (8-bit codes), away from the lines where a mode jumps (hard
# mix at b + s = 1, the ends of burn and dodge), where float rounding decides.
PAIRS = [
    ((200, 40, 90), (30, 180, 120)),
    ((64, 128, 192), (240, 100, 20)),
    ((250, 230, 10), (90, 60, 170)),
    ((20, 20, 40), (140, 210, 250)),
    ((128, 90, 30), (128, 200, 70)),
    ((255, 0, 128), (0, 255, 60)),
]
OPACITIES = [255, 128]
SOURCE_ALPHAS = [255, 153]
BACKDROP_ALPHAS = [255, 128, 0]


def composite(mode, opacity, source_alpha, backdrop_alpha):
    n = len(PAIRS)
    backdrop = np.array([[b for b, _ in PAIRS]], dtype=np.float32) / 255
    source = np.array([[s for _, s in PAIRS]], dtype=np.float32) / 255
    c = Compositor((0, 0, n, 1), color=backdrop, alpha=np.full((1, n, 1), backdrop_alpha / 255, dtype=np.float32))
    shape = np.full((1, n, 1), source_alpha / 255, dtype=np.float32)
    alpha = shape * np.float32(opacity / 255)
    blend.BLEND_FUNC[mode] = FUNCTIONS.get(mode, blend.normal)
    c._apply_source(source, shape, alpha, mode)
    return np.concatenate([c._color, c._alpha], axis=2)[0]


def main():
    out = sys.stdout
    out.write("// Made by compositor_reference.py from psd-tools' compositing; do not edit.\n")
    out.write("// Pairs of backdrop and source colours (8-bit codes):\n")
    out.write("constexpr uint8_t kPairs[][2][3] = {\n")
    for b, s in PAIRS:
        out.write("    {{%d, %d, %d}, {%d, %d, %d}},\n" % (b + s))
    out.write("};\n")
    out.write("// Mode key, opacity, source alpha, backdrop alpha, then R, G, B, A of each pair.\n")
    out.write("const BlendCase kBlendCases[] = {\n")
    for mode in BlendMode:
        if mode == BlendMode.PASS_THROUGH:
            continue
        for opacity in OPACITIES:
            for sa in SOURCE_ALPHAS:
                for ba in BACKDROP_ALPHAS:
                    result = composite(mode, opacity, sa, ba)
                    values = ", ".join("{%s}" % ", ".join("%.6ff" % v for v in texel) for texel in result)
                    out.write('    {"%s", %d, %d, %d, {%s}},\n' % (mode.value.decode(), opacity, sa, ba, values))
    out.write("};\n")


if __name__ == "__main__":
    main()
