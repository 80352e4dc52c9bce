"""Reference model of the conversion engine, in plain Python.

Written independently of the C++ sources, step for step as the engine is
described: the standard stream and its converters, mu-law, Deltapack, every
file type's identification, reading and writing, the signal processing steps
and the analysis pass.  Slow but literal; meant for small files.

Blocks of the standard stream are lists of signed 16-bit samples (left,
right interleaved) together with their byte count; a count that ends inside
a sample (a truncated file) keeps the extra sample in the list, completed with
zero bytes, the way the engine completes an incomplete last frame.
"""

import math
import struct

FMT_16BIT, FMT_STEREO, FMT_SIGNED, FMT_MOTOROLA = 0x01, 0x02, 0x04, 0x08
FMT_DELTA, FMT_MULAW = 0x10, 0x20

BUF_SIZE = 131072

TYPES = [  # name, ext, pcm mask, special mask, importable
    ("AIFF", "AIF", 0xF000, 0, True),
    ("AIFF-Cubase", "AIF", 0xF000, 0, False),
    ("AVR", "AVR", 0xFF00, 0, True),
    ("DVSM", "DVS", 0xF000, 12, True),
    ("FORTUNE", "CIT", 0xF000, 15, True),
    ("HSN", "HSN", 0xF000, 0, True),
    ("SND", "SND", 0xF000, 3, True),
    ("WAVE", "WAV", 0x05A0, 0, True),
    ("Raw", "RAW", 0xFFAA, 3, True),
]

SPECIAL_FMT = {32: 0x26, 33: 0x24, 34: 0x16, 35: 0x14}


def list_codes(typ):
    _, _, pcm, spc, _ = TYPES[typ]
    return [n for n in range(16) if pcm >> n & 1] + [32 + n for n in range(4) if spc >> n & 1]


def code_to_fmt(code):
    return SPECIAL_FMT.get(code, code)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def s32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v >= 0x80000000 else v


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def is_chunk_id(b):
    return len(b) == 4 and all(0x20 <= c <= 0x7E for c in b)


def be16(b, o):
    return b[o] << 8 | b[o + 1]


def be32(b, o):
    return b[o] << 24 | b[o + 1] << 16 | b[o + 2] << 8 | b[o + 3]


def le16(b, o):
    return b[o] | b[o + 1] << 8


def le32(b, o):
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | b[o + 3] << 24


def put_be16(img, o, v):
    img[o:o + 2] = (v & 0xFFFF).to_bytes(2, "big")


def put_be32(img, o, v):
    img[o:o + 4] = (v & 0xFFFFFFFF).to_bytes(4, "big")


def put_le16(img, o, v):
    img[o:o + 2] = (v & 0xFFFF).to_bytes(2, "little")


def put_le32(img, o, v):
    img[o:o + 4] = (v & 0xFFFFFFFF).to_bytes(4, "little")


# ----------------------------------------------------------------------------
# Files

class InFile:
    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0

    def read(self, n):
        if n <= 0 or self.pos >= len(self.data):
            return b""
        b = self.data[self.pos:self.pos + n]
        self.pos += len(b)
        return b

    def read_fill(self, n):
        """A header read: bytes missing at the end of the file read as zero."""
        b = self.read(n)
        return b + bytes(n - len(b))

    def seek(self, pos):
        self.pos = pos


class OutFile:
    def __init__(self):
        self.data = bytearray()
        self.pos = 0

    def write(self, b):
        end = self.pos + len(b)
        if end > len(self.data):
            self.data.extend(bytes(end - len(self.data)))
        self.data[self.pos:end] = b
        self.pos = end
        return len(b)

    def seek(self, pos):
        self.pos = pos


class Spec:
    def __init__(self):
        self.clear()

    def clear(self):
        self.Typ = 0
        self.Fmt = 0
        self.Freq = 0
        self.DeltaBlock = 0
        self.DataLen = 0
        self.Remain = 0
        self.DataPos = 0
        self.BufSize = 0
        self.ReadSize = 0
        self.OutBlock = 0
        self.Frames = 0
        self.Min = 0
        self.Max = 0
        self.ExpFac = 0

    def set_buffer(self):
        self.BufSize = self.ReadSize = self.OutBlock = BUF_SIZE


class ModParams:
    def __init__(self, Norm=0, Fade=0, FadeIn=0, FadeOut=0, FreqCnv=0, NewFreq=0,
                 LowPass=0, LowPassFreq=0):
        self.Norm, self.Fade, self.FadeIn, self.FadeOut = Norm, Fade, FadeIn, FadeOut
        self.FreqCnv, self.NewFreq = FreqCnv, NewFreq
        self.LowPass, self.LowPassFreq = LowPass, LowPassFreq


# ----------------------------------------------------------------------------
# mu-law

def _mu_levels():
    L = f32(math.log(256.0))
    return [int((math.exp(k * L / 127) - 1) / 255 * 32767) for k in range(128)]


MU_LEVELS = _mu_levels()
MU_TAB = [-MU_LEVELS[127 - c] if c < 128 else MU_LEVELS[255 - c] for c in range(256)]


def _inv_mu():
    tab = bytearray(32769)
    upper = 32768
    for i in range(128):
        k = 127 - i
        for v in range(MU_LEVELS[k], upper + 1 if i == 0 else upper):
            tab[v] = i
        upper = MU_LEVELS[k]
    for v in range(0, upper):
        tab[v] = 127
    tab[32768] = 0
    return tab


INV_MU = _inv_mu()


def mu_encode(s):
    return INV_MU[-s] if s < 0 else 128 + INV_MU[s]


# ----------------------------------------------------------------------------
# Deltapack

DELTA_TAB = [0] + [int(math.pow(1.084618362, i)) for i in range(1, 128)]


