// Deltapack encoding of arbitrary standard-stream blocks of any length, in a
// buffer no larger than the block or its packed form needs. The first byte
// picks stereo or mono and may (one time in eight) first switch the shared
// inverse table to µ-law, which the encoder must notice. Encoding is
// repeatable, and the packed block decodes with its first frame being the
// start values, stored exactly (mono: the mean of the first frame).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/delta.h"
#include "codecs/mulaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool stereo = data[0] & 1;
  if ((data[0] & 14) == 14) {
    uint8_t s[4] = {0, 0x40, 0, 0xC0};
    Conv16_Mu(s, 4);
  }
  const auto n = static_cast<int32_t>(size - 1);
  const int32_t packed = stereo ? n / 2 + 2 : n / 4 + 1;
  const size_t room = static_cast<size_t>(packed > n ? packed : n);
  std::vector<uint8_t> a(room), b(room);
  if (n) std::memcpy(a.data(), data + 1, static_cast<size_t>(n));
  if (n) std::memcpy(b.data(), data + 1, static_cast<size_t>(n));
  if (stereo) {
    ConvStd_D(a.data(), n);
    ConvStd_D(b.data(), n);
  } else {
    ConvStd_DM(a.data(), n);
    ConvStd_DM(b.data(), n);
  }
  if (n <= 0) return 0;
  if (std::memcmp(a.data(), b.data(), static_cast<size_t>(packed)) != 0) std::abort();

  const int32_t frames = (n + 3) / 4;
  std::vector<uint8_t> out(4 * static_cast<size_t>(frames) + 8);
  int32_t pos = 0;
  const int32_t perBlock = stereo ? packed - 2 : packed - 1;
  if (stereo)
    ConvD_Std(a.data(), out.data(), packed, &pos, perBlock > 0 ? perBlock : 0);
  else
    ConvDM_Std(a.data(), out.data(), packed, &pos, perBlock > 0 ? perBlock : 0);
  if (n >= 4) {
    int16_t in[2], got[2];
    std::memcpy(in, data + 1, 4);
    std::memcpy(got, out.data(), 4);
    if (stereo ? (got[0] != in[0] || got[1] != in[1])
               : (got[0] != static_cast<int16_t>((in[0] + in[1]) / 2) || got[1] != got[0]))
      std::abort();
  }
  return 0;
}
