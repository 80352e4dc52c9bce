// Narrowing the wide encodings to the standard stream, in place in the work buffer.
#include "codecs/wide.h"

#include <cmath>
#include <cstring>

#include "base/loops.h"
#include "codecs/dither.h"
#include "codecs/wide_groups.h"

namespace {
inline int16_t Narrow32(int32_t x) {
  return x > INT32_MAX - 0x8000 ? int16_t{32767} : static_cast<int16_t>((x + 0x8000) >> 16);
}

inline int16_t NarrowF(double value) {
  if (std::isnan(value)) return 0;
  const double v = std::floor(value * 32768.0 + 0.5);
  return v >= 32767.0 ? int16_t{32767} : v <= -32768.0 ? int16_t{-32768} : static_cast<int16_t>(v);
}

// One integer sample of 1 to 4 bytes, left-justified into 32 bits with the
// bits below its significant ones cleared.
int32_t LoadInt(const uint8_t* p, const WideCode& w) {
  uint32_t x = 0;
  if (w.BigEndian) {
    for (int i = 0; i < w.Bytes; ++i) x = (x << 8) | p[i];
  } else {
    for (int i = w.Bytes - 1; i >= 0; --i) x = (x << 8) | p[i];
  }
  x <<= 8 * (4 - w.Bytes);
  if (w.Bytes == 1 && w.Offset) x ^= 0x80000000u;
  const int bits = w.Bits > 0 && w.Bits < 8 * w.Bytes ? w.Bits : 8 * w.Bytes;
  if (bits < 32) x &= ~((uint32_t{1} << (32 - bits)) - 1);
  return static_cast<int32_t>(x);
}

double LoadFloat(const uint8_t* p, const WideCode& w) {
  uint8_t b[8];
  for (int i = 0; i < w.Bytes; ++i) b[i] = w.BigEndian ? p[w.Bytes - 1 - i] : p[i];
  if (w.Bytes == 8) {
    double d;
    std::memcpy(&d, b, 8);
    return d;
  }
  float f;
  std::memcpy(&f, b, 4);
  return f;
}

// Round to nearest, halves away from zero, clipped to 32 bits: how the mix of
// 32-bit samples comes back to an integer.
int32_t RoundClip32(double d) {
  if (d < 0) return d <= INT32_MIN - 0.5 ? INT32_MIN : static_cast<int32_t>(d - 0.5);
  return d >= INT32_MAX + 0.5 ? INT32_MAX : static_cast<int32_t>(d + 0.5);
}

// One sample as a left-justified 32-bit value, for the mixdown.
int32_t Load32(const uint8_t* p, const WideCode& w) {
  switch (w.Kind) {
    case WIDE_INT:
      return LoadInt(p, w);
    case WIDE_FLOAT: {
      const double d = LoadFloat(p, w);
      return std::isnan(d) ? 0 : RoundClip32(d * 2147483648.0);
    }
    case WIDE_ALAW:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(AlawTo16(*p))) << 16);
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(UlawTo16(*p))) << 16);
  }
}

// One sample straight to 16 bits.
int16_t Load16(const uint8_t* p, const WideCode& w) {
  switch (w.Kind) {
    case WIDE_INT:
      return Narrow32(LoadInt(p, w));
    case WIDE_FLOAT:
      return NarrowF(LoadFloat(p, w));
    case WIDE_ALAW:
      return AlawTo16(*p);
    default:
      return UlawTo16(*p);
  }
}

inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The common layouts without a mixdown, with the sample size, byte order
// and channel count fixed, so the compiler builds a plain loop for each.
template <int Bytes, bool Big>
inline uint32_t Justified(const uint8_t* p) {
  uint32_t x = 0;
  for (int i = 0; i < Bytes; ++i) x = (x << 8) | p[Big ? i : Bytes - 1 - i];
  return x << (8 * (4 - Bytes));
}

template <int Bytes, bool Big>
inline double FloatAt(const uint8_t* p) {
  uint8_t b[Bytes];
  for (int i = 0; i < Bytes; ++i) b[i] = p[Big ? Bytes - 1 - i : i];
  if constexpr (Bytes == 8) {
    double d;
    std::memcpy(&d, b, 8);
    return d;
  } else {
    float f;
    std::memcpy(&f, b, 4);
    return f;
  }
}

// A sample whose bytes begin at p, left-justified, read with one load of
// the four bytes that end with it: the byte in front belongs to the sample
// before it (already read, perhaps already overwritten) and falls away.
template <int Bytes, bool Big>
inline uint32_t JustifiedFast(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p + Bytes - 4, 4);
  if constexpr (Big) x = __builtin_bswap32(x);
  if constexpr (Big) return x << (8 * (4 - Bytes));
  return x & ~((uint32_t{1} << (8 * (4 - Bytes))) - 1);
}

