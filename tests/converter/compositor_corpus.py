#!/usr/bin/python3
"""The compositor against Photoshop itself: documents Photoshop wrote with a flattened
image are read with psd-tools (their layer records, channels and masks; vector masks
rasterised by psd-tools), composited by converter_compositor_tool, and compared with the
flattened image, premultiplied, in 8-bit codes.

usage: compositor_corpus.py TOOL [--min SHARE] PSD...

Prints, for each document, the share of texels within 2 codes and what was skipped; with
--min, fails when a document that uses only what the compositor renders falls below it."""

import os
import struct
import subprocess
import sys
import tempfile
import warnings

import numpy as np

warnings.filterwarnings("ignore")
import logging  # noqa: E402

logging.disable(logging.CRITICAL)

from psd_tools import PSDImage  # noqa: E402
from psd_tools.api.numpy_io import _parse_array, get_transparency_index, has_transparency  # noqa: E402
from psd_tools.composite import has_fill  # noqa: E402
from psd_tools.composite.vector import _get_color, draw_vector_mask  # noqa: E402
from psd_tools.constants import BlendMode, ChannelID, ColorMode, Resource, Tag  # noqa: E402

RENDERED_KINDS = {"pixel", "type", "smartobject", "shape", "solidcolorfill"}

# Adjustments psd-tools may take for pixel layers (the older brightness/contrast).
ADJUSTMENT_KEYS = {Tag.BRIGHTNESS_AND_CONTRAST, Tag.LEVELS, Tag.CURVES, Tag.EXPOSURE, Tag.VIBRANCE,
                   Tag.HUE_SATURATION, Tag.HUE_SATURATION_V4, Tag.COLOR_BALANCE, Tag.BLACK_AND_WHITE,
                   Tag.PHOTO_FILTER, Tag.CHANNEL_MIXER, Tag.COLOR_LOOKUP, Tag.INVERT, Tag.POSTERIZE,
                   Tag.THRESHOLD, Tag.GRADIENT_MAP, Tag.SELECTIVE_COLOR}

# Effects name their modes as descriptor enumerations.
DESCRIPTOR_MODES = {
    b"Nrml": b"norm", b"Dslv": b"diss", b"Drkn": b"dark", b"Mltp": b"mul ", b"CBrn": b"idiv",
    b"linearBurn": b"lbrn", b"darkerColor": b"dkCl", b"Lghn": b"lite", b"Scrn": b"scrn", b"CDdg": b"div ",
    b"linearDodge": b"lddg", b"lighterColor": b"lgCl", b"Ovrl": b"over", b"SftL": b"sLit", b"HrdL": b"hLit",
    b"vividLight": b"vLit", b"linearLight": b"lLit", b"pinLight": b"pLit", b"hardMix": b"hMix",
    b"Dfrn": b"diff", b"Xclu": b"smud", b"blendSubtraction": b"fsub", b"blendDivide": b"fdiv",
    b"H   ": b"hue ", b"Strt": b"sat ", b"Clr ": b"colr", b"Lmns": b"lum ",
}


