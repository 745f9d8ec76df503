#!/usr/bin/env python3
"""Draws the application icon (a coin on a rounded square) as PNG files in resources/."""
import math
import struct
import sys
import zlib
from pathlib import Path


def inside(x, y):
    """Colour of the point (x, y) in a unit square, or None outside the icon."""
    r = 0.18
    cx, cy = min(max(x, r), 1 - r), min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    d = math.hypot(x - 0.5, y - 0.5)
    if d < 0.30:
        # The yen mark: two arms meeting at the centre, a stem and two bars.
        u, v = x - 0.5, y - 0.5
        arm = abs(abs(u) - (0.0 - v) * 0.75) < 0.035 and -0.2 < v < 0.0
        stem = abs(u) < 0.032 and -0.02 < v < 0.2
        bars = abs(u) < 0.13 and (abs(v - 0.03) < 0.022 or abs(v - 0.1) < 0.022)
        if arm or stem or bars:
            return (15, 118, 110)
        return (255, 250, 235)
    if d < 0.34:
        return (240, 196, 80)
    t = y
    return (int(20 + 20 * t), int(150 - 40 * t), int(140 - 30 * t))


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (samples * samples)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent / "resources")
    for size in (16, 32, 48, 64, 256):
        (out / f"icon-{size}.png").write_bytes(render(size, 4 if size > 64 else 6))