template <int Bytes, bool Big, int Channels>
void IntFrames(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask) {
  constexpr int kFrame = Bytes * Channels;
  for (int32_t f = 0; f < frames; ++f, in += kFrame, out += 4) {
    // The first frame has no bytes of its own in front of it.
    const uint32_t lx = f == 0 ? Justified<Bytes, Big>(in) : JustifiedFast<Bytes, Big>(in);
    const int16_t l = Narrow32(static_cast<int32_t>(lx & mask));
    const int16_t r = Channels == 2 ? Narrow32(static_cast<int32_t>(JustifiedFast<Bytes, Big>(in + Bytes) & mask)) : l;
    Store16(out, l);
    Store16(out + 2, r);
  }
}

template <int Bytes, bool Big, int Channels>
void FloatFrames(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t) {
  for (int32_t f = 0; f < frames; ++f, in += Bytes * Channels, out += 4) {
    const int16_t l = NarrowF(FloatAt<Bytes, Big>(in));
    const int16_t r = Channels == 2 ? NarrowF(FloatAt<Bytes, Big>(in + Bytes)) : l;
    Store16(out, l);
    Store16(out + 2, r);
  }
}

using FramesFn = void (*)(const uint8_t* in, uint8_t* out, int32_t frames, uint32_t mask);

template <int Bytes, bool Big>
FramesFn IntLoop(int channels) {
  return channels == 2 ? IntFrames<Bytes, Big, 2> : IntFrames<Bytes, Big, 1>;
}
template <int Bytes, bool Big>
FramesFn FloatLoop(int channels) {
  return channels == 2 ? FloatFrames<Bytes, Big, 2> : FloatFrames<Bytes, Big, 1>;
}

// The vector variants of the commonest layouts begin where the loop switch
// chooses them; the plain loop narrows what they leave.
int32_t NoGroups(const uint8_t*, uint8_t*, int32_t, uint32_t) { return 0; }
constexpr LoopChoice<WideGroupsFn> kInt24Stereo{NoGroups, SAMPLE_AVX2_VARIANT(Int24StereoAvx2)};
constexpr LoopChoice<WideGroupsFn> kInt24Mono{NoGroups, SAMPLE_AVX2_VARIANT(Int24MonoAvx2)};
constexpr LoopChoice<WideGroupsFn> kInt32Stereo{NoGroups, SAMPLE_AVX2_VARIANT(Int32StereoAvx2)};
constexpr LoopChoice<WideGroupsFn> kInt32Mono{NoGroups, SAMPLE_AVX2_VARIANT(Int32MonoAvx2)};
constexpr LoopChoice<WideGroupsFn> kFloat32Stereo{NoGroups, SAMPLE_AVX2_VARIANT(Float32StereoAvx2)};
constexpr LoopChoice<WideGroupsFn> kFloat32Mono{NoGroups, SAMPLE_AVX2_VARIANT(Float32MonoAvx2)};
constexpr LoopChoice<WideGroupsFn> kFloat64Stereo{NoGroups, SAMPLE_AVX2_VARIANT(Float64StereoAvx2)};
constexpr LoopChoice<WideGroupsFn> kFloat64Mono{NoGroups, SAMPLE_AVX2_VARIANT(Float64MonoAvx2)};

WideGroupsFn Groups(const WideCode& w) {
  if (w.BigEndian || w.MixTo != 0) return NoGroups;
  const bool two = w.Channels == 2;
  if (w.Kind == WIDE_INT && w.Bytes == 3) return two ? kInt24Stereo.Get() : kInt24Mono.Get();
  if (w.Kind == WIDE_INT && w.Bytes == 4) return two ? kInt32Stereo.Get() : kInt32Mono.Get();
  if (w.Kind == WIDE_FLOAT && w.Bytes == 4) return two ? kFloat32Stereo.Get() : kFloat32Mono.Get();
  if (w.Kind == WIDE_FLOAT && w.Bytes == 8) return two ? kFloat64Stereo.Get() : kFloat64Mono.Get();
  return NoGroups;
}

// The plain loop of a layout; nullptr for the others (1-byte integers,
// G.711, a mixdown), which take the general one.
FramesFn PlainLoop(const WideCode& w) {
  if (w.MixTo != 0 || w.Channels < 1 || w.Channels > 2) return nullptr;
  const bool big = w.BigEndian;
  if (w.Kind == WIDE_INT) {
    switch (w.Bytes) {
      case 2:
        return big ? IntLoop<2, true>(w.Channels) : IntLoop<2, false>(w.Channels);
      case 3:
        return big ? IntLoop<3, true>(w.Channels) : IntLoop<3, false>(w.Channels);
      case 4:
        return big ? IntLoop<4, true>(w.Channels) : IntLoop<4, false>(w.Channels);
      default:
        return nullptr;
    }
  }
  if (w.Kind == WIDE_FLOAT && w.Bytes == 4)
    return big ? FloatLoop<4, true>(w.Channels) : FloatLoop<4, false>(w.Channels);
  if (w.Kind == WIDE_FLOAT && w.Bytes == 8)
    return big ? FloatLoop<8, true>(w.Channels) : FloatLoop<8, false>(w.Channels);
  return nullptr;
}

