// Deltapack codec.
#include "codecs/delta.h"

#include <cmath>
#include <cstring>

#include "base/modstate.h"

int16_t DeltaTab[128];

namespace {
uint16_t DeltaTabState = 0;
// Running values of the decoder; a block may span several calls.
int16_t RunLeft = 0;
int16_t RunRight = 0;
int16_t RunMono = 0;

void NeedDeltaTab() {
  if (DeltaTabState != 0x10) SetDelta();
}

void NeedInvDelta() {
  NeedDeltaTab();
  if (InvTabKind != INVTAB_DELTA) SetInvDelta();
}

inline int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// One code byte applied to a running value. 0x80 has no step of its own and
// takes the largest one.
inline int16_t Step(int16_t value, uint8_t code) {
  int32_t c = static_cast<int8_t>(code);
  if (c >= 0) return Wrap(value + DeltaTab[c]);
  int32_t mag = c == -128 ? 127 : -c;
  return Wrap(value - DeltaTab[mag]);
}

inline void PutFrame(uint8_t* dst, int16_t left, int16_t right) {
  std::memcpy(dst, &left, 2);
  std::memcpy(dst + 2, &right, 2);
}

// A start value; bytes past the end of the input (a stretch that ends inside
// the start frame) count as zero.
inline int16_t StartValue(const uint8_t* src, int32_t at, int32_t n) {
  uint32_t hi = at < n ? src[at] : 0u;
  uint32_t lo = at + 1 < n ? src[at + 1] : 0u;
  return static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo));
}

// Advances the block position by one frame's samples. Without a usable block
// length the data is one endless block.
inline void Advance(int32_t* pos, int32_t step, int32_t samplesPerBlock) {
  if (samplesPerBlock <= 0) {
    *pos = step;
    return;
  }
  *pos += step;
  if (*pos >= samplesPerBlock) *pos -= samplesPerBlock;
}

// Code for target x from running value a, with the reconstruction it gives.
inline int8_t Encode(int16_t a, int16_t x, int16_t* rec) {
  int32_t d = Wrap(static_cast<int32_t>(x) - a);
  int32_t code;
  int32_t r;
  if (d < 0) {
    code = -static_cast<int32_t>(InvTab[-d]);
    r = a - DeltaTab[-code];
  } else {
    code = InvTab[d];
    r = a + DeltaTab[code];
  }
  int16_t rs = Wrap(r);
  // Landed far out on the other side of the wrap-around point: one step more
  // toward where the reconstruction is. Step 128 does not exist, so 127 stays.
  int32_t mag = rs < 0 ? -static_cast<int32_t>(rs) : rs;
  if ((rs < 0) != (x < 0) && mag > 20000) {
    int32_t cm = code < 0 ? -code : code;
    if (cm < 127) {
      int32_t m = InvTab[DeltaTab[cm + 1]];
      if (rs >= 0) {
        code = m;
        rs = Wrap(a + DeltaTab[m]);
      } else {
        code = -m;
        rs = Wrap(a - DeltaTab[m]);
      }
    }
  }
  *rec = rs;
  return static_cast<int8_t>(code);
}

// Standard sample i of n bytes; bytes past n (an incomplete last frame) are zero.
inline int16_t StdSample(const uint8_t* buf, int32_t i, int32_t n) {
  int32_t at = 2 * i;
  if (at + 1 < n) {
    int16_t v;
    std::memcpy(&v, buf + at, 2);
    return v;
  }
  return at < n ? static_cast<int16_t>(buf[at]) : int16_t{0};
}

inline void PutBE(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u >> 8);
  p[1] = static_cast<uint8_t>(u);
}
}  // namespace

void SetDelta() {
  DeltaTab[0] = 0;
  for (int i = 1; i < 128; ++i) DeltaTab[i] = static_cast<int16_t>(std::pow(1.084618362, i));
  DeltaTabState = 0x10;
}

