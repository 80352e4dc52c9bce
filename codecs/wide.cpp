// Narrowing the wide encodings to the standard stream, in place in the work buffer.
#include "codecs/wide.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kMaxChannels = 65535;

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
      return NarrowInt32(LoadInt(p, w));
    case WIDE_FLOAT:
      return NarrowFloat(LoadFloat(p, w));
    case WIDE_ALAW:
      return AlawTo16(*p);
    default:
      return UlawTo16(*p);
  }
}

inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// Output channel i is the mean of the file channels j with j % mixTo == i.
void MixFrame(const uint8_t* in, const WideCode& w, int16_t out[2]) {
  const int mixTo = w.MixTo == 1 ? 1 : 2;
  for (int i = 0; i < mixTo; ++i) {
    int count = 0;
    for (int j = i; j < w.Channels; j += mixTo) ++count;
    const double weight = 1.0 / count;
    double sum = 0;
    for (int j = i; j < w.Channels; j += mixTo) sum += Load32(in + j * w.Bytes, w) * weight;
    out[i] = NarrowInt32(RoundClip32(sum));
  }
  if (mixTo == 1) out[1] = out[0];
}
}  // namespace

int16_t NarrowInt32(int32_t x) {
  if (x > INT32_MAX - 0x8000) return 32767;
  return static_cast<int16_t>((x + 0x8000) >> 16);
}

int16_t NarrowFloat(double value) {
  if (std::isnan(value)) return 0;
  const double v = std::floor(value * 32768.0 + 0.5);
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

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
  if (frameBytes <= 0 || w.Channels > kMaxChannels || limit <= 0) return 0;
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
  for (int32_t f = 0; f < got; ++f) {
    const uint8_t* src = in + int64_t{f} * frameBytes;
    int16_t out[2];
    if (w.MixTo != 0) {
      MixFrame(src, w, out);
    } else {
      out[0] = Load16(src, w);
      out[1] = w.Channels == 2 ? Load16(src + w.Bytes, w) : out[0];
    }
    Store16(base + 4 * f, out[0]);
    Store16(base + 4 * f + 2, out[1]);
  }
  return got * 4;
}