def _inv_delta():
    tab = bytearray([127]) * 32769
    tab[0] = 0
    for i in range(1, 128):
        for v in range(DELTA_TAB[i], 32768):
            tab[v] = i
    tab[32768] = 0
    return tab


INV_DELTA = _inv_delta()


def delta_step(value, code):
    """Adds the step of one code byte (unsigned 0..255) with 16-bit wrap."""
    c = code - 256 if code >= 128 else code
    if c == -128:
        c = -127  # the encoder never writes 0x80; it is read as -127
    if c >= 0:
        return s16(value + DELTA_TAB[c])
    return s16(value - DELTA_TAB[-c])


def delta_code(a, target):
    """One encoded sample: returns (code as signed byte, reconstruction)."""
    d = s16(target - a)
    if d < 0:
        code = -INV_DELTA[-d]
        r = s16(a - DELTA_TAB[-code])
    else:
        code = INV_DELTA[d]
        r = s16(a + DELTA_TAB[code])
    if (r < 0) != (target < 0) and abs(r) > 20000:
        mag = abs(code)
        if mag < 127:  # a correction past the last step keeps the code
            m = INV_DELTA[DELTA_TAB[mag + 1]]
            if r >= 0:
                code = m
                r = s16(a + DELTA_TAB[m])
            else:
                code = -m
                r = s16(a - DELTA_TAB[m])
    return code, r


def encode_delta_stereo(samples, frames):
    if frames == 0:
        return b""
    out = bytearray()
    a, b = samples[0], samples[1]
    out += (a & 0xFFFF).to_bytes(2, "big") + (b & 0xFFFF).to_bytes(2, "big")
    for f in range(1, frames):
        c, a = delta_code(a, samples[2 * f])
        out.append(c & 0xFF)
        c, b = delta_code(b, samples[2 * f + 1])
        out.append(c & 0xFF)
    return bytes(out)


def encode_delta_mono(samples, frames):
    if frames == 0:
        return b""
    out = bytearray()
    a = tdiv(samples[0] + samples[1], 2)
    out += (a & 0xFFFF).to_bytes(2, "big")
    for f in range(1, frames):
        v = tdiv(samples[2 * f] + samples[2 * f + 1], 2)
        c, a = delta_code(a, v)
        out.append(c & 0xFF)
    return bytes(out)


class DeltaDecoder:
    """The decoder's running values and the block position InCurPos."""

    def __init__(self):
        self.pos = 0
        self.left = self.right = self.mono = 0

    def stereo(self, data, B):
        out = []
        i, n = 0, len(data)
        while True:
            if self.pos == 0:
                if i + 4 > n:
                    break
                self.left = s16(be16(data, i))
                self.right = s16(be16(data, i + 2))
                self.pos += 2
                i += 4
            else:
                if i + 2 > n:
                    break
                self.pos += 2
                if self.pos >= B:
                    self.pos -= B
                self.left = delta_step(self.left, data[i])
                self.right = delta_step(self.right, data[i + 1])
                i += 2
            out += (self.left, self.right)
        return out

    def mono_(self, data, B):
        out = []
        i, n = 0, len(data)
        while True:
            if self.pos == 0:
                if i + 2 > n:
                    break
                self.mono = s16(be16(data, i))
                self.pos += 1
                i += 2
            else:
                if i + 1 > n:
                    break
                self.pos += 1
                if self.pos >= B:
                    self.pos -= B
                self.mono = delta_step(self.mono, data[i])
                i += 1
            out += (self.mono, self.mono)
        return out


DELTA = DeltaDecoder()  # shared by the DVSM and FORTUNE readers


# ----------------------------------------------------------------------------
# Standard stream