void SetInvDelta() {
  NeedDeltaTab();
  // Entry v is the largest i with D[i] <= v: fill each step's range up to the next.
  std::memset(InvTab, 127, 32768);
  InvTab[0] = 0;
  for (int i = 1; i < 127; ++i)
    for (int32_t v = DeltaTab[i]; v < DeltaTab[i + 1]; ++v) InvTab[v] = static_cast<uint8_t>(i);
  InvTab[32768] = 0;
  InvTabKind = INVTAB_DELTA;
}

void ConvD_Std(const uint8_t* src, uint8_t* dst, int32_t n, int32_t* blockPos, int32_t samplesPerBlock) {
  NeedDeltaTab();
  const int32_t units = n / 2;
  int32_t used = 0;
  int32_t at = 0;
  while (used < units) {
    if (*blockPos == 0) {
      RunLeft = StartValue(src, at, n);
      RunRight = StartValue(src, at + 2, n);
      at += 4;
      used += 2;
    } else {
      uint8_t cl = src[at];
      uint8_t cr = src[at + 1];
      RunLeft = Step(RunLeft, cl);
      RunRight = Step(RunRight, cr);
      at += 2;
      used += 1;
    }
    Advance(blockPos, 2, samplesPerBlock);
    PutFrame(dst, RunLeft, RunRight);
    dst += 4;
  }
}

void ConvDM_Std(const uint8_t* src, uint8_t* dst, int32_t n, int32_t* blockPos, int32_t samplesPerBlock) {
  NeedDeltaTab();
  int32_t used = 0;
  while (used < n) {
    if (*blockPos == 0) {
      RunMono = StartValue(src, used, n);
      used += 2;
    } else {
      RunMono = Step(RunMono, src[used]);
      used += 1;
    }
    Advance(blockPos, 1, samplesPerBlock);
    PutFrame(dst, RunMono, RunMono);
    dst += 4;
  }
}

// Every frame is read before its codes are written, and the output (half or a
// quarter of the input) never passes the frame being read.
void ConvStd_D(uint8_t* buf, int32_t n) {
  if (n <= 0) return;
  NeedInvDelta();
  const int32_t outLen = n / 2 + 2;
  const int32_t frames = (n + 3) / 4;
  int16_t a = StdSample(buf, 0, n);
  int16_t b = StdSample(buf, 1, n);
  uint8_t start[4];
  PutBE(start, a);
  PutBE(start + 2, b);
  std::memcpy(buf, start, static_cast<size_t>(outLen < 4 ? outLen : 4));
  for (int32_t f = 1; f < frames; ++f) {
    int16_t l = StdSample(buf, 2 * f, n);
    int16_t r = StdSample(buf, 2 * f + 1, n);
    int32_t out = 2 * f + 2;
    int8_t cl = Encode(a, l, &a);
    int8_t cr = Encode(b, r, &b);
    if (out < outLen) buf[out] = static_cast<uint8_t>(cl);
    if (out + 1 < outLen) buf[out + 1] = static_cast<uint8_t>(cr);
  }
}

void ConvStd_DM(uint8_t* buf, int32_t n) {
  if (n <= 0) return;
  NeedInvDelta();
  const int32_t outLen = n / 4 + 1;
  const int32_t frames = (n + 3) / 4;
  int16_t a = static_cast<int16_t>((StdSample(buf, 0, n) + StdSample(buf, 1, n)) / 2);
  uint8_t start[2];
  PutBE(start, a);
  std::memcpy(buf, start, static_cast<size_t>(outLen < 2 ? outLen : 2));
  for (int32_t f = 1; f < frames && f + 1 < outLen; ++f) {
    int16_t v = static_cast<int16_t>((StdSample(buf, 2 * f, n) + StdSample(buf, 2 * f + 1, n)) / 2);
    buf[f + 1] = static_cast<uint8_t>(Encode(a, v, &a));
  }
}
