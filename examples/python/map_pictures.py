#!/usr/bin/python3
"""Lists the Dozidadad maps, evaluates each on a few points and writes each map's picture, as
`maphost render` draws it, into FOLDER/<MAP>.png; a colour map is drawn twice, with its default
colours and with colours of the example's own (FOLDER/<MAP>-own.png).

    PYTHONPATH=build/python DOZIDADAD_MAP_PATH=$PWD/build/bin examples/python/map_pictures.py out
"""

import os
import struct
import sys
import zlib

import numpy as np

import dozidadad

OWN_COLOURS = [(0.9, 0.6, 0.1), (0.1, 0.4, 0.8), (0.3, 0.7, 0.3)]


def write_png(path, pixels):
    """An 8-bit RGB or RGBA PNG of an (H, W, C) uint8 array, each row unfiltered."""
    height, width, channels = pixels.shape
    rows = b"".join(b"\0" + pixels[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))

    header = struct.pack(">IIBBBBB", width, height, 8, {3: 2, 4: 6}[channels], 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(folder, size=128):
    os.makedirs(folder, exist_ok=True)
    points = np.array([[1, 0, 0], [0, 0, 1], [0.3, 0.2, -0.9], [0, 1, 0]], dtype=np.float32)
    for plugin in dozidadad.find():
        if plugin.kind == "unusable":
            print(f"{plugin.name}: unusable: {plugin.problem}")
            continue
        with dozidadad.load(plugin.path) as m:
            if m.kind == "colour":
                values = m.colours(points)
                write_png(os.path.join(folder, f"{m.name}.png"), m.image(size, alpha=True))
                with m.block() as b:
                    b.colours = OWN_COLOURS[:m.colour_count]
                    write_png(os.path.join(folder, f"{m.name}-own.png"),
                              m.image(size, b, alpha=True))
            else:
                values = m.directions(points)
                write_png(os.path.join(folder, f"{m.name}.png"), m.image(size, alpha=True))
            print(f"{m.name} ({m.kind}): " +
                  "; ".join(" ".join(f"{v:.4g}" for v in row) for row in values))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: map_pictures.py FOLDER")
    try:
        main(sys.argv[1])
    except dozidadad.Error as error:
        sys.exit(f"map_pictures: {error}")
