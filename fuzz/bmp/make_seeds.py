#!/usr/bin/env python3
"""Writes the seed corpus: tiny hand-made images, one per decoder path.

small.jpg beside them is an 8 × 8 baseline JPEG written once by our own encoder."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def info_header(width, height, bits, compression=0, colors_used=0, size_image=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image,
                       3780, 3780, colors_used, 0)


def bmp_file(dib, bits_offset):
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + bits_offset) + dib


def palette(*colors):
    return b"".join(struct.pack("<I", c) for c in colors)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_gray(width, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pack_codes(codes, bits):
    value, filled, out = 0, 0, bytearray()
    for c in codes:
        value |= c << filled
        filled += bits
        while filled >= 8:
            out.append(value & 0xFF)
            value >>= 8
            filled -= 8
    if filled:
        out.append(value)
    return bytes(out)


def gif():
    data = pack_codes([4, 1, 0, 4, 2, 3, 4, 1, 0, 5], 3)
    return (b"GIF89a" + struct.pack("<HHBBB", 3, 2, 0x91, 0, 0)
            + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
            + bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0])
            + bytes([0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2, len(data)]) + data + b"\0;")


def emf_header():
    return struct.pack("<II4i4iI", 1, 88, 0, 0, 95, 47, 0, 0, 2540, 1270, 0x464D4520).ljust(88, b"\0")


def payload(name, body):
    return bytes([len(name)]) + name.encode() + body


def main():
    os.makedirs(HERE, exist_ok=True)
    one_bit = info_header(3, 2, 1) + palette(0x112233, 0xAABBCC) + bytes([0xA0, 0, 0, 0, 0x60, 0, 0, 0])
    rle4_bits = bytes([3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 6, 0x89, 0, 1])
    rle4 = info_header(6, 2, 4, 2, 0, len(rle4_bits)) + palette(*[0x111111 * i for i in range(16)]) + rle4_bits
    rle8_bits = bytes([0, 3, 1, 2, 3, 0, 1, 2, 0, 0, 0, 2, 1, 1, 2, 3, 0, 1])
    rle8 = info_header(4, 3, 8, 1, 4, len(rle8_bits)) + palette(0x101010, 0xFF0000, 0xFF00, 0xFF) + rle8_bits
    bmp24 = info_header(2, 2, 24) + bytes([1, 2, 3, 4, 5, 6, 0, 0, 10, 11, 12, 13, 14, 15, 0, 0])
    v4 = (struct.pack("<IiiHHIIiiII", 108, 1, 1, 1, 32, 3, 0, 0, 0, 0, 0)
          + struct.pack("<5I", 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0x73524742)).ljust(108, b"\0")
    core = struct.pack("<IHHHH", 12, 2, 1, 1, 8) + bytes([0, 0, 255, 0, 255, 0])
    tiny_bmp = bmp_file(info_header(1, 1, 24) + bytes([0x30, 0x20, 0x10, 0]), 40)
    png = png_gray(2, [[0x10, 0xF0], [0x80, 0x40]])
    seeds = {
        "bmp_1bit_palette.bmp": bmp_file(one_bit, 48),
        "bmp_rle4.bmp": bmp_file(rle4, 40 + 64),
        "dib_rle8_delta.dib": rle8,
        "dib_rle8_run_past_line.dib": info_header(2, 1, 8, 1, 1) + palette(0) + bytes([3, 0, 0, 1]),
        "dib_rgb555.dib": info_header(3, 1, 16) + bytes([0, 0x7C, 0xE0, 3, 0x10, 0, 0, 0]),
        "bmp_bitfields565.bmp": bmp_file(info_header(2, 1, 16, 3) + struct.pack("<3I", 0xF800, 0x7E0, 0x1F)
                                         + bytes([0x1F, 0xF8, 0x10, 0x84]), 52),
        "bmp_24bit_bottom_up.bmp": bmp_file(bmp24, 40),
        "dib_32bit_top_down.dib": info_header(2, -2, 32) + bytes(range(16)),
        "dib_v4_alpha.dib": v4 + bytes([0x40, 0x80, 0xC0, 0x80]),
        "bmp_core_header.bmp": bmp_file(core + bytes([1, 0, 0, 0]), 18),
        "dib_huge.dib": info_header(65536, 65536, 24) + bytes(16),
        "gray.png": png,
        "transparent.gif": gif(),
        "picture_bitmap.bin": payload("TBitmap", struct.pack("<I", len(tiny_bmp)) + tiny_bmp),
        "picture_png.bin": payload("TPngImage", png),
        "picture_gif.bin": payload("TGIFImage", gif()),
        "picture_metafile.bin": payload("TMetafile", struct.pack("<I", 92) + emf_header()),
        "picture_jpeg_empty.bin": payload("TJPEGImage", struct.pack("<I", 0)),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