// A left-justified 32-bit value to 16 bits with TPDF dither of +-1 step of
// the 16-bit result.
int16_t Dithered32(int32_t x) {
  int64_t v = int64_t{x} + DitherNoise(16);
  v = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
  return Narrow32(static_cast<int32_t>(v));
}

// Only samples of more than 16 significant bits lose bits here; G.711 and
// integers of up to 16 valid bits (in any container) expand exactly.
bool DitherApplies(const WideCode& w) {
  const int bits = w.Bits > 0 && w.Bits < 8 * w.Bytes ? w.Bits : 8 * w.Bytes;
  return DitherOn() && (w.Kind == WIDE_FLOAT || (w.Kind == WIDE_INT && bits > 16));
}

// Output channel i is the mean of the file channels j with j % mixTo == i.
void MixFrame(const uint8_t* in, const WideCode& w, int16_t out[2]) {
  const int mixTo = w.MixTo == 1 ? 1 : 2;
  for (int i = 0; i < mixTo; ++i) {
    int count = 0;
    for (int j = i; j < w.Channels; j += mixTo) ++count;
    const double weight = 1.0 / count;
    double sum = 0;
    for (int j = i; j < w.Channels; j += mixTo) sum += Load32(in + j * w.Bytes, w) * weight;
    out[i] = DitherApplies(w) ? Dithered32(RoundClip32(sum)) : Narrow32(RoundClip32(sum));
  }
  if (mixTo == 1) out[1] = out[0];
}
}  // namespace

bool WideReadDithers(const WideCode& w) { return w.Kind != WIDE_NONE && DitherApplies(w); }

int16_t NarrowInt32(int32_t x) { return Narrow32(x); }

int16_t NarrowFloat(double value) { return NarrowF(value); }

int16_t AlawTo16(uint8_t code) {
  const uint8_t a = code ^ 0x55;
  const int seg = (a & 0x70) >> 4;
  int32_t t = (a & 0x0F) << 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t UlawTo16(uint8_t code) {
  const uint8_t u = static_cast<uint8_t>(~code);
  int32_t t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

int32_t WideToStd(FILE* file, SampleSpec* spec, int16_t* buf, int32_t size, int64_t limit) {
  const WideCode& w = spec->Wide;
  const int32_t frameBytes = WideFrameBytes(*spec);
  if (frameBytes <= 0 || limit <= 0) return 0;
  const int32_t room = frameBytes > 4 ? frameBytes : 4;
  int32_t frames = size / 4;
  if (frames > spec->BufSize / room) frames = spec->BufSize / room;
  if (limit < int64_t{frames} * frameBytes) frames = static_cast<int32_t>((limit + frameBytes - 1) / frameBytes);
  if (frames <= 0) return 0;
  const int64_t whole = int64_t{frames} * frameBytes;
  const int32_t want = static_cast<int32_t>(limit < whole ? limit : whole);
  // Placed so that the 4 bytes written for a frame never reach a frame not
  // yet read, whichever of the two is larger.
  uint8_t* const base = reinterpret_cast<uint8_t*>(buf);
  uint8_t* const in = base + (frameBytes < 4 ? frames * (4 - frameBytes) : 0);
  const int32_t count = static_cast<int32_t>(std::fread(in, 1, static_cast<size_t>(want), file));
  if (count == 0) return 0;
  const int32_t got = (count + frameBytes - 1) / frameBytes;
  // A file that ends inside a frame: complete it with zero bytes.
  if (count < got * frameBytes) std::memset(in + count, 0, static_cast<size_t>(got * frameBytes - count));
  const bool dither = DitherApplies(w);
  const FramesFn plain = dither ? nullptr : PlainLoop(w);
  if (plain) {
    const int bits = w.Bits > 0 && w.Bits < 8 * w.Bytes ? w.Bits : 8 * w.Bytes;
    const uint32_t mask = bits < 32 ? ~((uint32_t{1} << (32 - bits)) - 1) : ~uint32_t{0};
    const int32_t done = Groups(w)(in, base, got, mask);
    plain(in + int64_t{done} * frameBytes, base + 4 * done, got - done, mask);
    return got * 4;
  }
  for (int32_t f = 0; f < got; ++f) {
    const uint8_t* src = in + int64_t{f} * frameBytes;
    int16_t out[2];
    if (w.MixTo != 0) {
      MixFrame(src, w, out);
    } else if (dither) {
      out[0] = Dithered32(Load32(src, w));
      out[1] = w.Channels == 2 ? Dithered32(Load32(src + w.Bytes, w)) : out[0];
    } else {
      out[0] = Load16(src, w);
      out[1] = w.Channels == 2 ? Load16(src + w.Bytes, w) : out[0];
    }
    Store16(base + 4 * f, out[0]);
    Store16(base + 4 * f + 2, out[1]);
  }
  return got * 4;
}
