// µ-law codec.
#include "codecs/mulaw.h"

#include <cmath>
#include <cstring>

#include "base/modstate.h"

int16_t MuTab[256];

namespace {
uint16_t MuTabState = 0;
// The code of every 16-bit sample, indexed by its bits: one load per sample
// instead of a sign test and a load from InvTab. Filled once from InvTab
// while it holds the µ-law inverse; the curve never changes.
uint8_t MuDirect[65536];
bool MuDirectFilled = false;

// Level k of 128: L is ln(256) rounded to single precision, which makes M[127] 32767.
int16_t MuLevel(int k) {
  const double L = static_cast<double>(static_cast<float>(std::log(256.0)));
  return static_cast<int16_t>((std::exp(k * L / 127.0) - 1.0) / 255.0 * 32767.0);
}

inline uint8_t MuCode(int16_t s) {
  return s < 0 ? InvTab[-static_cast<int32_t>(s)] : static_cast<uint8_t>(128 + InvTab[s]);
}
}  // namespace

void SetMu() {
  for (int c = 0; c < 128; ++c) MuTab[c] = static_cast<int16_t>(-MuLevel(127 - c));
  for (int c = 128; c < 256; ++c) MuTab[c] = MuLevel(255 - c);
  MuTabState = 0x20;
}

void SetInvMu() {
  int32_t upper = 32768;  // one past the highest entry still to fill
  for (int i = 0; i < 128; ++i) {
    int32_t low = MuLevel(127 - i);
    for (int32_t v = low; v < upper; ++v) InvTab[v] = static_cast<uint8_t>(i);
    if (low < upper) upper = low;
  }
  for (int32_t v = 0; v < upper; ++v) InvTab[v] = 127;
  InvTab[32768] = 0;
  // Recorded here, not by the caller, so that a direct call cannot leave the
  // Deltapack encoder believing its table is still there.
  InvTabKind = INVTAB_MULAW;
}

void ConvMu_16(const uint8_t* src, uint8_t* dst, int32_t n) {
  if (MuTabState != 0x20) SetMu();
  for (int32_t i = 0; i < n; ++i) {
    int16_t v = MuTab[src[i]];
    std::memcpy(dst + 2 * i, &v, 2);
  }
}

void Conv16_Mu(uint8_t* buf, int32_t n) {
  if (InvTabKind != INVTAB_MULAW) SetInvMu();
  if (!MuDirectFilled) {
    for (int32_t v = -32768; v < 32768; ++v) MuDirect[static_cast<uint16_t>(v)] = MuCode(static_cast<int16_t>(v));
    MuDirectFilled = true;
  }
  const int32_t count = n / 2;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t s;
    std::memcpy(&s, buf + 2 * i, 2);
    buf[i] = MuDirect[s];
  }
}