def all_to_std(f, spec, size):
    ln = size // spec.ExpFac
    raw = f.read(ln)
    count = len(raw)
    fmt = spec.Fmt
    if fmt & FMT_MULAW:
        smp = [MU_TAB[c] for c in raw]
        count *= 2
    elif not fmt & FMT_16BIT:
        smp = [(c - 256 if c >= 128 else c) * 256 for c in raw]
        count *= 2
    else:
        if len(raw) & 1:
            raw = raw + b"\0"
        if fmt & FMT_MOTOROLA:
            smp = list(struct.unpack(">%dh" % (len(raw) // 2), raw))
        else:
            smp = list(struct.unpack("<%dh" % (len(raw) // 2), raw))
    if not fmt & FMT_SIGNED:
        smp = [s16(s + 0x8000) for s in smp]
    if not fmt & FMT_STEREO:
        st = []
        for s in smp:
            st += (s, s)
        smp = st
        count *= 2
    # An incomplete last frame is completed with zero bytes; an incomplete
    # last sample keeps the byte it has (completed with a zero byte above).
    whole = (count + 1) // 2
    if count % 4:
        smp = smp[:whole] + [0] * ((-whole) % 2)
    return smp, count


def all_from_std(f, spec, count, smp):
    fmt = spec.Fmt
    if not fmt & FMT_STEREO:
        frames = (count + 3) // 4
        smp = [tdiv(smp[2 * i] + (smp[2 * i + 1] if 2 * i + 1 < len(smp) else 0), 2)
               for i in range(frames)]
        count //= 2
    if not fmt & FMT_SIGNED:
        smp = [s16(s + 0x8000) for s in smp]
    if fmt & FMT_MULAW:
        out = bytes(mu_encode(s) for s in smp[:count // 2])
        count //= 2
    elif not fmt & FMT_16BIT:
        out = bytes((s >> 8) & 0xFF for s in smp[:(count + 1) // 2])
        count //= 2
    else:
        n = (count + 1) // 2
        out = struct.pack((">%dh" if fmt & FMT_MOTOROLA else "<%dh") % n, *smp[:n])
    out = out[:count]
    return f.write(out)


# ----------------------------------------------------------------------------
# Handlers.  Each is a class with tst/to_std/from_std/wrt_head/finish.

def limited_to_std(f, spec, size):
    if spec.Remain == -1:
        spec.Remain = spec.DataLen
    smp, cnt = all_to_std(f, spec, size)
    n = cnt // spec.ExpFac
    if n > spec.Remain:
        n = spec.Remain
    spec.Remain -= n
    if n == 0:
        spec.Remain = -1
    return smp, n * spec.ExpFac


class Wav:
    def __init__(self):
        self.count = 0
        self.img = None

    @staticmethod
    def search_chunk(cid, f, odd=False):
        while True:
            p = f.pos
            h = f.data[p:p + 9]
            if len(h) < 8:
                return 0
            # Behind an odd chunk, a byte that keeps an id from its place is a pad byte.
            if odd and len(h) == 9 and not is_chunk_id(h[:4]) and is_chunk_id(h[1:5]):
                p += 1
            f.seek(p + 8)
            size = le32(f.data, p + 4)
            if f.data[p:p + 4] == cid:
                return size
            f.seek(f.pos + size)
            odd = size & 1 == 1

    def tst(self, f, spec):
        spec.clear()
        h = f.read(8)
        if len(h) < 8 or h[:4] != b"RIFF":
            return 0
        if f.read_fill(4) != b"WAVE":
            return 2
        size = self.search_chunk(b"fmt ", f)
        if size == 0:
            return 2
        body = f.read_fill(16)
        ch = le16(body, 2)
        wide = wave_is_wide(body, size, f)
        if le16(body, 0) != 1 and not wide:
            return 2
        spec.Typ, spec.ExpFac = 7, 1
        if ch == 1:
            spec.Fmt = 0
            spec.ExpFac *= 2
        elif ch == 2:
            spec.Fmt = FMT_STEREO
        else:
            return 2
        if le32(body, 4) > 0x7FFFFFFF:
            return 2
        spec.Freq = le32(body, 4)
        if le16(body, 14) > 16 and not wide:
            return 2
        if le16(body, 14) > 8:
            spec.Fmt |= FMT_16BIT | FMT_SIGNED
        else:
            spec.ExpFac *= 2
        if size > 16:
            f.seek(f.pos + size - 16)
        dl = self.search_chunk(b"data", f, size > 16 and size & 1 == 1)
        spec.DataLen = dl
        if dl == 0:
            return 2
        spec.DataPos = f.pos
        if dl == 0xFFFFFFFF:  # to the end of the file
            spec.DataLen = max(len(f.data) - f.pos, 0)
        spec.DeltaBlock = 0
        return WIDE if wide else 1

    def to_std(self, f, spec, size):
        return limited_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= FMT_16BIT | FMT_STEREO | 0xC0
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_SIGNED
        r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        self.count = 0
        ch = 2 if out.Fmt & FMT_STEREO else 1
        bps = 2 if out.Fmt & FMT_16BIT else 1
        img = bytearray(44)
        img[0:4] = b"RIFF"
        img[8:16] = b"WAVEfmt "
        put_le32(img, 16, 16)
        put_le16(img, 20, 1)
        put_le16(img, 22, ch)
        put_le32(img, 24, out.Freq)
        put_le32(img, 28, out.Freq * ch * bps)
        put_le16(img, 32, ch * bps)
        put_le16(img, 34, 16 if out.Fmt & FMT_16BIT else 8)
        img[36:40] = b"data"
        self.img = img
        f.write(img)

    def finish(self, f, out):
        put_le32(self.img, 40, self.count)
        put_le32(self.img, 4, self.count + 36)
        self.count = 0
        f.seek(0)
        f.write(self.img)
        return 1


class Raw:
    def tst(self, f, spec):
        spec.clear()
        spec.Typ, spec.DataPos, spec.Freq, spec.Fmt, spec.ExpFac = 8, 0, 8195, FMT_SIGNED, 4
        return 1

    def to_std(self, f, spec, size):
        return all_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~FMT_DELTA
        if spec.Fmt & FMT_MULAW:
            spec.Fmt |= FMT_SIGNED
        return all_from_std(f, spec, count, smp)

    wrt_head = None
    finish = None


def ieee10_to_float(b):
    s = -1.0 if b[0] & 0x80 else 1.0
    e = ((b[0] & 0x7F) * 256 + b[1]) - 16382
    m = 0.0
    for k in range(9, 1, -1):
        m = m + b[k] * math.pow(256.0, -(k - 1))
    try:
        p = math.pow(2.0, e)
    except OverflowError:
        return math.inf if m else 0.0
    return p * m * s


def float_to_ieee10(v):
    out = bytearray(10)
    if v == 0:
        return bytes(out)
    neg = v < 0
    if neg:
        v = -v
    n = 0
    while v >= 1:
        v /= 2
        n += 1
    while v < 0.5:
        v *= 2
        n -= 1
    ex = n + 16382
    out[0], out[1] = ex // 256, ex % 256
    for bit in range(64):
        if v == 0:
            break
        v *= 2
        if v >= 1:
            out[2 + bit // 8] |= 0x80 >> (bit % 8)
            v -= 1
    if neg:
        out[0] |= 0x80
    return bytes(out)


# The AIFC compression types read; all but the first three are wide.
AIFC_KINDS = (b"NONE", b"twos", b"sowt", b"in24", b"in32", b"23ni", b"fl32", b"FL32", b"fl64", b"FL64",
              b"alaw", b"ALAW", b"ulaw", b"ULAW")


class Aiff:
    def __init__(self):
        self.count = 0
        self.img = None

    @staticmethod
    def search(cid, f):
        d = f.data
        # The chunk list from offset 12, pad bytes behind odd sizes; where it
        # breaks or ends without the chunk, the first occurrence anywhere.
        p = 12
        while p + 8 <= len(d):
            size = be32(d, p + 4)
            if d[p:p + 4] == cid:
                f.seek(p + 8)
                return size
            nxt = p + 8 + size + (size & 1)
            if nxt > len(d):
                break
            p = nxt
        p = d.find(cid)
        if p < 0 or p + 8 > len(d):
            return None
        f.seek(p + 8)
        return be32(d, p + 4)

    def tst(self, f, spec):
        spec.clear()
        h = f.read(12)
        if len(h) < 12:
            return 0
        aifc = h[8:12] == b"AIFC"
        if not aifc and h[8:12] != b"AIFF":
            return 0
        if not self.search(b"COMM", f):
            return 2
        comm = f.read_fill(38 if aifc else 18)
        kind = comm[18:22] if aifc else b"NONE"
        if kind not in AIFC_KINDS:
            return 2
        spec.Typ, spec.ExpFac = 0, 1
        ch = be16(comm, 0)
        if ch == 1:
            spec.Fmt = 0
            spec.ExpFac *= 2
        elif ch == 2:
            spec.Fmt = FMT_STEREO
        else:
            return 2
        rate = ieee10_to_float(comm[8:18])
        if not math.isfinite(rate) or rate < 0 or rate >= 2147483648.0:
            return 2
        spec.Freq = int(rate)
        bits = be16(comm, 6)
        if kind in (b"NONE", b"twos", b"sowt") and bits > 32:
            return 2
        if kind not in (b"NONE", b"twos", b"sowt") or bits > 16:
            return WIDE
        if bits > 8:
            spec.Fmt |= FMT_16BIT | FMT_SIGNED | (FMT_MOTOROLA if kind != b"sowt" else 0)
        else:
            spec.Fmt |= FMT_SIGNED
            spec.ExpFac *= 2
        size = self.search(b"SSND", f)
        if size is None:
            return 2
        fields = f.pos
        hd = f.read_fill(8)
        off = be32(hd, 0)
        spec.DataPos = fields + 8 + off  # behind the two fields, also where the file ends first
        if size == 0:
            # Written where the writer could not seek back: to the end of the
            # file, in whole frames.
            dl = len(f.data) - spec.DataPos
            frame = 4 // spec.ExpFac
            spec.DataLen = dl - dl % frame if dl > 0 else 0
            return 1
        dl = size - 8 - off
        spec.DataLen = dl if dl > 0 else 0
        return 1

    def to_std(self, f, spec, size):
        return limited_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~(FMT_DELTA | FMT_MULAW)
        spec.Fmt |= FMT_SIGNED
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        img = bytearray(54)
        img[0:4] = b"FORM"
        put_be32(img, 4, 54)
        img[8:16] = b"AIFFCOMM"
        put_be32(img, 16, 18)
        put_be16(img, 20, 2 if out.Fmt & FMT_STEREO else 1)
        put_be16(img, 26, 16 if out.Fmt & FMT_16BIT else 8)
        img[28:38] = float_to_ieee10(float(out.Freq))
        img[38:42] = b"SSND"
        put_be32(img, 42, 8)
        self.img = img
        f.write(img)
        if out.Typ != 1:
            self.offset = 0
            self.count = 0
        else:
            a = 512 - f.pos
            self.offset = a
            put_be32(img, 46, a)
            put_be32(img, 50, 512)
            self.count = a
            f.write(bytes(a))

    def finish(self, f, out):
        img = self.img
        put_be32(img, 4, self.count + 46)
        put_be32(img, 42, self.count + 8)
        frames = self.count - self.offset
        if out.Fmt & FMT_16BIT:
            frames //= 2
        if out.Fmt & FMT_STEREO:
            frames //= 2
        put_be32(img, 22, frames)
        if out.Typ == 1:
            f.write(bytes((512 - len(f.data) % 512) % 512))
        self.count = 0
        f.seek(0)
        f.write(img)
        return 1


class Avr:
    def tst(self, f, spec):
        spec.clear()
        h = f.read(128)
        if len(h) < 128 or h[:4] != b"2BIT":
            return 0
        spec.Typ = 2
        spec.Freq = be32(h, 22) & 0xFFFFFF
        spec.ExpFac = 1
        spec.DataPos = 128
        if be16(h, 12) == 0xFFFF:
            spec.Fmt |= FMT_STEREO
        else:
            spec.ExpFac *= 2
        res = be16(h, 14)
        if res == 16:
            spec.Fmt |= FMT_16BIT | FMT_MOTOROLA
        elif res == 8:
            spec.ExpFac *= 2
        else:
            return 2
        if be16(h, 16) == 0xFFFF:
            spec.Fmt |= FMT_SIGNED
        return 1

    def to_std(self, f, spec, size):
        return all_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~(FMT_DELTA | FMT_MULAW)
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        self.count = 0
        img = bytearray(128)
        img[0:4] = b"2BIT"
        put_be16(img, 12, 0xFFFF if out.Fmt & FMT_STEREO else 0)
        put_be16(img, 14, 16 if out.Fmt & FMT_16BIT else 8)
        put_be16(img, 16, 0xFFFF if out.Fmt & FMT_SIGNED else 0)
        put_be16(img, 20, 0xFFFF)
        put_be32(img, 22, 0xFF000000 | (out.Freq & 0xFFFFFF))
        self.img = img
        f.write(img)

    def finish(self, f, out):
        n = self.count // 2 if out.Fmt & FMT_16BIT else self.count
        put_be32(self.img, 26, n)
        put_be32(self.img, 34, n)
        self.count = 0
        f.seek(0)
        f.write(self.img)
        return 1


def wave_is_wide(body, size, f):
    """A 1- or 2-channel fmt body that only the wide reading takes."""
    tag, ch, bits, align = le16(body, 0), le16(body, 2), le16(body, 14), le16(body, 12)
    if ch not in (1, 2):
        return False
    if tag == 0xFFFE:
        if size < 40:
            return False
        ext = f.data[f.pos:f.pos + 24]
        if len(ext) < 24 or le16(ext, 0) < 22 or ext[10:24] != bytes.fromhex("000000001000800000aa00389b71"):
            return False
        tag, valid = le16(ext, 8), le16(ext, 2) or bits
        if valid > bits or (tag == 1 and (bits % 8 or not 8 <= bits <= 32)):
            return False
        if tag == 1 and bits <= 16 and valid == bits:
            return True  # read as the plain format code describes it
    if tag == 1:
        ok = 16 < bits <= 32
    elif tag == 3:
        ok = bits in (32, 64)
    elif tag in (6, 7):
        ok = bits == 8
    else:
        return False
    return ok and align == ch * (1 if bits <= 8 else (bits + 7) // 8)


class Snd:
    def tst(self, f, spec):
        spec.clear()
        h = f.read(28)
        if len(h) < 28 or h[:4] != b".snd":
            return 0
        spec.Typ = 6
        if be32(h, 16) > 0x7FFFFFFF:
            return 2
        spec.Freq = be32(h, 16)
        spec.DataPos = be32(h, 4)
        ch = be32(h, 20)
        if ch == 1:
            spec.ExpFac = 2
        elif ch == 2:
            spec.Fmt |= FMT_STEREO
            spec.ExpFac = 1
        else:
            return 2
        enc = be32(h, 12)
        if enc in (4, 5, 6, 7, 27):
            return WIDE
        if enc == 1:
            spec.Fmt |= FMT_MULAW | FMT_SIGNED
            spec.ExpFac *= 2
        elif enc == 2:
            spec.Fmt |= FMT_SIGNED
            spec.ExpFac *= 2
        elif enc == 3:
            spec.Fmt |= FMT_16BIT | FMT_SIGNED | FMT_MOTOROLA
        else:
            return 2
        return 1

    def to_std(self, f, spec, size):
        return all_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~FMT_DELTA
        spec.Fmt |= FMT_SIGNED
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        self.count = 0
        img = bytearray(28)
        img[0:4] = b".snd"
        put_be32(img, 4, 28)
        enc = 3 if out.Fmt & FMT_16BIT else (1 if out.Fmt & FMT_MULAW else 2)
        put_be32(img, 12, enc)
        put_be32(img, 16, out.Freq)
        put_be32(img, 20, 2 if out.Fmt & FMT_STEREO else 1)
        self.img = img
        f.write(img)

    def finish(self, f, out):
        put_be32(self.img, 8, self.count)
        self.count = 0
        f.seek(0)
        f.write(self.img)
        return 1


class Hsn:
    def tst(self, f, spec):
        spec.clear()
        h = f.read(48)
        if len(h) < 48 or h[:4] != b"HSND":
            return 0
        spec.Typ = 5
        spec.Freq = be16(h, 24) * 10
        spec.ExpFac = 1
        spec.DataPos = 48 if h[4] == 0 else 90
        if be16(h, 26) == 1:
            spec.Fmt |= FMT_STEREO
        else:
            spec.ExpFac *= 2
        if be16(h, 30) == 16:
            spec.Fmt |= FMT_16BIT | FMT_MOTOROLA
        else:
            spec.ExpFac *= 2
        spec.Fmt |= FMT_SIGNED
        return 1

    def to_std(self, f, spec, size):
        return all_to_std(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~(FMT_DELTA | FMT_MULAW)
        spec.Fmt |= FMT_SIGNED
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        self.count = 0
        img = bytearray(90)
        img[0:8] = b"HSND1.0\0"
        put_be16(img, 24, tdiv(out.Freq, 10))
        put_be16(img, 26, 1 if out.Fmt & FMT_STEREO else 0)
        put_be16(img, 30, 16 if out.Fmt & FMT_16BIT else 8)
        for o, v in ((34, 40), (36, 20), (38, 20), (40, 10), (42, 10)):
            put_be16(img, o, v)
        self.img = img
        f.write(img)

    def finish(self, f, out):
        put_be32(self.img, 20, self.count)
        self.count = 0
        f.seek(0)
        f.write(self.img[:48])
        return 1


RATE_CODES = [(8195, 11), (9834, 9), (12292, 7), (16390, 5), (19668, 4), (24585, 3),
              (32778, 2), (49170, 1)]


def nearest_rate_code(freq):
    best, code = f32(1000000.0), 0
    for i, (r, _) in enumerate(RATE_CODES):
        dev = f32(f32(float(abs(freq - r))) / f32(float(r)))
        if dev < best:
            best, code = dev, i
    return code


def delta_block_reader(f, spec, size):
    """The Deltapack block reader shared by DVSM and FORTUNE."""
    if spec.Remain == -1:
        DELTA.pos = 0
        spec.Remain = 0
    B, R, S, p = spec.DeltaBlock, spec.ReadSize, size, DELTA.pos
    stereo = spec.Fmt & FMT_STEREO
    if stereo:
        e = (tdiv(S // 2 + p - 2, B)) * 2 if p else tdiv(S // 2 - 2, B) * 2 + 2
        ln = R // 2 + e
    else:
        e = tdiv(S // 4 + p - 1, B) if p else tdiv(S // 4 - 1, B) + 1
        ln = R // 4 + e
    data = f.read(ln)
    if not data:
        DELTA.pos = 0
        return [], 0
    smp = DELTA.stereo(data, B) if stereo else DELTA.mono_(data, B)
    return smp, len(smp) * 2


class Dvs:
    def tst(self, f, spec):
        spec.clear()
        DELTA.pos = 0
        h = f.read(16)
        if len(h) < 16 or h[:5] != b"DVSM\0":
            return 0
        spec.Typ = 3
        H = be16(h, 6)
        spec.DataPos = H
        v = be16(h, 8)
        if v > 256:
            spec.Freq = v
        elif v < 8:
            spec.Freq = RATE_CODES[v][0]
        else:
            return 2
        mode = h[11]
        if mode > 3:
            return 2
        spec.Fmt, spec.ExpFac = [(0x06, 2), (0x0F, 1), (0x04, 4), (0x0D, 2)][mode]
        pack = h[10]
        blen = be32(h, 12)
        if pack == 2:
            if spec.Fmt & FMT_STEREO:
                if blen <= 4 or blen & 1:
                    return 2
                spec.DeltaBlock = blen - 2
                spec.Fmt, spec.ExpFac = 0x16, 2
            else:
                if blen <= 2:
                    return 2
                spec.DeltaBlock = blen - 1
                spec.Fmt, spec.ExpFac = 0x14, 4
        elif pack != 0:
            return 2
        P = 16
        f.seek(16)
        while P < H:
            ch = f.read(6)
            if len(ch) < 6:
                break
            L = be16(ch, 4)
            if ch[:4] == b"CLCK":
                c = f.read_fill(2)
                c = c[0] + 256 * c[1]
                if v <= 256 and c & 1:
                    clock = 22579200 if c == 1 else 24576000
                    spec.Freq = math.floor(clock / 256 / (RATE_CODES[v][1] + 1) + 0.5)
                break
            if L < 6:
                break
            f.seek(f.pos + L - 6)
            P += L
        f.seek(H)
        return 1

    def to_std(self, f, spec, size):
        if not spec.Fmt & FMT_DELTA:
            return all_to_std(f, spec, size)
        return delta_block_reader(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt &= ~FMT_MULAW
        spec.Fmt |= FMT_SIGNED
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        if not spec.Fmt & FMT_DELTA:
            return all_from_std(f, spec, count, smp)
        if spec.Fmt & FMT_STEREO:
            out = encode_delta_stereo(smp, count // 4)
        else:
            out = encode_delta_mono(smp, count // 4)
        return f.write(out)

    def wrt_head(self, f, inspec, out):
        img = bytearray(16)
        img[0:5] = b"DVSM\0"
        put_be16(img, 6, 16)
        st, b16 = out.Fmt & FMT_STEREO, out.Fmt & FMT_16BIT
        img[11] = (1 if st else 3) if b16 else (0 if st else 2)
        put_be32(img, 12, 1)
        if out.Fmt & FMT_DELTA:
            img[11] = 1 if st else 3
            img[10] = 2
            put_be32(img, 12, 2 * (inspec.OutBlock // 4) + 2 if st else inspec.OutBlock // 4 + 1)
        put_be16(img, 8, nearest_rate_code(out.Freq))
        f.write(img)

    finish = None


class Fosm:
    FORMATS = {(0, 0): (0x06, 2), (0, 1): (0x04, 4), (1, 0): (0x0F, 1), (1, 1): (0x0D, 2),
               (1, 2): (0x16, 2), (1, 3): (0x14, 4), (1, 4): (0x26, 2), (1, 5): (0x24, 4)}

    def tst(self, f, spec):
        spec.clear()
        DELTA.pos = 0
        h = f.read(100)
        if len(h) < 100 or h[:7] != b"Fortune":
            return 0
        if h[:11] != b"Fortune V01":
            return 2
        spec.Typ = 4
        spec.DataPos = 100 + be32(h, 62)
        if be32(h, 84) > 0x7FFFFFFF:
            return 2
        spec.Freq = be32(h, 84)
        key = (h[75] & 1, h[74])
        if key not in self.FORMATS:
            return 2
        spec.Fmt, spec.ExpFac = self.FORMATS[key]
        blen = be32(h, 80)
        if spec.Fmt & FMT_DELTA:
            if spec.Fmt & FMT_STEREO:
                if blen <= 4 or blen & 1:
                    return 2
                spec.DeltaBlock = blen - 2
            else:
                if blen <= 2:
                    return 2
                spec.DeltaBlock = blen - 1
        f.seek(spec.DataPos)
        return 1

    def to_std(self, f, spec, size):
        if not spec.Fmt & FMT_DELTA:
            return all_to_std(f, spec, size)
        return delta_block_reader(f, spec, size)

    def from_std(self, f, spec, count, smp):
        spec.Fmt |= FMT_SIGNED
        if spec.Fmt & FMT_16BIT:
            spec.Fmt |= FMT_MOTOROLA
        if spec.Fmt & FMT_DELTA:
            if spec.Fmt & FMT_STEREO:
                out = encode_delta_stereo(smp, count // 4)
            else:
                out = encode_delta_mono(smp, count // 4)
            r = f.write(out)
        else:
            r = all_from_std(f, spec, count, smp)
        self.count += r
        return r

    def wrt_head(self, f, inspec, out):
        self.count = 0
        self.sizefac = inspec.ExpFac
        img = bytearray(100)
        img[0:15] = b"Fortune V01.00\0"
        put_be32(img, 80, 1)
        st = out.Fmt & FMT_STEREO
        fmt = 0 if st else 1
        flags = 0
        if out.Fmt & FMT_DELTA:
            fmt += 2
            flags = 1
            put_be32(img, 80, 2 * (inspec.OutBlock // 4) + 2 if st else inspec.OutBlock // 4 + 1)
        if out.Fmt & FMT_MULAW:
            fmt += 4
            flags = 1
        if out.Fmt & FMT_16BIT:
            flags = 1
        img[74], img[75] = fmt, flags
        put_be32(img, 84, out.Freq)
        put_be16(img, 72, nearest_rate_code(out.Freq))
        self.img = img
        f.write(img)

    def finish(self, f, out):
        put_be32(self.img, 88, self.count)
        put_be32(self.img, 76, s32(self.sizefac * self.count))
        self.count = 0
        f.seek(0)
        f.write(self.img)
        return 1


HANDLERS = [Aiff(), None, Avr(), Dvs(), Fosm(), Hsn(), Snd(), Wav(), Raw()]
HANDLERS[1] = HANDLERS[0]


# A file the model refuses that the program reads as a wide encoding (wider
# integers, floating point, G.711) narrowed to 16 bits: outside the model.
WIDE = 3


def get_info(data):
    """Identification: (result, spec); WIDE for a wide encoding."""
    spec = Spec()
    f = InFile(data)
    for typ, (name, _, _, _, imp) in enumerate(TYPES):
        if not imp:
            continue
        f.seek(0)
        r = HANDLERS[typ].tst(f, spec)
        if r in (2, WIDE):
            return r, spec
        if r:
            return 1, spec
    return 0, spec


def set_raw(spec, code, rate):
    """The raw format rules."""
    spec.Typ = 8
    spec.Fmt = code_to_fmt(code)
    spec.ExpFac = 1
    if not spec.Fmt & FMT_16BIT:
        spec.ExpFac *= 2
    if not spec.Fmt & FMT_STEREO:
        spec.ExpFac *= 2
    spec.Freq = rate


# ----------------------------------------------------------------------------
# Signal processing

class Dsp:
    def __init__(self):
        self.NormMin = self.NormMax = 0
        self.FreqBufSize = 0

    # peak and normalisation
    @staticmethod
    def extremes(smp, count, lo, hi):
        for s in smp[:count // 2]:
            if s > hi:
                hi = s
            elif s < lo:
                lo = s
        return lo, hi

    def find_min_max(self, smp, count, spec):
        spec.Min, spec.Max = self.extremes(smp, count, spec.Min, spec.Max)

    def scan_for_norm(self, smp, count):
        self.NormMin, self.NormMax = self.extremes(smp, count, self.NormMin, self.NormMax)

    def init_norm(self, lo, hi):
        self.NormMin, self.NormMax = lo, hi

    def norm(self, smp, count):
        d = -self.NormMin
        if d < self.NormMax:
            d = self.NormMax
        if d == 0:
            return
        for i in range(count // 2):
            smp[i] = s16(tdiv(smp[i] * 32767, d))

    # fade
    def init_fade(self, fin, fout, spec):
        self.FadePairs = spec.Frames
        # the products are held in 64 bits, where 32 would overflow
        self.FadeInEnd = tdiv(fin * spec.Freq, 1000)
        self.FadeOutStart = self.FadePairs - tdiv(fout * spec.Freq, 1000)
        self.FadeCount = 0

    def fade(self, smp, count):
        frames = count // 4
        f = self.FadeCount
        i = 0
        while f < self.FadeInEnd and i < frames:
            smp[2 * i] = tdiv(smp[2 * i] * f, self.FadeInEnd)
            smp[2 * i + 1] = tdiv(smp[2 * i + 1] * f, self.FadeInEnd)
            i += 1
            f += 1
        if f < self.FadeOutStart:
            skip = min(self.FadeOutStart - f, frames - i)
            i += skip
            f += skip
        den = self.FadePairs - self.FadeOutStart
        while i < frames and den > 0:
            smp[2 * i] = tdiv(smp[2 * i] * (self.FadePairs - f), den)
            smp[2 * i + 1] = tdiv(smp[2 * i + 1] * (self.FadePairs - f), den)
            i += 1
            f += 1
        self.FadeCount = f

    # rate conversion
    def init_freq(self, newfreq, spec):
        self.FreqBufSize = self.InStep = spec.ReadSize
        self.Last = (0, 0)
        self.OutStep = int(spec.ReadSize * (newfreq / spec.Freq))
        while (self.OutStep > 65535 or 4 * self.InStep > self.FreqBufSize
               or 4 * self.OutStep > self.FreqBufSize):
            self.InStep //= 2
            self.OutStep //= 2
        k = spec.ReadSize // max(self.InStep, self.OutStep) // 4
        spec.ReadSize = k * self.InStep * 4
        spec.OutBlock = (spec.ReadSize // self.InStep // 4) * self.OutStep * 4
        N = spec.ReadSize // 4
        s = a = 0
        while s < N - 1:
            a += self.InStep
            if a >= self.OutStep:
                s += a // self.OutStep
                a %= self.OutStep
        self.Phase = a

    def freq_conv(self, smp, count):
        N = count // 4
        if N == 0:
            return smp, 0
        if self.InStep == self.OutStep:
            return smp, N * 4
        In, Out = self.InStep, self.OutStep
        a = self.Phase
        out = []
        if a != 0 or Out > In:
            l0, r0 = self.Last
            x0, y0 = smp[0], smp[1]
            while True:
                out.append(tdiv(l0 * (Out - a) + x0 * a, Out))
                out.append(tdiv(r0 * (Out - a) + y0 * a, Out))
                a += In
                if a >= Out:
                    a %= Out
                if a == 0:
                    break
        s = 0
        while s < N - 1:
            w0 = Out - a
            out.append(tdiv(smp[2 * s] * w0 + smp[2 * s + 2] * a, Out))
            out.append(tdiv(smp[2 * s + 1] * w0 + smp[2 * s + 3] * a, Out))
            a += In
            if a >= Out:
                s += a // Out
                a %= Out
        self.Last = (smp[2 * N - 2], smp[2 * N - 1])
        return out, len(out) * 2

    def finish_freq(self, spec):
        if self.FreqBufSize:
            spec.ReadSize = self.FreqBufSize

    # low-pass
    def init_tp(self, cutoff, rate):
        limit = f32(1.0 / cutoff / 2.0)
        w = int(cutoff * 2 * 3.141593)
        T = f32(1.0 / rate)
        coef = [127]
        total = 127
        n = 1
        x = T
        while x < limit and n < 128:
            th = w * x
            h = int(math.sin(th) / th * 127)
            coef.append(h)
            total += 2 * h
            x = f32(x + T)
            n += 1
        self.TPTaps = n - 1
        N = self.TPTaps
        self.TPWeights = coef[:0:-1] + coef  # indices -N..N
        self.TPCoefSum = total
        self.TPHistory = [0] * (2 * (2 * N + 1))

    def tp_filter(self, smp, count):
        F = count // 4
        N = self.TPTaps
        taps = 2 * N + 1
        y = self.TPHistory + smp[:2 * F]
        wts = self.TPWeights
        tot = self.TPCoefSum
        out = []
        for i in range(F):
            for ch in (0, 1):
                seq = y[2 * i + ch:2 * (i + taps) + ch:2]
                acc = sum(map(int.__mul__, wts, seq))
                out.append(tdiv(acc, tot))
        self.TPHistory = y[len(y) - 2 * taps:]
        smp[:2 * F] = out


DSP = Dsp()


# ----------------------------------------------------------------------------
# Engine

PARTIAL = [0]  # blocks seen that end inside a frame (a truncated file)


def scan(data, spec, mod):
    f = InFile(data)
    h = HANDLERS[spec.Typ]
    if spec.Frames == 0:
        spec.Remain = -1
        f.seek(spec.DataPos)
        while True:
            smp, n = h.to_std(f, spec, spec.ReadSize)
            if n == 0:
                break
            spec.Frames += n // 4
            if n % 4:
                PARTIAL[0] += 1
            DSP.find_min_max(smp, n, spec)
    if mod.Fade:
        DSP.init_fade(mod.FadeIn, mod.FadeOut, spec)
    if mod.Norm and (mod.LowPass or mod.Fade):
        DSP.init_norm(0, 0)
        spec.Remain = -1
        f.seek(spec.DataPos)
        while True:
            smp, n = h.to_std(f, spec, spec.ReadSize)
            if n == 0:
                break
            if mod.Fade:
                DSP.fade(smp, n)
            DSP.scan_for_norm(smp, n)
    elif mod.Norm:
        DSP.init_norm(spec.Min, spec.Max)
    return 0


def convert(data, spec, mod, out):
    """Export pass; returns the bytes of the export file."""
    f = InFile(data)
    of = OutFile()
    spec.Remain = -1
    f.seek(spec.DataPos)
    spec.ReadSize = spec.BufSize
    spec.OutBlock = spec.ReadSize
    if mod.FreqCnv:
        DSP.init_freq(mod.NewFreq, spec)
    if mod.Fade:
        DSP.init_fade(mod.FadeIn, mod.FadeOut, spec)
    if mod.LowPass == 1:
        DSP.init_tp(mod.LowPassFreq, spec.Freq)
    elif mod.LowPass == 2:
        DSP.init_tp(mod.LowPassFreq, mod.NewFreq)
    hin, hout = HANDLERS[spec.Typ], HANDLERS[out.Typ]
    if hout.wrt_head:
        hout.wrt_head(of, spec, out)
    while True:
        smp, n = hin.to_std(f, spec, spec.ReadSize)
        if n == 0:
            break
        if mod.Fade:
            DSP.fade(smp, n)
        if mod.LowPass == 1:
            DSP.tp_filter(smp, n)
        if mod.Norm:
            DSP.norm(smp, n)
        if mod.FreqCnv:
            smp, n = DSP.freq_conv(smp, n)
        if mod.LowPass == 2:
            DSP.tp_filter(smp, n)
        hout.from_std(of, out, n, smp)
    DSP.finish_freq(spec)
    if hout.finish:
        hout.finish(of, out)
    return bytes(of.data)


def make_modpar(spec, norm=False, fade=None, rate=None, lowpass=None):
    """The option rules of the export request; returns (ModParams, export rate)."""
    mod = ModParams(Norm=1 if norm else 0)
    if fade is not None:
        mod.Fade, mod.FadeIn, mod.FadeOut = 1, fade[0], fade[1]
    if lowpass is not None:
        mod.LowPass, mod.LowPassFreq = 1, lowpass
    outfreq = spec.Freq
    if rate is not None:
        if rate <= 0:
            return None, 0
        mod.FreqCnv, mod.NewFreq = 1, rate
        if spec.Freq // mod.NewFreq > 1000:
            mod.NewFreq = spec.Freq // 1000
        outfreq = mod.NewFreq
        if mod.LowPass:
            if spec.Freq < mod.NewFreq:
                mod.LowPassFreq, mod.LowPass = spec.Freq // 2, 2
            else:
                mod.LowPassFreq, mod.LowPass = mod.NewFreq // 2, 1
        # conversions that cannot be formed are refused before any pass
        if spec.Freq <= 0 or mod.NewFreq >= 16384 * spec.Freq:
            return None, 0
    if mod.LowPass and (mod.LowPassFreq <= 0 or (mod.NewFreq if mod.LowPass == 2 else spec.Freq) <= 0):
        return None, 0
    return mod, outfreq


def export(data, spec, out_typ, out_fmt, norm=False, fade=None, rate=None, lowpass=None):
    """What the converter does: the analysis when asked for, then the export."""
    mod, outfreq = make_modpar(spec, norm, fade, rate, lowpass)
    if mod is None:
        return None
    if mod.Norm or mod.Fade:
        scan(data, spec, mod)
    out = Spec()
    out.Typ, out.Fmt, out.Freq = out_typ, out_fmt, outfreq
    return convert(data, spec, mod, out)


def analyse(data, spec):
    """The analysis that the sample information shows."""
    spec.Frames = 0
    scan(data, spec, ModParams())
    return spec.Frames, spec.Min, spec.Max