def srgb_encode(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


class Dump:
    def __init__(self, psd):
        self.psd = psd
        self.depth = psd.depth
        self.out = bytearray()
        self.skipped = []

    def plane(self, values, bits=None):
        bits = bits or self.depth
        values = np.asarray(values, dtype=np.float64).reshape(-1)
        if bits == 8:
            data = np.round(values * 255).astype("<u1").tobytes()
        elif bits == 16:
            data = np.round(values * 65535).astype("<u2").tobytes()
        else:
            data = values.astype("<f4").tobytes()
        self.out += struct.pack("<BI", bits, values.size) + data

    def colour(self, c):
        c = list(c)[:3]
        if len(c) == 1:
            c = c * 3
        self.out += struct.pack("<3f", *c)

    def rect(self, bbox):
        left, top, right, bottom = bbox
        self.out += struct.pack("<4i", top, left, bottom, right)

    def mask(self, bbox, outside, disabled, values, bits=None):
        self.rect(bbox)
        self.out += struct.pack("<fB", outside, 1 if disabled else 0)
        self.plane(values, bits)

    def mode_key(self, mode):
        key = mode.value if isinstance(mode, BlendMode) else DESCRIPTOR_MODES.get(getattr(mode, "value", mode), mode)
        self.out += key

    def skip(self, name, kind):
        self.skipped.append((name, kind))

    def nodes(self, layers):
        for layer in layers:
            self.node(layer)
        self.out += b"\xff"

    def node(self, layer):
        kind = layer.kind
        group = layer.is_group()
        fill = planes = None
        vector = False
        if not group:
            if kind not in RENDERED_KINDS or any(key in ADJUSTMENT_KEYS for key in layer.tagged_blocks.keys()):
                self.skip(layer.name, kind if kind not in RENDERED_KINDS else "adjustment")
                return
            soco = layer.tagged_blocks.get_data(Tag.SOLID_COLOR_SHEET_SETTING)
            if kind == "solidcolorfill" or (not layer.has_pixels() and soco is not None):
                fill = _get_color(soco)
            elif layer.has_pixels():
                planes = layer.numpy("color"), layer.numpy("shape")
            elif kind == "shape":
                self.skip(layer.name, "shape without pixels")
                return
            # A fill's stored pixels are already cut to its path.
            vector = layer.has_vector_mask() and (not layer.has_pixels() or not has_fill(layer))
        overlays = [e for e in layer.effects if type(e).__name__ == "ColorOverlay" and e.enabled] \
            if layer.has_effects() else []
        if layer.tagged_blocks.get_data(Tag.KNOCKOUT_SETTING, 0):
            self.skip(layer.name, "knockout")
        for e in layer.effects if layer.has_effects() else []:
            if e.enabled and type(e).__name__ != "ColorOverlay":
                self.skip(layer.name, "effect " + type(e).__name__)
        name = layer.name.encode("utf-8")[:65535]
        self.out += struct.pack("<BH", 1 if group else 0, len(name)) + name
        self.mode_key(layer.blend_mode)
        fill_opacity = layer.tagged_blocks.get_data(Tag.BLEND_FILL_OPACITY, 255)
        clbl = layer.tagged_blocks.get_data(Tag.BLEND_CLIPPING_ELEMENTS, True)
        infx = layer.tagged_blocks.get_data(Tag.BLEND_INTERIOR_ELEMENTS, False)
        self.out += struct.pack("<6B", layer.opacity, fill_opacity, 1 if layer.visible else 0,
                                1 if layer.clipping_layer else 0, 1 if clbl else 0, 1 if infx else 0)
        colour_planes = 0 if planes is None or planes[0] is None else planes[0].shape[2]
        self.rect(layer.bbox if colour_planes else (0, 0, 0, 0))
        artboard = kind == "artboard"  # its content is cut to its rectangle
        has_mask = artboard or (layer.has_mask() and user_mask_present(layer))
        flags = (1 if fill is not None else 0) | (2 if overlays else 0) | (4 if has_mask else 0) \
            | (8 if vector else 0) | (16 if colour_planes and planes[1] is not None else 0)
        self.out += struct.pack("<BB", flags, colour_planes)
        for c in range(colour_planes):
            self.plane(planes[0][:, :, c])
        if flags & 16:
            self.plane(planes[1][:, :, 0])
        if fill is not None:
            self.colour(fill)
        if overlays:
            e = overlays[-1]
            self.colour(_get_color(e.value))
            self.mode_key(e.blend_mode)
            self.out += struct.pack("<B", int(round(float(e.opacity) * 255 / 100)))
        if artboard:
            left, top, right, bottom = layer.bbox
            self.mask(layer.bbox, 0.0, False, np.ones((bottom - top) * (right - left)))
        elif has_mask:
            self.layer_mask(layer)
        if vector:
            values, outside = draw_vector_mask(layer)[:, :, 0], 0.0
            params = layer.mask.parameters if layer.has_mask() else None
            values, outside = self.density(values, outside, params and params.vector_mask_density)
            if params and params.vector_mask_feather:
                self.skip(layer.name, "vector mask feather")
            self.mask((0, 0, self.psd.width, self.psd.height), outside, layer.vector_mask.disabled, values, 32)
        if group:
            self.nodes(layer)

    def layer_mask(self, layer):
        """The user mask: channel -2, unless Photoshop rendered that one from the vector
        mask ("user mask from render"); then channel -3, with the real rectangle and flags,
        where a user mask is there as well."""
        d = layer.mask._data
        if d.flags.user_mask_from_render:
            if d.real_flags is None:
                return False
            bbox = (d.real_left, d.real_top, d.real_right, d.real_bottom)
            outside, disabled, cid = d.real_background_color, d.real_flags.mask_disabled, ChannelID.REAL_USER_LAYER_MASK
        else:
            bbox = (d.left, d.top, d.right, d.bottom)
            outside, disabled, cid = d.background_color, d.flags.mask_disabled, ChannelID.USER_LAYER_MASK
        values = channel(layer, cid, bbox[2] - bbox[0], bbox[3] - bbox[1])
        if values is None:
            values, bbox = np.zeros(0), (0, 0, 0, 0)
        params = layer.mask.parameters
        values, outside = self.density(values.reshape(-1), outside / 255.0, params and params.user_mask_density)
        if params and params.user_mask_feather:
            self.skip(layer.name, "layer mask feather")
        self.mask(bbox, outside, disabled, values)
        return True

    @staticmethod
    def density(values, outside, density):
        """A mask's density, folded into its values: at d, a mask of m hides d (1 - m)."""
        if density is None or density >= 255:
            return values, outside
        d = density / 255.0
        return 1 - d * (1 - values), 1 - d * (1 - outside)


def channel(layer, cid, width, height):
    if width <= 0 or height <= 0:
        return None
    depth, version = layer._psd.depth, layer._psd.version
    for info, data in zip(layer._record.channel_info, layer._channels):
        if info.id == cid and len(data.data) > 0:
            return _parse_array(data.get_data(width, height, depth, version), depth)
    return None


def user_mask_present(layer):
    d = layer.mask._data
    return not d.flags.user_mask_from_render or d.real_flags is not None


def dump_tree(psd):
    d = Dump(psd)
    grey = psd.color_mode == ColorMode.GRAYSCALE
    d.out += b"PLTD" + struct.pack("<IIBBI", psd.width, psd.height, psd.depth, 0 if grey else 1, 1)
    d.nodes(psd)
    return bytes(d.out), d.skipped


def flattened(psd):
    """Photoshop's merged image, premultiplied, H x W x 4 in [0, 1] (32 bits: linear)."""
    data = psd._record.image_data.get_data(psd._record.header, False)
    data = _parse_array(data, psd.depth).reshape((-1, psd.height, psd.width)).transpose((1, 2, 0)).astype(np.float64)
    channels = 1 if psd.color_mode == ColorMode.GRAYSCALE else 3
    colour = np.repeat(data[:, :, :1], 3, axis=2) if channels == 1 else data[:, :, :3]
    if has_transparency(psd):
        alpha = data[:, :, get_transparency_index(psd)][:, :, None]
        colour = np.clip(colour - (1 - alpha), 0, 1)  # matted with white
    else:
        alpha = np.ones(colour.shape[:2] + (1,))
    return np.concatenate([colour, alpha], axis=2)


def codes(premultiplied, linear):
    colour, alpha = premultiplied[:, :, :3], premultiplied[:, :, 3:]
    if linear:
        straight = np.divide(colour, alpha, out=np.zeros_like(colour), where=alpha > 0)
        colour = srgb_encode(straight) * alpha
    return np.concatenate([colour, alpha], axis=2) * 255


def compare(tool, path):
    psd = PSDImage.open(path)
    if psd.color_mode not in (ColorMode.RGB, ColorMode.GRAYSCALE):
        return None, None, [("document", "%s mode" % psd.color_mode.name.lower())]
    version = psd.image_resources.get_data(Resource.VERSION_INFO)
    if version is not None and not version.has_composite:
        return None, None, [("document", "no flattened image")]
    if len(psd) == 0:
        return None, None, [("document", "no layers")]
    tree, skipped = dump_tree(psd)
    with tempfile.TemporaryDirectory() as tmp:
        tree_path, out_path = os.path.join(tmp, "tree"), os.path.join(tmp, "out")
        with open(tree_path, "wb") as f:
            f.write(tree)
        subprocess.run([tool, tree_path, out_path], check=True)
        ours = np.fromfile(out_path, dtype="<f4").reshape(psd.height, psd.width, 4).astype(np.float64)
    ours = np.concatenate([ours[:, :, :3] * ours[:, :, 3:], ours[:, :, 3:]], axis=2)
    linear = psd.depth == 32
    diff = np.abs(codes(ours, linear) - codes(flattened(psd), linear)).max(axis=2)
    return float((diff <= 2).mean()), float(diff.max()), skipped


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    tool, rest = args[0], args[1:]
    minimum = None
    if rest[:1] == ["--min"]:
        minimum, rest = float(rest[1]), rest[2:]
    failed = False
    for path in rest:
        try:
            share, worst, skipped = compare(tool, path)
        except Exception as e:  # a document psd-tools cannot take apart
            print("%-50s not read: %s" % (path, e))
            failed = failed or minimum is not None
            continue
        if share is None:
            print("%-50s not composited: %s" % (path, skipped[0][1]))
            continue
        note = "; skipped: " + ", ".join("%s (%s)" % s for s in skipped) if skipped else ""
        print("%-50s %7.3f%% within 2 codes, worst %5.1f%s" % (path, 100 * share, worst, note))
        if minimum is not None and not skipped and share < minimum:
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
