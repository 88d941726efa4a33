"""A PNG reader on Python's zlib, for the pictures maphost writes: 8-bit RGB or RGBA, not
interlaced, any of the five row filters."""

import struct
import zlib

import numpy as np

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {2: 3, 6: 4}


def _chunks(data):
    offset = len(_SIGNATURE)
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        crc, = struct.unpack(">I", data[offset + 8 + length:offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in the {kind!r} chunk")
        yield kind, body
        offset += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))


def _unfilter(rows, width, channels):
    stride = width * channels
    out = np.zeros((len(rows), stride), dtype=np.int32)
    previous = np.zeros(stride, dtype=np.int32)
    for y, (kind, line) in enumerate(rows):
        line = np.frombuffer(line, dtype=np.uint8).astype(np.int32)
        if kind == 0:
            row = line
        elif kind == 2:
            row = (line + previous) & 0xFF
        else:
            # Sub, Average and Paeth depend on the pixel to the left: one pixel at a time.
            row = np.zeros(stride, dtype=np.int32)
            for x in range(0, stride, channels):
                left = row[x - channels:x] if x else np.zeros(channels, dtype=np.int32)
                up = previous[x:x + channels]
                if kind == 1:
                    guess = left
                elif kind == 3:
                    guess = (left + up) // 2
                elif kind == 4:
                    upper_left = previous[x - channels:x] if x else np.zeros(channels, np.int32)
                    guess = _paeth(left, up, upper_left)
                else:
                    raise ValueError(f"unknown PNG filter {kind}")
                row[x:x + channels] = (line[x:x + channels] + guess) & 0xFF
        out[y] = row
        previous = row
    return out


def read_png(path):
    """The pixels of a PNG file as an (H, W, C) uint8 array."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(_SIGNATURE):
        raise ValueError(f"{path} is not a PNG file")
    header, stream = None, b""
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            stream += body
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in _CHANNELS or interlace:
        raise ValueError(f"{path}: only 8-bit RGB(A) without interlacing is read here")
    channels = _CHANNELS[colour_type]
    raw = zlib.decompress(stream)
    stride = width * channels + 1
    rows = [(raw[y * stride], raw[y * stride + 1:(y + 1) * stride]) for y in range(height)]
    return _unfilter(rows, width, channels).astype(np.uint8).reshape(height, width, channels)
