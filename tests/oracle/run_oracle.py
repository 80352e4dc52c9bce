#!/usr/bin/env python3
"""Compares sampleconv with the reference model in oracle.py, byte for byte.

usage: run_oracle.py SAMPLECONV [--keep DIR] [--quick] [--seed N] [--random K] [-v]
                     [--model-cache DIR]

Synthesises a varied set of small import files of every readable type and
encoding, identifies each with `sampleconv info --json` and converts each
into every export type with every format the type offers plus the kept
format, with and without modification options, and compares every output
file with what the model writes.  Exit status 0 when all agree.

--model-cache DIR (or $ORACLE_MODEL_CACHE) keeps the model's exports there,
named by a hash of the model's sources, the import and the conversion, so
that further runs (on the plain loops, under the sanitizers) compare with
the same bytes without working them out again in Python.
"""

import hashlib
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

sys.dont_write_bytecode = True  # leave the source tree as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oracle as O  # noqa: E402

# ----------------------------------------------------------------------------
# Synthesis of sample values and import files


def signal(n, seed, kind="mix"):
    """n sample values in -32768..32767."""
    rnd = random.Random(seed)
    if kind == "silence":
        return [0] * n
    if kind == "full":
        return [32767 if (i // 3) % 2 else -32768 for i in range(n)]
    if kind == "quiet":
        return [int(300 * math.sin(i * 0.05)) + rnd.randint(-20, 20) for i in range(n)]
    out = []
    for i in range(n):
        v = int(30000 * math.sin(i * 0.031 + seed) + rnd.randint(-3000, 3000))
        r = rnd.random()
        if r < 0.01:
            v = 32767
        elif r < 0.02:
            v = -32768
        elif r < 0.03:
            v = rnd.choice((-1, 0, 1, 255, 256, -256, -257, 127, 128))
        out.append(max(-32768, min(32767, v)))
    return out


def pcm_bytes(vals, bits, signed, big):
    if bits == 16:
        if not signed:
            vals = [(v + 0x8000) & 0xFFFF for v in vals]
            return struct.pack((">%dH" if big else "<%dH") % len(vals), *vals)
        return struct.pack((">%dh" if big else "<%dh") % len(vals), *vals)
    b = [(v >> 8) & 0xFF for v in vals]
    if not signed:
        b = [x ^ 0x80 for x in b]
    return bytes(b)


def rand_bytes(n, seed):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(256) for _ in range(n))


def chunk_le(cid, body):
    return cid + struct.pack("<I", len(body)) + body


def wav(ch, bits, data, rate=22050, fmt_extra=b"", pre=b"", mid=b"", post=b"", data_size=None,
        tag=1, form=b"WAVE"):
    bps = 2 if bits > 8 else 1
    fmtb = struct.pack("<HHIIHH", tag, ch, rate, rate * ch * bps, ch * bps, bits) + fmt_extra
    ds = len(data) if data_size is None else data_size
    body = form + pre + chunk_le(b"fmt ", fmtb) + mid + b"data" + struct.pack("<I", ds) + data + post
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ext80(rate):
    return O.float_to_ieee10(float(rate)) if not isinstance(rate, bytes) else rate


def aiff(ch, bits, data, rate=22050, aifc=False, comp=b"NONE", offset=0, pre=b"", post=b"",
         first=b"FORM"):
    comm = struct.pack(">hIh", ch, 0, bits) + ext80(rate)
    if aifc:
        comm += comp + b"\x04none"
        if len(comm) & 1:
            comm += b"\0"
    ssnd = struct.pack(">II", offset, 0) + bytes(offset) + data
    body = (b"AIFC" if aifc else b"AIFF") + pre + b"COMM" + struct.pack(">I", len(comm)) + comm
    body += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd + post
    return first + struct.pack(">I", len(body)) + body


def avr(stereo, bits, signed, data, rate=22050, rate_top=0xFF):
    h = bytearray(128)
    h[0:4] = b"2BIT"
    h[4:12] = b"name\0\0\0\0"
    struct.pack_into(">HHHHH", h, 12, 0xFFFF if stereo is True else (stereo or 0), bits,
                     0xFFFF if signed is True else (signed or 0), 0, 0xFFFF)
    struct.pack_into(">I", h, 22, rate_top << 24 | rate)
    struct.pack_into(">I", h, 26, 12345)
    return bytes(h) + data


def snd(ch, enc, data, rate=8000, offset=28, size=None):
    h = struct.pack(">4sIIIII", b".snd", offset, len(data) if size is None else size, enc, rate, ch)
    h += bytes(max(0, offset - 24))
    return h[:offset] + data


def hsn(stereo, bits, data, rate10=2205, magic=b"HSND1.0\0"):
    h = bytearray(90)
    h[0:len(magic)] = magic
    struct.pack_into(">IHHHH", h, 20, len(data), rate10, stereo, 0, bits)
    hl = 48 if magic[4:5] in (b"\0", b"") else 90
    return bytes(h[:hl]) + data


def dvsm(mode, pack, blen, data, ratefield=7, chunks=b""):
    h = bytearray(16)
    h[0:5] = b"DVSM\0"
    struct.pack_into(">HH", h, 6, 16 + len(chunks), ratefield)
    h[10], h[11] = pack, mode
    struct.pack_into(">I", h, 12, blen)
    return bytes(h) + chunks + data


def fortune(fmt, flags, data, rate=22050, blen=1, extra=b"", version=b"Fortune V01.00"):
    h = bytearray(100)
    h[0:len(version)] = version
    struct.pack_into(">I", h, 62, len(extra))
    h[74], h[75] = fmt, flags
    struct.pack_into(">III", h, 80, blen, rate, len(data))
    return bytes(h) + extra + data


def delta_stream(stereo, blen, nbytes, seed, tail=0):
    """Deltapack data: whole blocks of blen bytes, random start values and codes."""
    rnd = random.Random(seed)
    out = bytearray()
    start = 4 if stereo else 2
    while len(out) < nbytes:
        out += rand_bytes(start, rnd.randrange(1 << 30))
        codes = bytearray(rnd.choice((0, 1, 2, 5, 8, 0x7F, 0x80, 0x81, 0xFF, 0xF8, rnd.randrange(256)))
                          if rnd.random() < 0.3 else rnd.randrange(256) for _ in range(blen - start))
        out += codes
    out = out[:nbytes]
    return bytes(out) + rand_bytes(tail, seed + 1)


def make_inputs(quick):
    """(name, file bytes, --raw argument or None, kind) tuples; kind 'trunc' marks
    files that end inside a frame: the incomplete frame is completed with zero
    bytes, an incomplete sample keeps the byte it has."""
    s = signal
    ins = []

    def add(name, data, raw=None, kind="full"):
        ins.append((name, data, raw, kind))

    # WAVE
    add("wav16s", wav(2, 16, pcm_bytes(s(2 * 1001, 1), 16, True, False), 44100))
    add("wav16m", wav(1, 16, pcm_bytes(s(777, 2), 16, True, False), 11025))
    add("wav8m", wav(1, 8, pcm_bytes(s(1235, 3), 8, False, False), 8000))
    add("wav8s", wav(2, 8, pcm_bytes(s(2 * 333, 4), 8, False, False), 22050))
    add("wav_chunks", wav(2, 16, pcm_bytes(s(2 * 300, 5), 16, True, False), 32000, fmt_extra=b"\0\0",
                          pre=chunk_le(b"LIST", b"abcd" * 3), mid=chunk_le(b"fact", b"\1\2\3\4"),
                          post=chunk_le(b"junk", rand_bytes(64, 6))))
    add("wav_long_size", wav(1, 16, pcm_bytes(s(500, 7), 16, True, False), 48000, data_size=0xFFFFFFFF))
    add("wav24", wav(1, 24, rand_bytes(900, 8), 44100))
    add("wav_silence", wav(2, 16, bytes(4 * 800), 44100))
    add("wav_full", wav(2, 16, pcm_bytes(s(2 * 600, 9, "full"), 16, True, False), 44100))
    add("wav_quiet", wav(1, 16, pcm_bytes(s(1500, 10, "quiet"), 16, True, False), 16000))
    add("wav_empty", wav(2, 16, b"", 44100))
    add("wav_trunc", wav(2, 16, pcm_bytes(s(2 * 100, 11), 16, True, False) + b"\x12\x34\x56"), kind="trunc")
    # block boundaries: a bit over one buffer of standard stream
    add("wav16s_block", wav(2, 16, pcm_bytes(s(2 * 32768 + 2 * 250, 12), 16, True, False), 44100),
        kind="big")
    add("wav8m_block", wav(1, 8, pcm_bytes(s(32768 + 7, 13), 8, False, False), 22050), kind="big")
    # Raw
    for code, rate in ((1, 8000), (3, 11025), (5, 9000), (7, 44100), (8, 8000), (9, 22050),
                       (10, 12000), (11, 44100), (12, 8195), (13, 7000), (14, 8000), (15, 96000),
                       (32, 8000), (33, 8000)):
        fmt = O.code_to_fmt(code)
        n = 1201 * (2 if fmt & 2 else 1)
        if fmt & O.FMT_MULAW:
            data = rand_bytes(n, code)
        else:
            data = pcm_bytes(s(n, 20 + code), 16 if fmt & 1 else 8, bool(fmt & 4), bool(fmt & 8))
        add("raw%d" % code, data, "%d:%d" % (code, rate))
    add("raw_odd16", rand_bytes(1001, 30), "13:8000", kind="trunc")
    add("raw_odd16s", rand_bytes(1003, 31), "15:8000", kind="trunc")
    add("raw_odd8s", rand_bytes(1001, 32), "10:8000", kind="trunc")
    # AIFF
    add("aiff16s", aiff(2, 16, pcm_bytes(s(2 * 700, 40), 16, True, True), 44100))
    add("aiff8m", aiff(1, 8, pcm_bytes(s(999, 41), 8, True, True), 22050.9, offset=4,
                       post=b"MARK" + struct.pack(">I", 10) + bytes(10)))
    add("aifc16m", aiff(1, 16, pcm_bytes(s(600, 42), 16, True, True), 48000, aifc=True))
    add("aiff24", aiff(2, 24, rand_bytes(1200, 43), 8000, first=b"XXXX",
                       pre=b"ANNO" + struct.pack(">I", 8) + b"hi COMM!"))
    # AVR
    add("avr16su", avr(True, 16, 0, pcm_bytes(s(2 * 640, 50), 16, False, True), 22050))
    add("avr8ms", avr(1, 8, True, pcm_bytes(s(901, 51), 8, True, True) + b"\x80\x7f", 8000, rate_top=0))
    add("avr8su", avr(True, 8, 1, pcm_bytes(s(2 * 300, 52), 8, False, True), 32000))
    # SND
    add("snd_mu_m", snd(1, 1, rand_bytes(1500, 60), 8000))
    add("snd16s", snd(2, 3, pcm_bytes(s(2 * 500, 61), 16, True, True), 44100, offset=40, size=0xFFFFFFFF))
    add("snd8s", snd(2, 2, pcm_bytes(s(2 * 401, 62), 8, True, True), 11025))
    add("snd_mu_s", snd(2, 1, rand_bytes(2 * 555, 63), 8012))
    # HSN
    add("hsn8m48", hsn(0, 8, pcm_bytes(s(800, 70), 8, True, True), 4410, magic=b"HSND\0"))
    add("hsn16s", hsn(1, 16, pcm_bytes(s(2 * 512, 71), 16, True, True), 1102))
    add("hsn16m_x", hsn(2, 16, pcm_bytes(s(300, 72), 16, True, True), 800, magic=b"HSNDx\0"))
    # DVSM
    add("dvs16m", dvsm(3, 0, 1, pcm_bytes(s(700, 80), 16, True, True), ratefield=22050))
    add("dvs8s_clck", dvsm(0, 0, 1, pcm_bytes(s(2 * 400, 81), 8, True, True), ratefield=7,
                           chunks=b"INFO" + struct.pack(">H", 10) + b"abcd" + b"CLCK" + struct.pack(">H", 8) + b"\x01\x00"))
    add("dvs_d_s8", dvsm(1, 2, 8, delta_stream(True, 8, 8 * 300, 82), ratefield=2,
                         chunks=b"CLCK" + struct.pack(">H", 8) + b"\x03\x00"))
    add("dvs_d_m", dvsm(2, 2, 101, delta_stream(False, 101, 101 * 9 + 40, 83), ratefield=5))
    add("dvs_d_s_trunc", dvsm(0, 2, 40, delta_stream(True, 40, 40 * 5 + 3, 84), ratefield=22050),
        kind="trunc")
    # FORTUNE
    add("cit_mu_s", fortune(4, 1, rand_bytes(2 * 450, 90), 22050))
    add("cit_mu_m", fortune(5, 1, rand_bytes(777, 91), 8000, extra=bytes(28)))
    add("cit16s", fortune(0, 1, pcm_bytes(s(2 * 333, 92), 16, True, True), 44100))
    add("cit8m", fortune(1, 0, pcm_bytes(s(654, 93), 8, True, True), 11025))
    add("cit_d_s", fortune(2, 1, delta_stream(True, 1002, 1002 * 3 + 500, 94), 32000, blen=1002))
    add("cit_d_m", fortune(3, 1, delta_stream(False, 257, 257 * 4, 95), 16000, blen=257))
    # Deltapack over a block boundary: reads that start inside a packed block
    add("cit_d_s_block", fortune(2, 1, delta_stream(True, 1000, 1000 * 70 + 300, 96), 44100, blen=1000),
        kind="big")
    add("dvs_d_s8_block", dvsm(1, 2, 8, delta_stream(True, 8, 8 * 12000, 98), ratefield=6), kind="big")
    add("cit_d_m3_block", fortune(3, 1, delta_stream(False, 3, 3 * 17000 + 2, 99), 11025, blen=3),
        kind="big")
    # one frame past a full block: lowering the rate leaves an empty last block
    add("wav8m_16385", wav(1, 8, pcm_bytes(s(16385, 21), 8, True, False), 44100), kind="big")
    add("wav8m_block1", wav(1, 8, pcm_bytes(s(32769, 14), 8, True, False), 44100), kind="big")
    add("dvs_d_m_block", dvsm(3, 2, 3001, delta_stream(False, 3001, 3001 * 12 + 5, 97), ratefield=22050),
        kind="big")
    # odd corners of the headers
    add("wav_oddchunk", wav(1, 16, pcm_bytes(s(50, 15), 16, True, False), pre=chunk_le(b"odd ", b"abcde")))
    add("wav_oddchunk_pad", wav(1, 16, pcm_bytes(s(50, 15), 16, True, False),
                                pre=chunk_le(b"odd ", b"abcde") + b"\0"))
    add("wav_fmt14", b"RIFF\0\0\0\0WAVEfmt \x0e\0\0\0" + struct.pack("<HHIIH", 1, 2, 8000, 32000, 4)
        + b"data" + struct.pack("<I", 40) + rand_bytes(40, 16))
    add("aiff_ssnd_small", b"FORM\0\0\0\0AIFFCOMM" + struct.pack(">IhIh", 18, 1, 0, 8) + ext80(8000)
        + b"SSND" + struct.pack(">III", 18, 100, 0) + rand_bytes(10, 44))
    add("snd_off24", snd(1, 2, rand_bytes(300, 64), 8000, offset=24))
    add("dvs_h8", dvsm(2, 0, 1, rand_bytes(200, 85), ratefield=0)[:6] + b"\0\x08"
        + dvsm(2, 0, 1, rand_bytes(200, 85), ratefield=0)[8:])
    add("cit_x_past_end", fortune(1, 0, rand_bytes(50, 96), 8000, extra=b"")[:62] + struct.pack(">I", 1000)
        + fortune(1, 0, rand_bytes(50, 96), 8000)[66:])
    add("wav16s_512", wav(2, 16, pcm_bytes(s(2 * 256, 22), 16, True, False), 44100))
    add("avr_empty", avr(True, 16, True, b"", 44100))
    add("cit_d_empty", fortune(2, 1, b"", 44100, blen=100))
    add("raw_fast", pcm_bytes(s(2 * 400, 17), 16, True, True), "15:300000")
    add("raw_slow", pcm_bytes(s(60, 18), 8, True, True), "12:200")
    add("raw_tiny_rate", pcm_bytes(s(10, 19), 8, True, True), "12:2")
    if quick:
        ins = [i for i in ins if i[3] != "big"]
    return ins


def random_inputs(seed, count):
    """Headers with random field values and random sample data, every type."""
    rnd = random.Random(seed)
    out = []
    for i in range(count):
        t = rnd.choice(("wav", "aiff", "avr", "snd", "hsn", "dvs", "dvsd", "cit", "citd", "raw"))
        n = rnd.choice((0, 1, 2, 3, 4, 5, 7, 64, 101, 256, 999, 1500))
        data = rand_bytes(n, rnd.randrange(1 << 30))
        rate = rnd.choice((0, 1, 7, 100, 4000, 8000, 11025, 22050, 44100, 48000, 96000))
        raw = None
        if t == "wav":
            f = wav(rnd.choice((1, 2, 2, 3)), rnd.choice((8, 16, 12, 24, 32)), data, rate,
                    tag=rnd.choice((1, 1, 1, 3)), data_size=rnd.choice((None, None, n // 2, n + 10)))
        elif t == "aiff":
            f = aiff(rnd.choice((1, 2, 0)), rnd.choice((8, 16, 24)), data, rate or 8000,
                     aifc=rnd.random() < 0.3, offset=rnd.choice((0, 0, 3, 8)))
        elif t == "avr":
            f = avr(rnd.choice((True, 0, 1)), rnd.choice((8, 16, 16, 12)), rnd.choice((True, 0, 1)),
                    data, rate & 0xFFFFFF, rate_top=rnd.randrange(256))
        elif t == "snd":
            f = snd(rnd.choice((1, 2, 4)), rnd.choice((1, 2, 3, 3, 5)), data, rate,
                    offset=rnd.choice((28, 28, 32, 24)))
        elif t == "hsn":
            f = hsn(rnd.choice((0, 1, 2)), rnd.choice((8, 16, 0)), data, rate // 10 & 0xFFFF,
                    magic=rnd.choice((b"HSND\0", b"HSND1.0\0", b"HSNDz\0")))
        elif t in ("dvs", "dvsd"):
            mode = rnd.choice((0, 1, 2, 3, 3, 4))
            if t == "dvsd":
                blen = rnd.choice((3, 4, 5, 6, 8, 10, 13, 64, 200))
                data = delta_stream(mode in (0, 1), blen, n, rnd.randrange(1 << 30))
                pack = 2
            else:
                blen, pack = 1, rnd.choice((0, 0, 0, 1))
            rf = rnd.choice((0, 3, 7, 9, 300, rate & 0xFFFF))
            chunks = rnd.choice((b"", b"CLCK" + struct.pack(">H", 8) + bytes([rnd.randrange(4), 0]),
                                 b"ABCD" + struct.pack(">H", 6)))
            f = dvsm(mode, pack, blen, data, ratefield=rf, chunks=chunks)
        elif t in ("cit", "citd"):
            flags = rnd.choice((0, 1, 1))
            fmt = rnd.choice((0, 1, 4, 5, 6)) if t == "cit" else rnd.choice((2, 3))
            blen = rnd.choice((3, 4, 6, 9, 50, 301)) if t == "citd" else 1
            if t == "citd":
                flags = 1
                data = delta_stream(fmt == 2, blen, n, rnd.randrange(1 << 30))
            f = fortune(fmt, flags, data, rate, blen=blen, extra=bytes(rnd.choice((0, 0, 3))))
        else:
            code = rnd.choice(O.list_codes(8))
            f = data
            raw = "%d:%d" % (code, rnd.choice((1, 8000, 22050, 44100)))
        out.append(("rnd%03d_%s" % (i, t), f, raw, "random"))
    return out


def random_jobs(inputs, seed):
    rnd = random.Random(seed)
    jobs = []
    for name, data, raw, kind in inputs:
        for _ in range(3):
            typ = rnd.randrange(9)
            code = rnd.choice([None] + O.list_codes(typ))
            o = {}
            if rnd.random() < 0.3:
                o["norm"] = True
            if rnd.random() < 0.3:
                o["fade"] = (rnd.choice((0, 1, 5, 50, 9999)), rnd.choice((0, 2, 30, 9999)))
            if rnd.random() < 0.3:
                o["rate"] = rnd.choice((8000, 11025, 16000, 22050, 44100, 48000, 5000, 96000, 12345))
                _, spec = oracle_spec(data, raw)
                if 0 < spec.Freq * 50 < o["rate"]:
                    del o["rate"]  # keep the model's work small
            if rnd.random() < 0.2:
                o["lowpass"] = rnd.choice((100, 700, 3000, 20000))
            jobs.append((name, data, raw, kind, typ, code, o))
    return jobs


# Files that identification must refuse or describe in a particular way.
def make_ident_cases():
    d = pcm_bytes(signal(100, 1), 16, True, False)
    return [
        ("riff_other", wav(2, 16, d, form=b"AVI ")),
        ("riff_short", b"RIFF\0\0\0\0WA"),
        ("wav_nonpcm", wav(2, 16, d, tag=3)),
        ("riff_8", b"RIFF\0\0\0\0"),
        ("riff_wave_only", b"RIFF\4\0\0\0WAVE"),
        ("wav_fmt0", b"RIFF\0\0\0\0WAVEfmt \0\0\0\0" + chunk_le(b"fmt ", bytes(16))),
        ("wav_fmt_cut", b"RIFF\0\0\0\0WAVEfmt \x10\0\0\0\1\0\2\0"),
        ("wav_data_first", b"RIFF\0\0\0\0WAVE" + chunk_le(b"data", d[:8])
         + chunk_le(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8))),
        ("wav_bits8", wav(1, 8, d)),
        ("wav_bits9", wav(1, 9, d)),
        ("aiff_lower", b"FORM\0\0\0\0aiff" + aiff(1, 8, d)[12:]),
        ("aiff_comm_first", b"COMM\0\0\0\x20AIFF" + aiff(1, 8, d)[12:]),
        ("aiff_ssnd_at_end", aiff(1, 8, b"")[:-8]),
        ("wav_3ch", wav(3, 16, d)),
        ("wav_nodata", wav(2, 16, d)[:36]),
        ("aiff_nocomm", b"FORM\0\0\0\x20AIFF" + b"SSND" + struct.pack(">I", 8) + bytes(8)),
        ("aifc_comp", aiff(1, 16, d, aifc=True, comp=b"sowt")),
        ("aiff_3ch", aiff(3, 16, d)),
        ("aiff_nossnd", aiff(1, 8, d)[:12 + 8 + 18]),
        ("aiff_inf", aiff(1, 8, d, rate=b"\x7f\xff\x80" + bytes(7))),
        ("aiff_neg", aiff(1, 8, d, rate=b"\xc0\x0e\xac\x44" + bytes(6))),
        ("aiff_zero_rate", aiff(1, 8, d, rate=bytes(10))),
        ("aiff_short_ssnd", aiff(1, 8, b"", offset=0)[:-0 or None]),
        ("avr12", avr(True, 12, True, d)),
        ("avr_short", avr(True, 16, True, b"")[:127]),
        ("snd_enc27", snd(1, 27, d)),
        ("snd_enc6", snd(1, 6, d)),
        ("snd_ch3", snd(3, 2, d)),
        ("hsn_short", hsn(1, 16, b"")[:47]),
        ("hsn_flags", hsn(0xFFFF, 12, d)),
        ("dvs_mode5", dvsm(5, 0, 1, d)),
        ("dvs_pack1", dvsm(1, 1, 1, d)),
        ("dvs_code9", dvsm(1, 0, 1, d, ratefield=9)),
        ("dvs_code256", dvsm(1, 0, 1, d, ratefield=256)),
        ("dvs_257", dvsm(1, 0, 1, d, ratefield=257)),
        ("dvs_clck_even", dvsm(1, 0, 1, d, ratefield=7, chunks=b"CLCK" + struct.pack(">H", 8) + b"\x02\x00")),
        ("dvs_clck_big", dvsm(1, 0, 1, d, ratefield=0x5622, chunks=b"CLCK" + struct.pack(">H", 8) + b"\x01\x00")),
        ("dvs_chunk_stuck", dvsm(1, 0, 1, d, ratefield=3, chunks=b"ABCD\0\0" + b"CLCK\0\x08\x01\x00")),
        ("dvs_clck_short", dvsm(1, 0, 1, d, ratefield=7, chunks=b"CLCK\0\x04\x01\x00")),
        ("dvs_chunk_past_h", dvsm(1, 0, 1, d, ratefield=2, chunks=b"ABCD\0\x40\0\0")),
        ("dvs_blen4", dvsm(1, 2, 4, d)),
        ("dvs_blen_odd", dvsm(1, 2, 9, d)),
        ("dvs_mblen2", dvsm(3, 2, 2, d)),
        ("dvs_mblen3", dvsm(3, 2, 3, d)),
        ("dvs_nozero", b"DVSMx" + bytes(11) + d),
        ("cit_v02", fortune(0, 1, d, version=b"Fortune V02.00")),
        ("cit_nover", fortune(0, 1, d, version=b"Fortune")),
        ("cit_flags0_fmt2", fortune(2, 0, d)),
        ("cit_fmt6", fortune(6, 1, d)),
        ("cit_x28", fortune(1, 1, d, extra=bytes(28))),
        ("cit_x_wrap", fortune(1, 1, d)[:62] + struct.pack(">I", 0xFFFFFFF0) + fortune(1, 1, d)[66:]),
        ("snd_off_huge", snd(1, 2, d, offset=28)[:4] + struct.pack(">I", 0xFFFFFFF0) + snd(1, 2, d)[8:]),
        ("aiff_off_huge", aiff(1, 8, d, offset=0).replace(b"SSND" + struct.pack(">I", 8 + len(d)) + bytes(4),
                                                           b"SSND" + struct.pack(">I", 8 + len(d)) + b"\xff\xff\xff\xf0")),
        ("cit_blen_odd", fortune(2, 1, d, blen=7)),
        ("avr_named_aiff", avr(True, 16, True, d)[:8] + b"AIFF" + avr(True, 16, True, d)[12:]),
        ("cit_flags81", fortune(0, 0x81, d)),
        ("cit_flags2_fmt1", fortune(1, 2, d)),
        ("empty", b""),
        ("random", rand_bytes(333, 5)),
    ]


# ----------------------------------------------------------------------------
# Running sampleconv

class Runner:
    def __init__(self, exe, tmp):
        self.exe, self.tmp = exe, tmp
        self.n = 0

    def path(self, name):
        return os.path.join(self.tmp, name)

    def run(self, args):
        p = subprocess.run([self.exe] + args, capture_output=True)
        return p.returncode, p.stdout, p.stderr

    def info(self, fname, raw=None):
        args = ["info", "--json"] + (["--raw", raw] if raw else []) + [self.path(fname)]
        rc, out, err = self.run(args)
        try:
            return json.loads(out.decode("utf-8").strip().splitlines()[0]), rc
        except (ValueError, IndexError):
            return None, rc

    def convert(self, fname, outname, typ, code, raw, opts):
        args = ["convert", "-q", "-y", "-t", str(typ)]
        if code is not None:
            args += ["-f", str(code)]
        if raw:
            args += ["--raw", raw]
        args += opts + [self.path(fname), self.path(outname)]
        rc, _, err = self.run(args)
        data = None
        if rc == 0:
            with open(self.path(outname), "rb") as f:
                data = f.read()
            os.unlink(self.path(outname))
        return rc, data, err.decode("utf-8", "replace")


def oracle_spec(data, raw):
    res, spec = O.get_info(data)
    if raw and res == 1 and spec.Typ == 8:
        code, rate = raw.split(":")
        O.set_raw(spec, int(code), int(rate))
    spec.set_buffer()
    return res, spec


def first_diff(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def opts_args(o):
    args = []
    if o.get("norm"):
        args.append("-n")
    if o.get("fade"):
        args += ["--fade", "%d:%d" % o["fade"]]
    if o.get("rate"):
        args += ["-r", str(o["rate"])]
    if o.get("lowpass"):
        args += ["--lowpass", str(o["lowpass"])]
    elif o.get("rate"):
        args.append("--no-lowpass")  # -r alone comes with the filter
    return args


def _model_id():
    h = hashlib.sha256()
    for src in (O.__file__, os.path.abspath(__file__)):
        with open(src, "rb") as f:
            h.update(f.read())
    return h.digest()


MODEL_ID = _model_id()
MODEL_CACHE = None


def model_export(data, raw, typ, code, o):
    """oracle_export, through the cache when there is one."""
    if not MODEL_CACHE:
        return oracle_export(data, raw, typ, code, o)
    h = hashlib.sha256(MODEL_ID)
    h.update(repr((raw, typ, code, sorted(o.items()))).encode())
    h.update(data)
    key = h.hexdigest()
    path = os.path.join(MODEL_CACHE, key[:2], key)
    try:
        with open(path, "rb") as f:
            b = f.read()
        if b[:1] == b"N":
            return None
        if b[:1] == b"B":
            return b[1:]
    except OSError:
        pass
    want = oracle_export(data, raw, typ, code, o)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(b"N" if want is None else b"B" + want)
    os.replace(tmp, path)  # whole or not at all, for a run beside this one
    return want


def oracle_export(data, raw, typ, code, o):
    res, spec = oracle_spec(data, raw)
    fmt = spec.Fmt if code is None else O.code_to_fmt(code)
    if code is None and fmt & 0x30:
        # A kept mu-law or Deltapack format that the type lacks becomes 16-bit
        # linear: signed before unsigned, the Intel order before Motorola.
        kept = {v: k for k, v in O.SPECIAL_FMT.items()}[fmt]
        offered = O.list_codes(typ)
        if kept not in offered:
            stereo = fmt & 2
            for c in (1 | stereo | 4, 1 | stereo | 4 | 8, 1 | stereo, 1 | stereo | 8):
                if c in offered:
                    fmt = c
                    break
    # sampleconv's own rule: -r at the import's rate converts nothing and
    # derives no filter; an explicit --lowpass still filters.
    rate = o.get("rate")
    if rate is not None and rate == spec.Freq:
        rate = None
    return O.export(data, spec, typ, fmt, norm=o.get("norm"), fade=o.get("fade"),
                    rate=rate, lowpass=o.get("lowpass"))


RUNNER = None
KEEP = None


def check_job(idx_job):
    """Runs one conversion with sampleconv and the model; returns (kind, message or None)."""
    idx, (name, data, raw, kind, typ, code, o) = idx_job
    outname = "out%05d.%s" % (idx, O.TYPES[typ][1].lower())
    rc, got, err = RUNNER.convert(name, outname, typ, code, raw, opts_args(o))
    label = "%s -> %s %s %s" % (name, O.TYPES[typ][0], "kept" if code is None else code,
                                " ".join(opts_args(o)))
    res, spec = oracle_spec(data, raw)
    if res == O.WIDE:
        return kind, None
    if res == 1 and spec.Typ == 8 and not raw:
        res = 0  # a Raw import needs --raw
    if res != 1:
        return kind, ("%s: converted an import the model does not identify" % label) if rc == 0 else None
    want = model_export(data, raw, typ, code, o)
    if want is None:
        return kind, ("%s: converted, the model refuses" % label) if rc == 0 else None
    if rc != 0:
        return kind, "%s: exit %d: %s" % (label, rc, err.strip())
    if got == want:
        return kind, None
    i = first_diff(got, want)
    if KEEP:
        os.makedirs(KEEP, exist_ok=True)
        base = os.path.join(KEEP, "%s_%d_%s_%s" % (name, typ, code, "_".join(opts_args(o))))
        for ext, b in ((".got", got), (".want", want), (".in", data)):
            with open(base + ext, "wb") as f:
                f.write(b)
    return kind, ("%s: %d bytes, expected %d; first difference at %d (got %s, want %s)"
                  % (label, len(got), len(want), i, got[i:i + 8].hex(), want[i:i + 8].hex()))


OPTION_SETS = [
    {"norm": True},
    {"fade": (10, 20)},
    {"fade": (30, 9999)},
    {"norm": True, "fade": (25, 5)},
    {"rate": 22050},
    {"rate": 48000},
    {"rate": 7000, "lowpass": 1000},
    {"rate": 44100, "lowpass": 3000},
    {"rate": 22050, "norm": True, "fade": (5, 5)},
    {"lowpass": 5000},
    {"lowpass": 150},
    {"norm": True, "lowpass": 2500},
    {"rate": 20},
    {"fade": (9999, 0)},
    {"rate": 44100, "norm": True},
    {"rate": 8940},
    {"rate": 17880},
    {"rate": 11025, "lowpass": 100},
    {"rate": 14700},
    {"rate": 44101},
    {"lowpass": 1470},
    {"lowpass": 5512, "fade": (1, 1)},
    {"rate": 44099, "fade": (3, 3)},
]


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__)
        return 1
    exe = os.path.abspath(argv[0])
    keep = None
    if "--keep" in argv:
        keep = argv[argv.index("--keep") + 1]
    quick = "--quick" in argv
    seed = int(argv[argv.index("--seed") + 1]) if "--seed" in argv else 1995
    nrandom = int(argv[argv.index("--random") + 1]) if "--random" in argv else (40 if quick else 200)
    verbose = "-v" in argv
    global MODEL_CACHE
    if "--model-cache" in argv:
        MODEL_CACHE = argv[argv.index("--model-cache") + 1]
    else:
        MODEL_CACHE = os.environ.get("ORACLE_MODEL_CACHE") or None
    t0 = time.time()
    tmp = tempfile.mkdtemp(prefix="oracle.")
    runner = Runner(exe, tmp)
    failures, checks = [], 0

    def fail(kind, msg):
        failures.append(msg)
        if verbose:
            print("FAIL " + msg)

    inputs = make_inputs(quick)
    rnd_inputs = random_inputs(seed, nrandom)
    inputs += rnd_inputs
    # Our own exports read back: every type and format, made by the model.
    base = {i[0]: i for i in inputs}
    for src_name in ("wav16s", "cit_mu_m"):
        _, sdata, sraw, _ = base[src_name]
        for typ in range(8):
            for code in O.list_codes(typ):
                made = model_export(sdata, sraw, typ, code, {})
                inputs.append(("re_%s_%d_%d" % (src_name, typ, code), made, None, "reimport"))
    if "wav16s_block" in base:
        # packed files of several full blocks, at the original and a converted rate
        _, sdata, sraw, _ = base["wav16s_block"]
        for typ, code, o in ((3, 34, {}), (4, 35, {}), (4, 34, {"rate": 48000}), (3, 35, {"rate": 8000})):
            made = model_export(sdata, sraw, typ, code, o)
            inputs.append(("re_block_%d_%d_%s" % (typ, code, o.get("rate", 0)), made, None, "reimport"))
    analysis = {}
    for k, (name, data, raw, kind) in enumerate(inputs):
        res, spec = oracle_spec(data, raw)
        if res == 1:
            O.PARTIAL[0] = 0
            analysis[name] = O.analyse(data, spec)
            if O.PARTIAL[0]:
                inputs[k] = (name, data, raw, "trunc")
        with open(runner.path(name), "wb") as f:
            f.write(data)
    idents = make_ident_cases()
    for name, data in idents:
        with open(runner.path("id_" + name), "wb") as f:
            f.write(data)

    # Identification and analysis of every file.
    def check_info(item):
        name, data, raw, kind = item
        j, rc = runner.info(name, raw)
        return item, j, rc

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        infos = list(pool.map(check_info, inputs + [("id_" + n, d, None, "full") for n, d in idents]))
    for (name, data, raw, kind), j, rc in infos:
        res, spec = oracle_spec(data, raw)
        checks += 1
        if j is None:
            fail("hard", "%s: info gave no JSON (exit %d)" % (name, rc))
            continue
        if res == O.WIDE:
            if j.get("result") != 1:
                fail("hard", "%s: identification result %s, expected a wide import" % (name, j.get("result")))
            continue
        if j.get("result") != res:
            fail("hard", "%s: identification result %s, expected %d" % (name, j.get("result"), res))
            continue
        if res != 1:
            continue
        want = {"type": O.TYPES[spec.Typ][0], "typ": spec.Typ, "fmt": spec.Fmt, "rate": spec.Freq, "data_pos": spec.DataPos,
                "data_len": spec.DataLen, "exp_fac": spec.ExpFac, "delta_block": spec.DeltaBlock}
        frames, lo, hi = analysis[name] if name in analysis else O.analyse(data, spec)
        want.update({"frames": frames, "min": lo, "max": hi})
        F, R = frames, spec.Freq
        if R > 0:
            m = F // 60 // R
            sec = F // R - 60 * m
            hs = F * 100 // R - 6000 * m - 100 * sec
            want["duration"] = "%02d:%02d.%02d" % (m, sec, hs)
        want["size_kb"] = (F * 4 // spec.ExpFac) // 1024
        p = max(-lo, hi)
        for k, v in want.items():
            if j.get(k) != v:
                fail(kind, "%s: info %s = %r, expected %r" % (name, k, j.get(k), v))
        if p > 0:
            db, pct = "%4.1f" % (10 * math.log10(p / 32768.0)), "%5.1f" % (p / 327.68)
            got_db = "%4.1f" % j["peak_10log10_db"] if j.get("peak_10log10_db") is not None else None
            got_pct = "%5.1f" % j["peak_percent"] if j.get("peak_percent") is not None else None
            if (got_db, got_pct) != (db, pct):
                fail("hard", "%s: peak %s/%s, expected %s/%s" % (name, got_db, got_pct, db, pct))

    # Conversions: every type and format plus the kept format, then the options.
    jobs = []
    for name, data, raw, kind in inputs:
        res, spec = oracle_spec(data, raw)
        if res != 1 or kind == "random":
            continue
        for typ in range(9):
            codes = [None] + O.list_codes(typ)
            if kind == "reimport":
                if typ not in (7, 8):
                    continue
                codes = [None] if typ == 7 else [7]
            if quick and kind != "big":
                codes = codes[:2] + codes[-1:] if len(codes) > 3 else codes
            if kind == "big":
                codes = [None] + [c for c in O.list_codes(typ) if c in (7, 8, 13, 14, 32, 34, 35)]
            for code in codes:
                jobs.append((name, data, raw, kind, typ, code, {}))
    jobs += random_jobs([i for i in inputs if i[3] == "random"], seed)
    opt_inputs = ["wav16s", "wav8m", "raw33", "aiff16s", "cit_d_s", "snd_mu_m", "wav_silence",
                  "wav_full", "dvs_d_m", "raw_fast", "raw_slow", "avr_empty"]
    opt_targets = [(7, None), (3, 34), (4, 35), (0, 12), (8, 7), (4, 32)]
    by_name = {i[0]: i for i in inputs}
    for oi, o in enumerate(OPTION_SETS):
        for k, name in enumerate(opt_inputs):
            if name not in by_name:
                continue
            _, data, raw, kind = by_name[name]
            typ, code = opt_targets[(oi + k) % len(opt_targets)]
            jobs.append((name, data, raw, kind, typ, code, o))
            if oi % 3 == 0:
                typ, code = opt_targets[(oi + k + 3) % len(opt_targets)]
                jobs.append((name, data, raw, kind, typ, code, o))
    # the road of one export: 16-bit stereo WAVE at 44100 Hz to AIFF 8-bit mono signed at 22050 Hz,
    # volume maximised
    _, data, raw, kind = by_name["wav16s"]
    jobs.append(("wav16s", data, raw, kind, 0, 12, {"norm": True, "rate": 22050}))
    # rates the conversion cannot form are refused; a 15000-fold one is not
    _, data, raw, kind = by_name["raw_tiny_rate"]
    for o in ({"rate": 44100}, {"rate": 30000}, {"rate": 32767, "lowpass": 500}):
        jobs.append(("raw_tiny_rate", data, raw, kind, 7, None, o))
    if not quick and "wav16s_block" in by_name:
        _, data, raw, kind = by_name["wav16s_block"]
        for o, typ, code in (({"rate": 48000}, 3, 34), ({"rate": 22050, "norm": True}, 4, 35),
                             ({"fade": (100, 100)}, 7, None), ({"rate": 44100}, 3, 34),
                             ({"rate": 8000, "lowpass": 2000}, 4, 34)):
            jobs.append(("wav16s_block", data, raw, kind, typ, code, o))
        _, data, raw, kind = by_name["wav8m_block1"]
        for typ, code in ((3, 34), (4, 35), (7, None)):
            jobs.append(("wav8m_block1", data, raw, kind, typ, code, {"rate": 22050}))
        jobs.append(("wav8m_block1", data, raw, kind, 7, None, {"lowpass": 1000}))
        jobs.append(("wav8m_block1", data, raw, kind, 3, 35, {"rate": 48000, "lowpass": 1000}))
        _, data, raw, kind = by_name["wav8m_16385"]
        for typ, code in ((3, 34), (4, 35), (7, None)):
            jobs.append(("wav8m_16385", data, raw, kind, typ, code, {"rate": 48000}))
        for name in ("dvs_d_s8_block", "cit_d_m3_block"):
            _, data, raw, kind = by_name[name]
            jobs.append((name, data, raw, kind, 4, 34, {"rate": 44100}))
            jobs.append((name, data, raw, kind, 3, 35, {"fade": (300, 400), "norm": True}))
        _, data, raw, kind = by_name["cit_d_s_block"]
        jobs.append(("cit_d_s_block", data, raw, kind, 3, 35, {"rate": 32000}))
        jobs.append(("cit_d_s_block", data, raw, kind, 7, 7, {"norm": True, "fade": (200, 300)}))

    global RUNNER, KEEP
    RUNNER, KEEP = runner, keep
    workers = max(2, os.cpu_count() or 2)
    # The conversions added last are the model's longest (one takes a quarter
    # of the run): handed out first, none of them is left running alone.
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for kind, msg in pool.map(check_job, reversed(list(enumerate(jobs))), chunksize=8):
            checks += 1
            if msg:
                fail(kind, msg)

    shutil.rmtree(tmp, ignore_errors=True)
    dt = time.time() - t0
    for m in failures:
        print("FAIL " + m)
    print("oracle: %d checks, %d inputs, %d conversions in %.1f s" % (checks, len(inputs), len(jobs), dt))
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
